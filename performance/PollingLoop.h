#pragma once
#include <cstdint>
#include <string>

#include "core/Clock.h"
#include "core/RunSignal.h"
#include "midi/MidiOutput.h"
#include "performance/KeyMap.h"
#include "performance/KeyStateSource.h"
#include "performance/LoopWindow.h"
#include "performance/OwnUi.h"
#include "performance/RecordedMelody.h"

namespace velkaro {

class KeyLights;
class Recorder;

// Whether the press of a key or of the mouse still holds the note.
bool KeysHold(const KeyStateTable& keys, int32_t note);

// Lets go of the note a press started: clears cell (a key's KeyStarted or
// MouseStarted) and silences the note unless another key's press or the
// MIDI input still holds it.
void ReleaseStartedNote(KeyStateTable& keys, MidiOutput& out, int32_t& cell);

// The keyboard side of the instrument: one pass reads every key and sounds,
// silences, shows (lights) and records notes; the window is asked about and
// moves the focus, the melody takes the Delete key.
class PollingLoop {
public:
    PollingLoop(const RunSignal& run, KeyStateTable& keys, MidiOutput& out, KeyStateSource& source,
                Clock& clock, LoopWindow& window, OwnUi& ownUi, RecordedMelody& melody,
                KeyLights& lights, Recorder& recorder)
        : run_(run), keys_(keys), out_(out), source_(source), clock_(clock), window_(window),
          ownUi_(ownUi), melody_(melody), lights_(lights), recorder_(recorder) {}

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
    LoopWindow& window_;
    OwnUi& ownUi_;
    RecordedMelody& melody_;
    KeyLights& lights_;
    Recorder& recorder_;
    bool catchKeys_ = true;
    // Our own dialog or menu has had the keyboard since the last pass.
    bool ownUiHadKeys_ = false;
    // Esc was down when our own dialog or menu let go of the keyboard (it
    // closed them); it counts again once it has been up.
    bool escapeTaken_ = false;
};

}  // namespace velkaro
