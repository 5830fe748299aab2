#pragma once
#include <cstdint>

namespace velkaro {

// Process-wide values of the instrument. One instance lives for the whole
// process (owned by main); tests make their own.
struct AppState {
    bool Running = true;        // the polling loop and the waits keep going
    bool PlaybackBusy = false;  // a playback, wait or timed note runs (the Waiter sets it)
    bool RecordingOn = false;   // played notes are appended to the note list
    bool CatchKeysOn = true;    // the PC keyboard plays
    int32_t CurrentOctave = 5;  // octave of the key map, 1..9
    int32_t FileTempo = 120;    // beats per minute, 10..500
    int32_t CurrentEntry = 0;   // note-list position of the editing commands
};

}  // namespace velkaro
