#pragma once
#include <cstdint>

// The one conversion of recorded milliseconds into file ticks, shared by the
// MIDI file builder and the note list's playback.

namespace velkaro::smf {

inline constexpr int32_t kDefaultDivision = 20;  // ticks per quarter note

// Durations are laid out at the reference tempo of 120 beats per minute
// (500000 microseconds a quarter note), whatever tempo the file announces:
// ticks = ms * division * 1000 / 500000, rounded down. Exact in 64 bits for
// every 32-bit duration and division; a negative duration (or a non-positive
// division) gives no time.
constexpr uint64_t MsToTicks(int64_t durationMs, int32_t division = kDefaultDivision) {
    if (durationMs <= 0 || division <= 0) return 0;
    return static_cast<uint64_t>(durationMs) * static_cast<uint64_t>(division) * 1000u / 500000u;
}

}  // namespace velkaro::smf
