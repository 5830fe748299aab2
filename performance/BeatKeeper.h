#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "midi/Metronome.h"
#include "performance/Recorder.h"

namespace velkaro {

// The metronome ("Метроном") and what it does to recording.
//
// - While it is on, the recorder writes durations at its tempo, the tempo
//   of playback (the file-tempo slider); while it is off, as held.
// - With it on, switching recording on counts in: a new bar starts at once,
//   and recording starts on the downbeat after it; notes played during the
//   count-in sound but are not recorded.
// - Switching recording off, a tempo change, Stop, or switching the
//   metronome off during the count-in ends it: recording is off again, and
//   the listener hears of it.
// - A playback of the whole list starts a bar with its first entry, so that
//   the clicks fall on the melody's beats (a beat is 500 of the list's unit
//   at the playback's tempo); not during a count-in, whose bar goes on.
//
// Clicks never go through the recorder or the keys: they are the
// metronome's own sends. The window's thread only.
class BeatKeeper {
public:
    BeatKeeper(Metronome& metronome, Recorder& recorder)
        : metronome_(metronome), recorder_(recorder) {}

    bool MetronomeOn() const { return metronome_.On(); }
    // On: clicks at tempo from now, a downbeat first.
    void SetMetronomeOn(bool on, int32_t tempo);
    // The playback tempo changed.
    void SetTempo(int32_t tempo);
    // The record switch: recording off, on, or on after a count-in. Gives
    // RecordingOn afterwards (true during the count-in).
    bool SwitchRecording();
    // Stop (of playback): ends a count-in.
    void Stop() { EndCountIn(); }
    // A playback of the whole list starts now. True when that started a bar
    // (the metronome on, no count-in): a downbeat is due at once.
    bool PlaybackStarts();
    // Recording waits for the end of the count-in.
    bool CountingIn() const { return recorder_.Waiting(); }

    // Told RecordingOn when a count-in that was ended leaves recording off.
    void SetRecordingListener(std::function<void(bool)> listener) {
        listener_ = std::move(listener);
    }

private:
    void EndCountIn();

    Metronome& metronome_;
    Recorder& recorder_;
    std::function<void(bool)> listener_;
};

}  // namespace velkaro
