#pragma once
#include <cstdint>
#include <string>

#include "core/Clock.h"
#include "core/RunSignal.h"
#include "midi/MidiOutput.h"
#include "performance/KeyMap.h"
#include "performance/KeyStateSource.h"

namespace velkaro {

class Recorder;

// What one pass of the loop needs of the main window.
class LoopHost {
public:
    virtual ~LoopHost() = default;
    virtual bool EditorsFocused() = 0;      // nte, lng or Instruments has the focus
    virtual bool NotesFocused() = 0;        // rmbNotes has the focus
    virtual void FocusOctaveSlider() = 0;   // TrackBar1.SetFocus
    virtual void FocusNotes() = 0;          // rmbNotes.SetFocus
    virtual void LowerPanels(int vk) = 0;   // bvLowered on the panels with Tag vk
    virtual void RaisePanels(int vk) = 0;   // bvRaised where not already raised
    virtual void MakeLastEntryCurrent() = 0;  // CurrentEntry := the list's count - 1
    virtual void AppendEntry(const std::string& entry) = 0;  // append and select it
    virtual void SelectLastEntry() {}        // ItemIndex := count - 1
    virtual void InvokeDeleteCurrent() = 0;  // N11 as if clicked
    virtual void RequestClose() = 0;         // the main window's Close
    // One of the program's own modal dialogs, message boxes or menus has
    // the keyboard: what is typed there is theirs.
    virtual bool OwnUiHasKeyboard() { return false; }
};

// Whether the press of a key or of the mouse still holds the note.
bool KeysHold(const KeyStateTable& keys, int32_t note);

// Lets go of the note a press started: clears cell (a key's KeyStarted or
// MouseStarted) and silences the note unless another key's press or the
// MIDI input still holds it.
void ReleaseStartedNote(KeyStateTable& keys, MidiOutput& out, int32_t& cell);

// The keyboard side of the instrument: one pass reads every key and sounds,
// silences, shows and records notes.
class PollingLoop {
public:
    PollingLoop(const RunSignal& run, KeyStateTable& keys, MidiOutput& out, KeyStateSource& source,
                Clock& clock, LoopHost& host, Recorder& recorder)
        : run_(run), keys_(keys), out_(out), source_(source), clock_(clock), host_(host),
          recorder_(recorder) {}

    // The activation test: with no output device the window is closed.
    // Returns false when the loop must not run.
    bool Start();
    // One pass (after the window messages have been dispatched).
    void Pass();
    // Called while no pass can run (a modal dialog runs its own event
    // loop): notes whether the program's own dialog has the keyboard, so the
    // next pass forgets what was typed there.
    void NoteOwnUi();

    // CatchKeysOn: the PC keyboard plays; on at start.
    bool CatchKeysOn() const { return catchKeys_; }
    void SetCatchKeysOn(bool on) { catchKeys_ = on; }

private:
    void KeyDown(int vk);
    void KeyUp(int vk);
    bool Escape(bool ownUi);

    const RunSignal& run_;
    KeyStateTable& keys_;
    MidiOutput& out_;
    KeyStateSource& source_;
    Clock& clock_;
    LoopHost& host_;
    Recorder& recorder_;
    bool catchKeys_ = true;
    // Our own dialog or menu has had the keyboard since the last pass.
    bool ownUiHadKeys_ = false;
    // Esc was down when our own dialog or menu let go of the keyboard (it
    // closed them); it counts again once it has been up.
    bool escapeTaken_ = false;
};

}  // namespace velkaro
