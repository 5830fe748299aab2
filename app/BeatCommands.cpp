#include "app/BeatCommands.h"

#include <QAction>

#include "app/Instrument.h"

namespace velkaro {

BeatCommands::BeatCommands(Instrument& instrument, QAction* record, QAction* metronome,
                           std::vector<std::pair<int32_t, QAction*>> bars, int32_t tempo)
    : in_(instrument),
      record_(record),
      metronome_(metronome),
      bars_(std::move(bars)),
      tempo_(tempo),
      timer_(instrument.metronome()) {
    in_.beat().SetRecordingListener([record = record_](bool on) {
        if (record) record->setChecked(on);
    });
    SetBeatsPerBar(in_.metronome().BeatsPerBar());
}

void BeatCommands::SwitchMetronome() {
    const bool on = !in_.metronome().On();
    in_.beat().SetMetronomeOn(on, tempo_);
    if (metronome_) metronome_->setChecked(on);
    timer_.Due();
}

void BeatCommands::SetBeatsPerBar(int32_t beats) {
    in_.metronome().SetBeatsPerBar(beats);
    for (const auto& [n, item] : bars_) item->setChecked(n == beats);
}

bool BeatCommands::SwitchRecording() {
    const bool on = in_.beat().SwitchRecording();
    if (in_.beat().CountingIn()) timer_.Due();  // the count-in's first click, now
    return on;
}

void BeatCommands::TempoChanged(int32_t tempo) {
    tempo_ = tempo;
    in_.beat().SetTempo(tempo);
    if (in_.metronome().On()) timer_.Arm();
}

void BeatCommands::Stop() { in_.beat().Stop(); }

void BeatCommands::PlaybackStarts() {
    if (in_.beat().PlaybackStarts()) timer_.Due();
}

}  // namespace velkaro
