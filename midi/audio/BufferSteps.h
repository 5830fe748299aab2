#pragma once
#include <algorithm>
#include <utility>
#include <vector>

namespace velkaro {

// How large the synthesizer's audio stream's buffer is: the smallest size
// at first, for the quickest key to sound, and the next size after an
// underrun, for the rest of the run. It never shrinks again: a machine that
// could not keep the small buffer filled once will not do better later, and
// shrinking would only lead to the next underrun, a cycle the player hears.
// Not thread-safe: the output calls it under its own lock.
class BufferSteps {
public:
    // `frames`: the sizes in frames, smallest first; an empty list is one
    // size of `fallback` frames.
    explicit BufferSteps(std::vector<int> frames, int fallback = 1024) : frames_(std::move(frames)) {
        frames_.erase(std::remove_if(frames_.begin(), frames_.end(), [](int f) { return f <= 0; }), frames_.end());
        std::sort(frames_.begin(), frames_.end());
        frames_.erase(std::unique(frames_.begin(), frames_.end()), frames_.end());
        if (frames_.empty()) frames_.push_back(fallback);
    }

    int step() const { return step_; }
    int frames() const { return frames_[static_cast<size_t>(step_)]; }
    bool atLargest() const { return static_cast<size_t>(step_) + 1 >= frames_.size(); }

    // A stream whose buffer was of step `at` ran empty. True when that grew
    // the buffer one step. An underrun of a stream not yet settled on the
    // current step (it had not taken the larger buffer yet when it ran
    // empty) was already answered; at the largest step there is no larger
    // one to take: both change nothing.
    bool underrun(int at) {
        if (at != step_ || atLargest()) return false;
        ++step_;
        return true;
    }

private:
    std::vector<int> frames_;
    int step_ = 0;
};

}  // namespace velkaro
