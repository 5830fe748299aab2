#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace velkaro {

// When a playing audio stream may stop: after idleFrames of rendered
// silence, counted from the last audible block or the last reset(). The
// audio thread feeds it every block; any other thread may reset or ask it.
// Atomics only, so the audio thread never waits on it.
class IdleRule {
public:
    explicit IdleRule(int64_t idleFrames) : idleFrames_(std::max<int64_t>(idleFrames, 1)) {}

    // Below -80 dBFS samples count as silence: by then the reverb tail has
    // died away.
    static bool Audible(const float* samples, int count) {
        for (int i = 0; i < count; ++i)
            if (std::fabs(samples[i]) > kSilence) return true;
        return false;
    }

    // Counts one rendered block; true for the block that completes the
    // silence, once per silence.
    bool feed(bool sounding, int frames) {
        if (sounding) {
            silentFrames_.store(0, std::memory_order_relaxed);
            return false;
        }
        const int64_t before = silentFrames_.fetch_add(frames, std::memory_order_relaxed);
        return before < idleFrames_ && before + frames >= idleFrames_;
    }

    // Sound is on its way (a note was started): the silence starts over.
    void reset() { silentFrames_.store(0, std::memory_order_relaxed); }

    bool idle() const { return silentFrames_.load(std::memory_order_relaxed) >= idleFrames_; }

private:
    static constexpr float kSilence = 1e-4f;

    const int64_t idleFrames_;
    std::atomic<int64_t> silentFrames_{0};
};

}  // namespace velkaro
