#pragma once
// Polls a condition that another thread (the audio server's, the stream's)
// makes true; false once `timeout` has passed.
#include <chrono>
#include <functional>
#include <thread>

namespace velkaro::test {

inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace velkaro::test
