#pragma once
#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace velkaro {

// How large the synthesizer's audio stream's buffer is: the smallest size
// at first, for the quickest key to sound, and the next size after an
// underrun, for the rest of the run. It never shrinks again: a machine that
// could not keep the small buffer filled once will not do better later, and
// shrinking would only lead to the next underrun, a cycle the player hears.
//
// The rule counts what the server really granted: a server that gave more
// than was asked for (pipewire-pulse grants 16 ms whatever a stream asks)
// is not asked for sizes it already exceeds, so an underrun there takes the
// next size above the grant, or nothing when there is none.
//
// The owner keeps one for the run and hands it to each stream it opens, so
// a stream made again after the server came back starts where the last one
// ended. Lock-free: any thread may ask, the audio thread may report an
// underrun.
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

    int step() const { return step_.load(); }
    int frames() const { return frames_[static_cast<size_t>(step())]; }

    // A stream whose buffer was of step `at` ran empty, with `granted`
    // frames of buffer from the server (0: not known). True when that grew
    // the buffer: to the next size above both. An underrun of a stream not
    // yet settled on the current step (it had not taken the larger buffer
    // yet when it ran empty) was already answered; with no size above the
    // grant there is nothing larger to take: both change nothing.
    bool underrun(int at, int granted = 0) {
        int next = at + 1;
        while (next <= last() && frames_[static_cast<size_t>(next)] <= granted) ++next;
        if (next > last()) return false;
        return step_.compare_exchange_strong(at, next);
    }

private:
    int last() const { return static_cast<int>(frames_.size()) - 1; }

    std::vector<int> frames_;  // fixed after construction
    std::atomic<int> step_{0};
};

}  // namespace velkaro
