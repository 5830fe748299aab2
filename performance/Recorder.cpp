#include "performance/Recorder.h"

#include "core/NoteEntryText.h"

namespace velkaro {

bool Recorder::Played(int32_t note, int64_t heldMs) {
    if (!on_) return false;
    if (startNs_ != 0 && clock_ && clock_->NowNs() - heldMs * 1'000'000 < startNs_) return false;
    const int64_t written = tempo_ > 0 ? (heldMs * tempo_ + 60) / 120 : heldMs;
    melody_.AppendEntry(MakeNoteEntry(note, written));
    return true;
}

}  // namespace velkaro
