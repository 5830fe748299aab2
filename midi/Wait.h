#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "core/Clock.h"
#include "core/RunSignal.h"
#include "midi/MidiOutput.h"

namespace velkaro {

// Timed waits of playback and the demo tunes. They dispatch window messages
// while they wait, end at once when the run signal stops, and sleep instead
// of spinning.
//
// The waiter owns PlaybackBusy: it is true while any playback, wait or
// timed note runs, nested ones included, and false once the outermost ends
// (a play nested in another, a click on an entry during a tune, leaves it
// true for the rest of the outer one).
class Waiter {
public:
    Waiter(const RunSignal& run, Clock& clock, EventPump& pump, MidiOutput& out)
        : run_(run), clock_(clock), pump_(pump), out_(out) {}

    // Waits ms milliseconds from now. The first dispatch is always made while
    // the instrument runs, also for ms <= 0.
    void WaitMs(int64_t ms);
    // Waits until an absolute deadline on the Clock's scale (used by players
    // that keep their own time line so lateness does not accumulate).
    void WaitUntil(int64_t deadlineNs);
    // Sounds a note for ms milliseconds and releases it (also when the wait
    // ends early). After a Stop nothing sounds.
    void PlayTimedNote(int32_t note, int32_t velocity, int64_t ms);
    // The same, ending at an absolute deadline.
    void PlayTimedNoteUntil(int32_t note, int32_t velocity, int64_t deadlineNs);

    Clock& clock() { return clock_; }
    // Told when a timed note starts (true) and ends (false), so the keys
    // can show what a playback sounds.
    void SetNoteListener(std::function<void(int32_t note, bool on)> listener) {
        noteListener_ = std::move(listener);
    }
    // A playback, wait or timed note runs.
    bool PlaybackBusy() const { return playing_ > 0 || waiting_ > 0; }

    // A playback (of the list, an entry or a demo tune) holds a Playing for
    // as long as it runs; plays nested in it hold their own.
    class Playing {
    public:
        explicit Playing(Waiter& waiter) : waiter_(waiter) { ++waiter_.playing_; }
        ~Playing() {
            if (--waiter_.playing_ == 0) waiter_.stopped_ = false;
        }
        Playing(const Playing&) = delete;
        Playing& operator=(const Playing&) = delete;

    private:
        Waiter& waiter_;
    };
    // Ends every playback in progress: the wait in progress returns at once
    // (a sounding note is released), later waits and notes are skipped until
    // the outermost playback has returned. Does nothing while none plays.
    void Stop() {
        if (playing_ > 0) stopped_ = true;
    }
    bool Stopped() const { return stopped_; }

private:
    const RunSignal& run_;
    Clock& clock_;
    EventPump& pump_;
    MidiOutput& out_;
    int playing_ = 0;  // playbacks in progress, nested ones included
    int waiting_ = 0;  // waits and timed notes in progress
    bool stopped_ = false;
    std::function<void(int32_t, bool)> noteListener_;
};

}  // namespace velkaro
