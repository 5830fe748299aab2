#pragma once
#include <QObject>
#include <QString>
#include <vector>

#include "notes/NoteHistory.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace velkaro {

class Instrument;

// What the window says of the undo history and of what was played.
inline constexpr const char* kEditMenuCaption = "Правка";
inline constexpr const char* kUndoCaption = "Отменить";
inline constexpr const char* kRedoCaption = "Повторить";
inline constexpr const char* kNothingToUndoHint = "Отменять нечего";
inline constexpr const char* kNothingToRedoHint = "Повторять нечего";
inline constexpr const char* kAddPlayedCaption = "Добавить сыгранное";
inline constexpr const char* kAddPlayedHint =
    "Добавить в список последнюю сыгранную фразу (сыгранное после последней паузы от 3 секунд)";
inline constexpr const char* kNothingPlayedHint =
    "Нечего добавить: после прошлого раза ничего не сыграно";
inline constexpr const char* kNothingPlayedWhileRecordingHint =
    "Нечего добавить: при включённой записи сыгранное уже в списке";
// The name of the command a step was, for the hints ("Отменить: ...").
QString EditKindName(EditKind kind);
// "Отменить: Очистить", or "Отменить" for a step without a name.
QString StepHint(const char* caption, EditKind kind);

// The "Правка" menu ("Отменить" Alt+Backspace, "Повторить" F8), put after
// the file menu of the menu bar and, as the same items, at the end of the
// note list's pop-up menu; and "Добавить сыгранное" (F7), put after the
// record switch in its menu. The items are wired to the instrument's undo
// history and to what was played; they are enabled and hinted as the
// history stands (the command's name in the hint). None of the keys is a
// note key, nor Shift.
class EditCommands final : public QObject {
public:
    // window: owns the items; notesView: where "nothing to add" is shown.
    EditCommands(QWidget& window, QMenuBar& bar, QMenu& fileMenu, QMenu& notesMenu,
                 QAction& recordItem, QWidget& notesView);

    // From now on the items act on this instrument. Once.
    void Attach(Instrument& instrument);
    // The items with keys (they win over the edit boxes' own use of them).
    std::vector<QAction*> keyItems() const { return {undo1, redo1, played1}; }

    // The handlers.
    void Undo();
    void Redo();
    void AddPlayed();

private:
    void Refresh();
    void HintAddPlayed();

    QWidget& notesView_;
    Instrument* in_ = nullptr;
    QMenu* edit1 = nullptr;
    QAction *undo1 = nullptr, *redo1 = nullptr, *played1 = nullptr;
};

}  // namespace velkaro
