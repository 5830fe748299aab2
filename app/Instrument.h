#pragma once
#include "core/AppState.h"
#include "core/Clock.h"
#include "app/LoopDriver.h"
#include "midi/DeviceMenu.h"
#include "midi/MidiOutput.h"
#include "midi/Wait.h"
#include "notes/DemoTunes.h"
#include "notes/NoteEditing.h"
#include "notes/Playback.h"
#include "performance/KeyMap.h"
#include "performance/KeyStateSource.h"
#include "performance/MouseKeys.h"
#include "performance/PollingLoop.h"

namespace velkaro {

// Everything that plays, built once by main (or a test) beside the window:
// the output and its device menu, the keyboard loop and its driver, the
// mouse keys, the waits, the players and the note editor. The window shows
// it and hands it the user's commands; it reaches the window only through
// the loop's host and the note list it is given.
class Instrument {
public:
    Instrument(AppState& state, KeyStateTable& keys, MidiOutput& out, Clock& clock,
               KeyStateSource& source, LoopHost& host, NoteListView& notes);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    AppState& state() { return state_; }
    KeyStateTable& keys() { return keys_; }
    MidiOutput& output() { return out_; }
    DeviceMenu& devices() { return devices_; }
    Waiter& waiter() { return waiter_; }
    PollingLoop& loop() { return loop_; }
    LoopDriver& driver() { return driver_; }
    MouseKeys& mouse() { return mouse_; }
    MelodyPlayer& player() { return player_; }
    NoteEditor& editor() { return editor_; }
    DemoTunePlayer& demo() { return demo_; }

    // Moves the key map to an octave (1..9).
    void SetOctave(int32_t octave);

private:
    AppState& state_;
    KeyStateTable& keys_;
    MidiOutput& out_;
    KeyStateSource& source_;
    DeviceMenu devices_;
    QtEventPump pump_;
    Waiter waiter_;
    PollingLoop loop_;
    LoopDriver driver_;
    MouseKeys mouse_;
    MelodyPlayer player_;
    NoteEditor editor_;
    DemoTunePlayer demo_;
};

}  // namespace velkaro
