#pragma once
#include <cstdint>

#include "midi/Wait.h"

namespace velkaro {

// The time line of a playback: each step starts where the previous one
// ended, on absolute deadlines, so late wake-ups do not add up. When
// something held the player up for longer than a moment (a nested play, a
// dialog), the line goes on from now instead of rushing to catch up. A step
// that would run past the clock's end (very long entries once the run
// signal stops) ends there instead of wrapping.
//
// It holds the waiter's Playing while it lives: the waiter's Stop ends the
// step in progress, and Stopped() tells the player to skip the rest.
class TimeLine {
public:
    explicit TimeLine(Waiter& waiter);

    // Where a step lies on the clock's scale: from its start to its end.
    struct Step {
        int64_t startNs;
        int64_t endNs;
    };
    // Lays out the next step, of `ms` milliseconds (none below zero), after
    // the one before; play it with the Note or Rest that takes a step.
    Step Next(int64_t ms);

    // A note of `ms` milliseconds (none below zero), released at its end.
    void Note(int32_t note, int32_t velocity, int64_t ms) { Note(note, velocity, Next(ms)); }
    void Note(int32_t note, int32_t velocity, const Step& step);
    // A rest of `ms` milliseconds.
    void Rest(int64_t ms) { Rest(Next(ms)); }
    void Rest(const Step& step);
    bool Stopped() const { return waiter_.Stopped(); }

    // How late the line may fall behind before it goes on from now.
    static constexpr int64_t kHeldUpNs = 20'000'000;

private:
    Waiter& waiter_;
    Waiter::Playing playing_;
    int64_t onset_;
};

}  // namespace velkaro
