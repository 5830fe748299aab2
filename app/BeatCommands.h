#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <vector>

#include "app/MetronomeTimer.h"

class QAction;
class QMenu;

namespace velkaro {

class Instrument;

// The window's side of the metronome and of quantizing:
// - "Метроном" (Ctrl+F8, checkable) and "Долей в такте" (2, 3, 4, 6) in the
//   synthesizer menu; the metronome clicks at the tempo the window reports;
// - "Выровнять по доле" (1/4, 1/8, 1/16) in the note list's pop-up menu;
// - the timer that wakes the metronome at its clicks (MetronomeTimer).
// The rules are the instrument's (BeatKeeper, Metronome, NoteEditor); this
// only wires them to the menus and keeps the record item's check mark true
// when a count-in is ended.
class BeatCommands : public QObject {
    Q_OBJECT
public:
    // synth, notesMenu: the menus the items go into, before synthBefore and
    // notesBefore; recordItem: "Запоминать ноты", whose check mark follows
    // RecordingOn. tempo: the file tempo at the time the metronome starts.
    BeatCommands(Instrument& instrument, QMenu* synth, QAction* synthBefore, QMenu* notesMenu,
                 QAction* notesBefore, QAction* recordItem, int32_t tempo, QObject* parent);

    // The record switch (with the metronome on, a count-in first); gives
    // RecordingOn afterwards.
    bool SwitchRecording();
    // The file-tempo slider moved.
    void TempoChanged(int32_t tempo);
    // "Остановить".
    void Stop();

    QAction* metronomeItem() const { return metronome_; }

private:
    void SetMetronome(bool on);

    Instrument& in_;
    QPointer<QAction> record_;
    QAction* metronome_ = nullptr;
    std::vector<QAction*> barItems_;
    int32_t tempo_;
    MetronomeTimer timer_;
};

}  // namespace velkaro
