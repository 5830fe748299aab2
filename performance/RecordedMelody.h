#pragma once
#include <string>

namespace velkaro {

// What the keyboard loop, the mouse keys and the recorder do to the melody's
// list: recorded entries go at its end, and the Delete key acts on its last
// entry. Called on the window's thread, between the loop's passes.
class RecordedMelody {
public:
    virtual ~RecordedMelody() = default;
    // Appends the entry and selects it.
    virtual void AppendEntry(const std::string& entry) = 0;
    // Selects the last entry (none on an empty list).
    virtual void SelectLastEntry() = 0;
    // CurrentEntry becomes the last entry's position (Delete pressed while
    // the list has no focus).
    virtual void MakeLastEntryCurrent() = 0;
    // The list's delete command, as if chosen from its menu; a failure is
    // reported as a command's is.
    virtual void DeleteCurrent() = 0;
};

}  // namespace velkaro
