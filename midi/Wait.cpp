#include "midi/Wait.h"

namespace velkaro {

void Waiter::WaitMs(int64_t ms) {
    WaitUntil(clock_.NowNs() + (ms > 0 ? ms : 0) * 1000000);
}

void Waiter::WaitUntil(int64_t deadlineNs) {
    ++waiting_;
    while (run_.Running() && !stopped_) {
        const int64_t now = clock_.NowNs();
        pump_.ProcessPending();
        // The time read before the dispatch decides, so a long dispatch (a
        // modal dialog) still leaves one more pass.
        if (now >= deadlineNs) break;
        if (!run_.Running() || stopped_) break;
        pump_.SleepUntil(deadlineNs);
    }
    --waiting_;
}

void Waiter::PlayTimedNote(int32_t note, int32_t velocity, int64_t ms) {
    PlayTimedNoteUntil(note, velocity, clock_.NowNs() + (ms > 0 ? ms : 0) * 1000000);
}

void Waiter::PlayTimedNoteUntil(int32_t note, int32_t velocity, int64_t deadlineNs) {
    if (stopped_) return;
    ++waiting_;
    out_.SendNote(note, velocity);
    if (noteListener_) noteListener_(note, true);
    WaitUntil(deadlineNs);
    out_.SendNote(note, 0);
    if (noteListener_) noteListener_(note, false);
    --waiting_;
}

}  // namespace velkaro
