#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/MetronomeTimer.h"

class QAction;

namespace velkaro {

class Instrument;

// The window's side of the metronome: "Метроном" switches it on and off at
// the tempo the window reports, "Долей в такте" sets the beats of a bar, the
// record switch counts in while it is on, and its timer (MetronomeTimer)
// wakes it at its clicks. The rules are the instrument's (BeatKeeper,
// Metronome); this keeps the items' check marks true, that of the record
// switch also when a count-in is ended.
class BeatCommands : public QObject {
    Q_OBJECT
public:
    // record: "Запоминать ноты"; metronome: "Метроном"; bars: the items of
    // "Долей в такте" by their beats. tempo: the file tempo at start.
    BeatCommands(Instrument& instrument, QAction* record, QAction* metronome,
                 std::vector<std::pair<int32_t, QAction*>> bars, int32_t tempo);

    // "Метроном".
    void SwitchMetronome();
    // An item of "Долей в такте".
    void SetBeatsPerBar(int32_t beats);
    // The record switch (with the metronome on, a count-in first); gives
    // RecordingOn afterwards.
    bool SwitchRecording();
    // The file-tempo slider moved.
    void TempoChanged(int32_t tempo);
    // "Остановить".
    void Stop();
    // A playback of the whole list starts: with the metronome on, its bar
    // starts with the first entry (the downbeat goes now).
    void PlaybackStarts();

private:
    Instrument& in_;
    QPointer<QAction> record_;
    QPointer<QAction> metronome_;
    std::vector<std::pair<int32_t, QAction*>> bars_;
    int32_t tempo_;
    MetronomeTimer timer_;
};

}  // namespace velkaro
