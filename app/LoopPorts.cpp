#include "app/LoopPorts.h"

#include <QApplication>

#include "app/ErrorReport.h"

namespace velkaro {

void NoteListMelody::AppendEntry(const std::string& entry) { editor_.AppendRecorded(entry); }

void NoteListMelody::DeleteCurrent() {
    RunHandler([this] { editor_.DeleteCurrent(); });
}

bool QtOwnUi::HasKeyboard() {
    return QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr;
}

}  // namespace velkaro
