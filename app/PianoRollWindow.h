#pragma once
#include <QWidget>
#include <functional>

#include "core/Clock.h"
#include "notes/NoteList.h"
#include "notes/Playback.h"

class QPushButton;

namespace velkaro {

class PianoRollView;

// "Нотная лента": a window of its own showing the melody as a note roll
// (PianoRollView), with buttons to zoom in time and to show the whole
// melody. Its keys, none of them a note key: Ctrl+Up, "=" or the keypad's
// "+" zoom in; Ctrl+Down or the keypad's "-" zoom out; Ctrl+Space or the
// keypad's "*" show the whole melody; in the roll the arrows, PgUp, PgDn,
// Home and End scroll. Closing it hides it: shown again, it keeps its size
// and place. It takes the player's notices of the sounding entry; it must
// go before its list.
class PianoRollWindow final : public QWidget {
    Q_OBJECT
public:
    // clock: the one the player's waits are on.
    PianoRollWindow(NoteList& list, MelodyPlayer& player, Clock& clock, QWidget* parent = nullptr);

    // What a click on a bar does with the entry's position.
    void SetEntryClick(std::function<void(int index)> click);
    // Shows the window (where it was last) in front, the roll focused.
    void ShowInFront();
    PianoRollView* view() const { return view_; }

private:
    PianoRollView* view_;
    QPushButton* zoomOut_;
    QPushButton* zoomIn_;
    QPushButton* fitAll_;
};

}  // namespace velkaro
