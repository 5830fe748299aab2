#pragma once
#include <cstdint>
#include <string>

namespace velkaro {

// The text of a note-list entry as the program writes it: note "(" duration
// ")", both in decimal, -1 for a rest. The keyboard, the mouse and the
// editing commands all write entries through this.
std::string MakeNoteEntry(int32_t note, int64_t duration);

}  // namespace velkaro
