#pragma once
#include "core/Clock.h"
#include "midi/MidiOutput.h"
#include "performance/KeyMap.h"
#include "performance/KeyLights.h"
#include "performance/PollingLoop.h"
#include "performance/RecordedMelody.h"
#include "performance/Recorder.h"

namespace velkaro {

// The mouse side of the on-screen keys (Panel1MouseDown / Panel1MouseUp):
// any button plays the key whose Tag is vk; the release sends no note-off of
// its own (the next pass of the loop does) and, while recording, appends the
// entry with the held time. The mouse times each key in a cell of its own,
// so a press of the same key from the PC keyboard does not disturb it.
class MouseKeys {
public:
    MouseKeys(KeyStateTable& keys, MidiOutput& out, Clock& clock, KeyLights& lights,
              RecordedMelody& melody, Recorder& recorder)
        : keys_(keys), out_(out), clock_(clock), lights_(lights), melody_(melody),
          recorder_(recorder) {}

    void Down(int vk);
    void Up(int vk);

private:
    KeyStateTable& keys_;
    MidiOutput& out_;
    Clock& clock_;
    KeyLights& lights_;
    RecordedMelody& melody_;
    Recorder& recorder_;
};

}  // namespace velkaro
