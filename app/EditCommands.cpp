#include "app/EditCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>
#include <QWidget>

#include "app/Instrument.h"
#include "app/MainForm.h"

namespace velkaro {

namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

QAction* MakeItem(QWidget& window, const char* name, const char* caption, const QKeySequence& key) {
    auto* action = new QAction(Utf8(caption), &window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    return action;
}

void SetHint(QAction* item, const QString& hint) {
    if (item->toolTip() == hint && item->statusTip() == hint) return;
    item->setToolTip(hint);
    item->setStatusTip(hint);
}

}  // namespace

QString EditKindName(EditKind kind) {
    switch (kind) {
        case EditKind::Other: return {};
        case EditKind::Recorded: return Utf8("Запись ноты");
        case EditKind::Apply: return Utf8("Применить");
        case EditKind::Insert: return Utf8("Добавить в текущую позицию");
        case EditKind::Delete: return Utf8("Удалить текущую");
        case EditKind::Clear: return Utf8("Очистить");
        case EditKind::Rest: return Utf8("Добавить паузу");
        case EditKind::Equalize: return Utf8("Уравнять длительность");
        case EditKind::LoadText: return Utf8("Загрузить ноты из *.txt");
        case EditKind::LoadMidi: return Utf8("Загрузить ноты из *.mid");
        case EditKind::Restore: return Utf8("Восстановить несохранённые ноты");
        case EditKind::AddPlayed: return Utf8(kAddPlayedCaption);
    }
    return {};
}

QString StepHint(const char* caption, EditKind kind) {
    const QString name = EditKindName(kind);
    return name.isEmpty() ? Utf8(caption) : Utf8(caption) + QStringLiteral(": ") + name;
}

EditCommands::EditCommands(QWidget& window, QMenuBar& bar, QMenu& fileMenu, QMenu& notesMenu,
                           QAction& recordItem, QWidget& notesView)
    : QObject(&window), notesView_(notesView) {
    edit1 = new QMenu(Utf8(kEditMenuCaption), &window);
    edit1->setObjectName(QStringLiteral("edit1"));
    edit1->menuAction()->setObjectName(QStringLiteral("edit1"));
    edit1->setToolTipsVisible(true);
    // After the file menu.
    const QList<QAction*> menus = bar.actions();
    const qsizetype file = menus.indexOf(fileMenu.menuAction());
    bar.insertMenu(file + 1 < menus.size() ? menus[file + 1] : nullptr, edit1);

    undo1 = MakeItem(window, "undo1", kUndoCaption, QKeySequence(Qt::ALT | Qt::Key_Backspace));
    redo1 = MakeItem(window, "redo1", kRedoCaption, QKeySequence(Qt::Key_F8));
    edit1->addAction(undo1);
    edit1->addAction(redo1);
    // The same items in the list's pop-up menu: one key each, wherever the
    // focus is.
    QAction* separator = notesMenu.addSeparator();
    separator->setObjectName(QStringLiteral("edit2"));
    notesMenu.addAction(undo1);
    notesMenu.addAction(redo1);
    notesMenu.setToolTipsVisible(true);

    played1 = MakeItem(window, "played1", kAddPlayedCaption, QKeySequence(Qt::Key_F7));
    for (QObject* owner : recordItem.associatedObjects()) {
        auto* menu = qobject_cast<QMenu*>(owner);
        if (!menu) continue;
        const QList<QAction*> items = menu->actions();
        const qsizetype record = items.indexOf(&recordItem);
        menu->insertAction(record + 1 < items.size() ? items[record + 1] : nullptr, played1);
        menu->setToolTipsVisible(true);
        // The hint says what a click would do at the moment the menu opens.
        connect(menu, &QMenu::aboutToShow, this, [this] { HintAddPlayed(); });
        break;
    }
    SetHint(played1, Utf8(kAddPlayedHint));

    ConnectHandler(undo1, this, [this] { Undo(); });
    ConnectHandler(redo1, this, [this] { Redo(); });
    ConnectHandler(played1, this, [this] { AddPlayed(); });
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
    if (undo1->isEnabled() != canUndo) undo1->setEnabled(canUndo);
    if (redo1->isEnabled() != canRedo) redo1->setEnabled(canRedo);
    SetHint(undo1, canUndo ? StepHint(kUndoCaption, history->UndoKind()) : Utf8(kNothingToUndoHint));
    SetHint(redo1, canRedo ? StepHint(kRedoCaption, history->RedoKind()) : Utf8(kNothingToRedoHint));
}

void EditCommands::Undo() {
    if (in_) in_->history().Undo();
}

void EditCommands::Redo() {
    if (in_) in_->history().Redo();
}

void EditCommands::HintAddPlayed() {
    if (!in_) return;
    if (!in_->played().Phrase().empty())
        SetHint(played1, Utf8(kAddPlayedHint));
    else
        SetHint(played1, Utf8(in_->recorder().RecordingOn() ? kNothingPlayedWhileRecordingHint
                                                            : kNothingPlayedHint));
}

void EditCommands::AddPlayed() {
    if (!in_) return;
    std::vector<std::string> phrase = in_->played().TakePhrase();
    if (phrase.empty()) {
        // Nothing changes; the item's hint and a tip at the list say why.
        HintAddPlayed();
        QToolTip::showText(notesView_.mapToGlobal(notesView_.rect().center()), played1->toolTip(),
                           &notesView_);
        return;
    }
    SetHint(played1, Utf8(kAddPlayedHint));
    in_->editor().AppendPlayed(std::move(phrase));
}

}  // namespace velkaro
