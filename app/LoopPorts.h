#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "notes/NoteEditing.h"
#include "notes/NoteList.h"
#include "performance/OwnUi.h"
#include "performance/RecordedMelody.h"

namespace velkaro {

// What the keyboard loop, the mouse keys and the recorder do to the melody,
// done on its list and with its editing commands.
class NoteListMelody final : public RecordedMelody {
public:
    NoteListMelody(NoteList& list, NoteEditor& editor) : list_(list), editor_(editor) {}

    void AppendEntry(const std::string& entry) override;
    void SelectLastEntry() override { list_.Select(list_.Count() - 1); }
    void MakeLastEntryCurrent() override;
    void DeleteCurrent() override;

private:
    NoteList& list_;
    NoteEditor& editor_;
    // CurrentEntry before the Delete key's press moved it: undoing the
    // delete at its release sets it back.
    std::optional<int32_t> currentBeforeKey_;
};

// The program's own UI has the keyboard while one of its pop-up menus or
// modal windows (dialogs, message boxes) is open.
class QtOwnUi final : public OwnUi {
public:
    bool HasKeyboard() override;
};

}  // namespace velkaro
