#pragma once
#include <cstdint>

#include "app/AppState.h"
#include "midi/Clock.h"
#include "midi/MidiOutput.h"

namespace velkaro {

// Timed waits of playback and the demo tunes. They dispatch window messages
// while they wait, end at once when Running is cleared, and sleep instead
// of spinning.
class Waiter {
public:
    Waiter(AppState& state, Clock& clock, EventPump& pump, MidiOutput& out)
        : state_(state), clock_(clock), pump_(pump), out_(out) {}

    // Waits ms milliseconds from now. The first dispatch is always made while
    // Running is set, also for ms <= 0.
    void WaitMs(int64_t ms);
    // Waits until an absolute deadline on the Clock's scale (used by players
    // that keep their own time line so lateness does not accumulate).
    void WaitUntil(int64_t deadlineNs);
    // Sounds a note for ms milliseconds and releases it (also when the wait
    // ends early).
    void PlayTimedNote(int32_t note, int32_t velocity, int64_t ms);
    // The same, ending at an absolute deadline.
    void PlayTimedNoteUntil(int32_t note, int32_t velocity, int64_t deadlineNs);

    Clock& clock() { return clock_; }

private:
    AppState& state_;
    Clock& clock_;
    EventPump& pump_;
    MidiOutput& out_;
};

}  // namespace velkaro
