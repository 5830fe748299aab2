#pragma once
#include <cstdint>

#include "performance/PlayedNotes.h"
#include "performance/RecordedMelody.h"

namespace velkaro {

// The record switch (RecordingOn, "Запоминать ноты") and its rule: while it
// is on, every note that a key or the mouse played is appended to the note
// list when it ends, as "note(ms held)", and selected. Recording or not,
// every ended note is kept in `played` (when given), marked taken when it
// was recorded.
class Recorder {
public:
    explicit Recorder(RecordedMelody& melody, PlayedNotes* played = nullptr)
        : melody_(melody), played_(played) {}

    bool RecordingOn() const { return on_; }
    void SetRecordingOn(bool on) { on_ = on; }

    // A played note has ended after heldMs. True when it was recorded.
    bool Played(int32_t note, int64_t heldMs);

private:
    RecordedMelody& melody_;
    PlayedNotes* played_;
    bool on_ = false;
};

}  // namespace velkaro
