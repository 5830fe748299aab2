#include "app/FormLoopHost.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>

#include "app/Instrument.h"
#include "app/MainForm.h"
#include "app/SimpleCombo.h"

namespace velkaro {

bool FormLoopHost::EditorsFocused() {
    return form_.nte->hasFocus() || form_.lng->hasFocus() || form_.Instruments->focused();
}

bool FormLoopHost::NotesFocused() { return form_.rmbNotes->hasFocus(); }

void FormLoopHost::FocusOctaveSlider() { form_.TrackBar1->setFocus(Qt::OtherFocusReason); }

void FormLoopHost::FocusNotes() { form_.rmbNotes->setFocus(Qt::OtherFocusReason); }

void FormLoopHost::LowerPanels(int vk) { form_.in_->lights().Hold(vk, true); }

void FormLoopHost::RaisePanels(int vk) { form_.in_->lights().Hold(vk, false); }

void FormLoopHost::MakeLastEntryCurrent() {
    form_.in_->editor().MakeLastEntryCurrent();
}

void FormLoopHost::AppendEntry(const std::string& entry) {
    form_.notesView_.Insert(form_.notesView_.Count(), entry);
    SelectLastEntry();
}

void FormLoopHost::SelectLastEntry() {
    form_.rmbNotes->setCurrentRow(form_.rmbNotes->count() - 1);
}

void FormLoopHost::InvokeDeleteCurrent() { form_.N11->trigger(); }

void FormLoopHost::RequestClose() { form_.close(); }

bool FormLoopHost::OwnUiHasKeyboard() {
    return QApplication::activePopupWidget() != nullptr ||
           QApplication::activeModalWidget() != nullptr;
}

}  // namespace velkaro
