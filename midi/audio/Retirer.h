#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velkaro {

// Closes audio streams and drivers away from the thread that lets them go:
// some take long to close (a driver joins its thread, a JACK client talks to
// its server), and neither the GUI nor the synthesizer's worker may wait for
// that. One thread runs what it is handed, in the order handed, so a stream's
// own clean-up always comes before the object it belongs to is destroyed.
// Never hand it anything from a render callback: handing over locks and
// allocates.
class Retirer {
public:
    Retirer();
    // Runs whatever is still queued, then joins the thread. Not to be
    // destroyed from a job of its own.
    ~Retirer();
    Retirer(const Retirer&) = delete;
    Retirer& operator=(const Retirer&) = delete;

    void run(std::function<void()> job);

    // Destroys `object` on the retiring thread.
    template <class T>
    void retire(std::unique_ptr<T> object) {
        if (!object) return;
        // std::function copies what it holds; the shared_ptr only makes the
        // lambda copyable, it is never shared.
        run([object = std::shared_ptr<T>(std::move(object))]() mutable { object.reset(); });
    }

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velkaro
