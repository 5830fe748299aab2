#include "core/NoteEntryText.h"

namespace velkaro {

std::string MakeNoteEntry(int32_t note, int64_t duration) {
    return std::to_string(note) + "(" + std::to_string(duration) + ")";
}

}  // namespace velkaro
