#pragma once
#include <cstdint>

#include "performance/RecordedMelody.h"

namespace velkaro {

// The record switch (RecordingOn, "Запоминать ноты") and its rule: while it
// is on, every note that a key or the mouse played is appended to the note
// list when it ends, as "note(ms held)", and selected.
class Recorder {
public:
    explicit Recorder(RecordedMelody& melody) : melody_(melody) {}

    bool RecordingOn() const { return on_; }
    void SetRecordingOn(bool on) { on_ = on; }

    // A played note has ended after heldMs. True when it was recorded.
    bool Played(int32_t note, int64_t heldMs);

private:
    RecordedMelody& melody_;
    bool on_ = false;
};

}  // namespace velkaro
