#include "midi/audio/Retirer.h"

namespace velkaro {

Retirer::Retirer() : thread_(&Retirer::loop, this) {}

Retirer::~Retirer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_one();
    thread_.join();
}

void Retirer::run(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void Retirer::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and everything handed over has run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // whatever it captured goes here too, not under the lock
        lock.lock();
    }
}

}  // namespace velkaro
