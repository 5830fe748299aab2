#pragma once
#include <QTimer>
#include <cstdint>

#include "app/LoopDriver.h"
#include "app/LoopPorts.h"
#include "core/Clock.h"
#include "core/RunSignal.h"
#include "midi/DeviceMenu.h"
#include "midi/MidiInputs.h"
#include "midi/MidiOutput.h"
#include "midi/MidiSystem.h"
#include "midi/Wait.h"
#include "notes/DemoTunes.h"
#include "notes/NoteEditing.h"
#include "notes/NoteHistory.h"
#include "notes/NoteList.h"
#include "notes/Playback.h"
#include "performance/InputMenu.h"
#include "performance/InputPlayer.h"
#include "performance/KeyLights.h"
#include "performance/KeyMap.h"
#include "performance/KeyStateSource.h"
#include "performance/LoopWindow.h"
#include "performance/MouseKeys.h"
#include "performance/PlayedNotes.h"
#include "performance/PollingLoop.h"
#include "performance/Recorder.h"

namespace velkaro {

// Everything that plays, built once by main (or a test) beside the window:
// the run signal, the output and its device menu, the key map, the keyboard
// loop and its driver, the mouse keys, the MIDI input and its device menu,
// the record switch and what was played lately, the waits, the players,
// the note editor and the note list's undo history. Each of
// them owns its own state (the loop CatchKeysOn, the key map CurrentOctave,
// the recorder RecordingOn, the waiter PlaybackBusy, the player FileTempo,
// the input its open port). The window shows it and hands it the user's
// commands; it reaches the window only through the loop's window port, and
// the melody only through the note list it is given.
class Instrument {
public:
    // inputs: the machine's MIDI inputs (none when null).
    Instrument(MidiSystem& midi, Clock& clock, KeyStateSource& source, LoopWindow& window,
               NoteList& notes, MidiInputSystem* inputs = nullptr);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    RunSignal& run() { return run_; }
    MidiOutput& output() { return out_; }
    KeyStateTable& keys() { return keys_; }
    KeyLights& lights() { return lights_; }
    DeviceMenu& devices() { return devices_; }
    Recorder& recorder() { return recorder_; }
    Waiter& waiter() { return waiter_; }
    PollingLoop& loop() { return loop_; }
    LoopDriver& driver() { return driver_; }
    MouseKeys& mouse() { return mouse_; }
    MelodyPlayer& player() { return player_; }
    NoteEditor& editor() { return editor_; }
    // The undo history of the note list (its commands are steps of it).
    NoteHistory& history() { return history_; }
    // What was played lately, recorded or not.
    PlayedNotes& played() { return played_; }
    RecordedMelody& melody() { return melody_; }
    DemoTunePlayer& demo() { return demo_; }
    InputPlayer& input() { return input_; }
    InputMenu& inputDevices() { return inputDevices_; }

    // A click on an item of the input-device submenu (see InputMenu::Choose).
    // While a port is open it is watched, so that one unplugged lets go of
    // its notes without waiting for the submenu to be opened.
    bool ChooseInput(size_t index);

    // Moves the key map to an octave (1..9); the keys then show what their
    // new notes do.
    void SetOctave(int32_t octave) {
        BuildKeyMap(keys_, octave);
        lights_.Rebind();
    }

private:
    KeyStateSource& source_;
    RunSignal run_;
    MidiOutput out_;
    KeyStateTable keys_;
    KeyLights lights_{keys_};
    DeviceMenu devices_;
    NoteListMelody melody_;
    QtOwnUi ownUi_;
    PlayedNotes played_;
    Recorder recorder_;
    QtEventPump pump_;
    Waiter waiter_;
    PollingLoop loop_;
    LoopDriver driver_;
    MouseKeys mouse_;
    MelodyPlayer player_;
    NoteHistory history_;
    NoteEditor editor_;
    DemoTunePlayer demo_;
    NoMidiInputs noInputs_;
    InputPlayer input_;
    InputMenu inputDevices_;
    QTimer inputWatch_;
};

}  // namespace velkaro
