#include "app/LoopPorts.h"

#include <QApplication>
#include <utility>

#include "app/ErrorReport.h"

namespace velkaro {

void NoteListMelody::AppendEntry(const std::string& entry) { editor_.AppendRecorded(entry); }

void NoteListMelody::MakeLastEntryCurrent() {
    currentBeforeKey_ = list_.CurrentEntry();
    list_.MakeLastEntryCurrent();
}

void NoteListMelody::DeleteCurrent() {
    const std::optional<int32_t> before = std::exchange(currentBeforeKey_, std::nullopt);
    RunHandler([&] { editor_.DeleteCurrent(before); });
}

bool QtOwnUi::HasKeyboard() {
    return QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr;
}

}  // namespace velkaro
