#pragma once
// The tests' one wait: checks a condition until it holds, doing something
// between checks (a short sleep, or a turn of Qt's event loop); false once
// the limit has passed. A wait is for a condition, never a deadline: the
// limit only says when to give up, and it is generous (kWaitLimit) so that
// a machine busy with other work still gets there. A test that must see
// nothing happen for a while waits that while with a condition that never
// holds.
#include <chrono>
#include <concepts>
#include <functional>
#include <thread>

#ifdef QT_CORE_LIB
#include <QEventLoop>
#include <QTimer>
#endif

namespace velkaro::testing {

inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(30);

template <std::invocable Turn>
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, Turn&& turn) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        turn();
    }
    return true;
}

// For a condition another thread makes true (an audio server's, a
// stream's, a child process's): sleeps `step` between checks (a benchmark
// takes a short one, so that its next step starts soon after).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit,
                      std::chrono::microseconds step = std::chrono::milliseconds(5)) {
    return WaitUntil(done, limit, [step] { std::this_thread::sleep_for(step); });
}

#ifdef QT_CORE_LIB
// For a condition this thread's event loop makes true (timers, queued
// signals, a MIDI input's messages, the keyboard loop's passes, which it
// makes when the loop is about to sleep): runs the event loop as the
// program does, letting it sleep, for 5 ms between checks.
inline bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    return WaitUntil(done, limit, [] {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    });
}
#endif

}  // namespace velkaro::testing
