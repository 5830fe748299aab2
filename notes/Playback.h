#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "midi/MelodyRenderer.h"
#include "midi/Wait.h"

namespace velkaro {

// A recorded duration (milliseconds at tempo 120) as the ticks of 25 ms the
// exported file uses; negative durations count as no time.
int64_t DurationTicks(int32_t durationMs);
// The length in milliseconds of those ticks at a tempo in beats per minute.
int64_t TicksToMs(int64_t ticks, int32_t tempo);
// Both steps: what an entry lasts when played at a tempo.
int64_t ScaledDurationMs(int32_t durationMs, int32_t tempo);

// The entries as PlayMelody plays them at a tempo, as a schedule: every
// entry starts where the one before it ended and lasts ScaledDurationMs;
// rests only take their time. lengthMs: the whole melody's. Fails with the
// conversion error of the first entry that does not convert.
struct MelodySchedule {
    std::vector<TimedNote> notes;
    int64_t lengthMs = 0;
};
MelodySchedule ScheduleMelody(const std::vector<std::string>& entries, int32_t tempo);

// Plays melody texts: every note as a timed note at velocity 127, every rest
// (-1) as a wait, one after another on one time line, so lateness of single
// waits does not add up.
class MelodyPlayer {
public:
    explicit MelodyPlayer(Waiter& waiter) : waiter_(waiter) {}

    // PlayMelody: every "," ends an entry. The tempo is read at every entry.
    // A conversion error ends the playback after the entries before it.
    void PlayMelody(std::string_view text);

    // FileTempo: beats per minute of playback (and of exported files),
    // 10..500 as the tempo slider gives it; 120 at start.
    int32_t FileTempo() const { return fileTempo_; }
    void SetFileTempo(int32_t bpm) { fileTempo_ = bpm; }
    // A playback, wait or timed note runs.
    bool PlaybackBusy() const { return waiter_.PlaybackBusy(); }

private:
    Waiter& waiter_;
    int32_t fileTempo_ = 120;
};

}  // namespace velkaro
