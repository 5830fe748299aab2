#pragma once
#include <cstdint>

#include "core/Clock.h"
#include "performance/PlayedNotes.h"
#include "performance/RecordedMelody.h"

namespace velkaro {

// The record switch (RecordingOn, "Запоминать ноты") and its rule: while it
// is on, every note that a key or the mouse played is appended to the note
// list when it ends, as "note(ms held)", and selected. Recording or not,
// every ended note is kept in `played` (when given), marked taken when it
// was recorded.
//
// With the metronome on, two things change: recording may be switched on
// for a later moment (the end of a count-in), and a note pressed before
// that moment is not recorded; and durations are written in the list's
// unit at the metronome's tempo (held ms × tempo / 120, to the nearest ms),
// so that playback at that tempo gives back the played timing.
class Recorder {
public:
    // clock: tells when a note was pressed, for recording that starts later
    // (none: every recording starts at once).
    explicit Recorder(RecordedMelody& melody, PlayedNotes* played = nullptr, Clock* clock = nullptr)
        : melody_(melody), played_(played), clock_(clock) {}

    bool RecordingOn() const { return on_; }
    // At once (a count-in in progress ends).
    void SetRecordingOn(bool on) {
        on_ = on;
        startNs_ = 0;
    }
    // On, recording notes pressed from startNs (the Clock's scale) on.
    // Needs the clock.
    void StartAt(int64_t startNs) {
        on_ = true;
        startNs_ = startNs;
    }
    // Recording is on but has not started yet.
    bool Waiting() const { return on_ && clock_ && clock_->NowNs() < startNs_; }

    // The tempo durations are written at: 0 (or 120) as held.
    void SetTempo(int32_t tempo) { tempo_ = tempo; }
    int32_t Tempo() const { return tempo_; }

    // A played note has ended after heldMs. True when it was recorded.
    bool Played(int32_t note, int64_t heldMs);

private:
    RecordedMelody& melody_;
    PlayedNotes* played_;
    Clock* clock_;
    bool on_ = false;
    int64_t startNs_ = 0;
    int32_t tempo_ = 0;
};

}  // namespace velkaro
