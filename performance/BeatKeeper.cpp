#include "performance/BeatKeeper.h"

namespace velkaro {

void BeatKeeper::SetMetronomeOn(bool on, int32_t tempo) {
    if (!on) {
        EndCountIn();
        metronome_.Stop();
        recorder_.SetTempo(0);
        return;
    }
    metronome_.Start(tempo);
    recorder_.SetTempo(metronome_.Tempo());
}

void BeatKeeper::SetTempo(int32_t tempo) {
    if (!metronome_.On()) return;
    EndCountIn();
    metronome_.SetTempo(tempo);
    recorder_.SetTempo(metronome_.Tempo());
}

bool BeatKeeper::SwitchRecording() {
    if (recorder_.RecordingOn()) {
        recorder_.SetRecordingOn(false);
    } else if (metronome_.On()) {
        metronome_.Restart();
        recorder_.StartAt(metronome_.BeatNs(metronome_.NextBeat() + metronome_.BeatsPerBar()));
    } else {
        recorder_.SetRecordingOn(true);
    }
    return recorder_.RecordingOn();
}

bool BeatKeeper::PlaybackStarts() {
    if (!metronome_.On() || CountingIn()) return false;
    metronome_.Restart();
    return true;
}

void BeatKeeper::EndCountIn() {
    if (!recorder_.Waiting()) return;
    recorder_.SetRecordingOn(false);
    if (listener_) listener_(false);
}

}  // namespace velkaro
