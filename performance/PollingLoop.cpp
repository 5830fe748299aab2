#include "performance/PollingLoop.h"

#include "performance/KeyLights.h"
#include "performance/Recorder.h"

namespace velkaro {

bool KeysHold(const KeyStateTable& keys, int32_t note) {
    for (int vk = 0; vk < kKeyCodes; ++vk)
        if (keys.KeyStarted[vk] == note || keys.MouseStarted[vk] == note) return true;
    return false;
}

void ReleaseStartedNote(KeyStateTable& keys, MidiOutput& out, int32_t& cell) {
    const int32_t note = cell;
    if (note == -1) return;
    cell = -1;
    if (KeysHold(keys, note) || keys.InputHolds(note)) return;
    if (out.IsSounding(note)) out.SendNote(note, 0);
}

bool PollingLoop::Start() {
    if (!out_.hasPort()) {
        window_.RequestClose();
        return false;
    }
    return run_.Running();
}

void PollingLoop::NoteOwnUi() {
    if (ownUi_.HasKeyboard()) ownUiHadKeys_ = true;
}

bool PollingLoop::Escape(bool ownUi) {
    if (ownUi) {
        ownUiHadKeys_ = true;
        return false;  // Esc there closes a menu or cancels a dialog
    }
    if (ownUiHadKeys_) {
        // A dialog or menu of ours has just let go of the keyboard. The
        // presses typed there stay there: only keys still held count from
        // now on, as new presses; Esc not even then, since it is what
        // closed the dialog or menu.
        ownUiHadKeys_ = false;
        source_.Settle();
        escapeTaken_ = true;
    }
    const bool escape = source_.Query(kVkEscape);
    if (!escape) escapeTaken_ = false;
    return escape && !escapeTaken_;
}

void PollingLoop::Pass() {
    source_.Refresh();
    const bool ownUi = ownUi_.HasKeyboard();
    if (Escape(ownUi)) window_.RequestClose();

    const bool blocked = ownUi || !catchKeys_ || window_.EditorsFocused();
    for (int vk = 0; vk < kKeyCodes; ++vk) {
        // The query is made for every key, so its "pressed since" latch
        // is consumed even while the keys count as up.
        const bool down = source_.Query(vk) && !blocked;
        if (down)
            KeyDown(vk);
        else
            KeyUp(vk);
    }
}

void PollingLoop::KeyDown(int vk) {
    if (!keys_.KeyArmed[vk]) return;
    const int32_t note = keys_.KeyNote[vk];
    if (note != -1) {
        window_.FocusOctaveSlider();
        out_.SendNote(note, 127);
        keys_.KeyStarted[vk] = note;
        keys_.KeyTimed[vk] = 1;
        keys_.KeyPressTime[vk] = clock_.TickCount();
        lights_.Hold(vk, true);
    }
    if (vk == kVkShift) {
        keys_.KeyTimed[vk] = 1;
        keys_.KeyPressTime[vk] = clock_.TickCount();
    }
    if (vk == kVkDelete && !window_.NotesFocused()) {
        keys_.KeyTimed[vk] = 1;
        window_.FocusNotes();
        melody_.MakeLastEntryCurrent();
    }
    keys_.KeyArmed[vk] = 0;
}

void PollingLoop::KeyUp(int vk) {
    const int32_t note = keys_.KeyNote[vk];
    if (note != -1 && !keys_.KeyMouseHeld[vk]) {
        keys_.KeyArmed[vk] = 1;
        // Only a note this program started needs silencing; an up key whose
        // note is not sounding sends nothing, nor one whose note a MIDI
        // keyboard holds.
        if (out_.IsSounding(note) && !keys_.InputHolds(note)) out_.SendNote(note, 0);
        // After an octave change the press started another note than the
        // key is bound to now; that one is let go too.
        ReleaseStartedNote(keys_, out_, keys_.KeyStarted[vk]);
        ReleaseStartedNote(keys_, out_, keys_.MouseStarted[vk]);
        lights_.Hold(vk, false);
    }
    if (vk == kVkShift || vk == kVkDelete) keys_.KeyArmed[vk] = 1;
    if (!keys_.KeyTimed[vk]) return;
    keys_.KeyTimed[vk] = 0;
    keys_.KeyPressTime[vk] = clock_.TickCount() - keys_.KeyPressTime[vk];
    if (vk == kVkDelete) {
        melody_.DeleteCurrent();
        window_.FocusOctaveSlider();
    } else if (recorder_.Played(note, keys_.KeyPressTime[vk])) {
        window_.FocusOctaveSlider();
    }
}

}  // namespace velkaro
