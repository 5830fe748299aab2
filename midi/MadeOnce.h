#pragma once
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace velkaro {

// A value that takes a while to make (a port scan, a client of a sound or
// MIDI server), made exactly once by whichever comes first:
//   - a thread of its own, which starts making it once `mayStart` is ready
//     (at once when `mayStart` is invalid; a promise let go unkept counts as
//     ready), so that it is there, without waiting, when asked for later;
//   - the first get(), which makes it on the asking thread when the thread
//     has not begun yet, so that nobody ever waits for `mayStart` itself.
// A get() while the making is under way elsewhere waits for it. ready() is
// true once the value is made; it never waits.
// Any thread. The destructor waits for the thread: for `mayStart` to be
// ready, then for a making under way; whoever holds `mayStart`'s promise
// keeps or lets it go before the value goes. `make` must not throw.
template <typename T>
class MadeOnce {
public:
    explicit MadeOnce(std::function<T()> make, std::shared_future<void> mayStart = {})
        : make_(std::move(make)), thread_([this, mayStart] {
              if (mayStart.valid()) mayStart.wait();
              makeHere();
          }) {}
    ~MadeOnce() { thread_.join(); }
    MadeOnce(const MadeOnce&) = delete;
    MadeOnce& operator=(const MadeOnce&) = delete;

    const T& get() {
        makeHere();
        return value_;
    }
    bool ready() const { return made_.load(std::memory_order_acquire); }

private:
    void makeHere() {
        std::call_once(once_, [this] {
            value_ = make_();
            made_.store(true, std::memory_order_release);
        });
    }

    std::function<T()> make_;
    std::once_flag once_;
    T value_{};
    std::atomic<bool> made_{false};
    std::thread thread_;  // last: it uses the members above
};

}  // namespace velkaro
