#include "performance/Recorder.h"

#include "core/NoteEntryText.h"

namespace velkaro {

bool Recorder::Played(int32_t note, int64_t heldMs) {
    if (played_) played_->Played(note, heldMs, on_);
    if (!on_) return false;
    melody_.AppendEntry(MakeNoteEntry(note, heldMs));
    return true;
}

}  // namespace velkaro
