#include "midi/TimeLine.h"

#include <limits>

namespace velkaro {

TimeLine::TimeLine(Waiter& waiter)
    : waiter_(waiter), playing_(waiter), onset_(waiter.clock().NowNs()) {}

TimeLine::Step TimeLine::Next(int64_t ms) {
    const int64_t now = waiter_.clock().NowNs();
    if (now - onset_ > kHeldUpNs) onset_ = now;
    const int64_t start = onset_;
    constexpr int64_t kEndOfTime = std::numeric_limits<int64_t>::max();
    constexpr int64_t kLongestMs = kEndOfTime / 1'000'000;
    const int64_t length = (ms <= 0 ? 0 : ms > kLongestMs ? kLongestMs : ms) * 1'000'000;
    onset_ = onset_ > kEndOfTime - length ? kEndOfTime : onset_ + length;
    return {start, onset_};
}

void TimeLine::Note(int32_t note, int32_t velocity, const Step& step) {
    waiter_.PlayTimedNoteUntil(note, velocity, step.endNs);
}

void TimeLine::Rest(const Step& step) { waiter_.WaitUntil(step.endNs); }

}  // namespace velkaro
