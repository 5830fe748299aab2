#pragma once
#include <QObject>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace velkaro {

class Instrument;

// What "Отменить", "Повторить" and "Добавить сыгранное" do, and how their
// items show it: undo and redo act on the instrument's undo history, and
// their items (in "Правка" and in the note list's pop-up menu) are enabled
// and hinted as the history stands, the command's name in the hint; "Добавить
// сыгранное" appends the last phrase played as one step, and with nothing
// new says so in its hint and in a tip over the note list.
class EditCommands final : public QObject {
public:
    // undoItems, redoItems: the items of each command; notesView: where
    // "nothing to add" is shown. The items belong to the window.
    EditCommands(QWidget& window, std::vector<QAction*> undoItems, std::vector<QAction*> redoItems,
                 QAction& addPlayedItem, QWidget& notesView);

    // From now on the commands act on this instrument. Once.
    void Attach(Instrument& instrument);

    void Undo();
    void Redo();
    void AddPlayed();

private:
    void Refresh();
    void HintAddPlayed();

    std::vector<QAction*> undoItems_, redoItems_;
    QAction& played_;
    QWidget& notesView_;
    Instrument* in_ = nullptr;
};

}  // namespace velkaro
