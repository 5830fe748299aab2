#include "app/EditCommands.h"

#include <QAction>
#include <QMenu>
#include <QToolTip>
#include <QWidget>

#include "app/Instrument.h"
#include "app/Texts.h"

namespace velkaro {

namespace {

void SetHint(QAction* item, const QString& hint) {
    if (item->toolTip() == hint && item->statusTip() == hint) return;
    item->setToolTip(hint);
    item->setStatusTip(hint);
}

void SetState(const std::vector<QAction*>& items, bool enabled, const QString& hint) {
    for (QAction* item : items) {
        if (item->isEnabled() != enabled) item->setEnabled(enabled);
        SetHint(item, hint);
    }
}

// The menus an item stands in show their items' hints.
void ShowHints(QAction* item) {
    for (QObject* owner : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner)) menu->setToolTipsVisible(true);
}

}  // namespace

EditCommands::EditCommands(QWidget& window, std::vector<QAction*> undoItems,
                           std::vector<QAction*> redoItems, QAction& addPlayedItem, QWidget& notesView)
    : QObject(&window),
      undoItems_(std::move(undoItems)),
      redoItems_(std::move(redoItems)),
      played_(addPlayedItem),
      notesView_(notesView) {
    for (QAction* item : undoItems_) ShowHints(item);
    for (QAction* item : redoItems_) ShowHints(item);
    ShowHints(&played_);
    SetHint(&played_, Text(kAddPlayedHint));
    // The hint says what a click would do at the moment the menu opens.
    for (QObject* owner : played_.associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(owner))
            connect(menu, &QMenu::aboutToShow, this, [this] { HintAddPlayed(); });
    Refresh();
}

void EditCommands::Attach(Instrument& instrument) {
    in_ = &instrument;
    in_->history().SetListener([this] { Refresh(); });
    Refresh();
}

void EditCommands::Refresh() {
    const NoteHistory* history = in_ ? &in_->history() : nullptr;
    const bool canUndo = history && history->CanUndo();
    const bool canRedo = history && history->CanRedo();
    SetState(undoItems_, canUndo,
             canUndo ? StepHint(kUndoCaption, history->UndoKind()) : Text(kNothingToUndoHint));
    SetState(redoItems_, canRedo,
             canRedo ? StepHint(kRedoCaption, history->RedoKind()) : Text(kNothingToRedoHint));
}

void EditCommands::Undo() {
    if (in_) in_->history().Undo();
}

void EditCommands::Redo() {
    if (in_) in_->history().Redo();
}

void EditCommands::HintAddPlayed() {
    if (!in_) return;
    if (in_->played().HasPhrase())
        SetHint(&played_, Text(kAddPlayedHint));
    else
        SetHint(&played_, Text(in_->recorder().RecordingOn() ? kNothingPlayedWhileRecordingHint
                                                             : kNothingPlayedHint));
}

void EditCommands::AddPlayed() {
    if (!in_) return;
    std::vector<std::string> phrase = in_->played().TakePhrase();
    if (phrase.empty()) {
        // Nothing changes; the item's hint and a tip over the list say why.
        HintAddPlayed();
        QToolTip::showText(notesView_.mapToGlobal(notesView_.rect().center()), played_.toolTip(),
                           &notesView_);
        return;
    }
    SetHint(&played_, Text(kAddPlayedHint));
    in_->editor().AppendPlayed(std::move(phrase));
}

}  // namespace velkaro
