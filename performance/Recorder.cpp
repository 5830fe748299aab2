#include "performance/Recorder.h"

#include "core/NoteEntryText.h"

namespace velkaro {

bool Recorder::Played(int32_t note, int64_t heldMs) {
    // A note pressed before recording started (during a count-in) is not
    // recorded.
    const bool records =
        on_ && !(startNs_ != 0 && clock_ && clock_->NowNs() - heldMs * 1'000'000 < startNs_);
    if (played_) played_->Played(note, heldMs, records);
    if (!records) return false;
    const int64_t written = tempo_ > 0 ? (heldMs * tempo_ + 60) / 120 : heldMs;
    melody_.AppendEntry(MakeNoteEntry(note, written));
    return true;
}

}  // namespace velkaro
