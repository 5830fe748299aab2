#pragma once
// The MIDI words of notes as the program sends them (midi/ShortMessage.h):
// a note-on, full velocity unless said, and the note-off it sends, a
// note-on of velocity 0; channel 1.
#include <cstdint>

#include "midi/ShortMessage.h"

namespace velkaro::testing {

constexpr uint32_t NoteOn(int note, int velocity = 127) { return PackShortMessage(velocity, note, kNoteOn); }
constexpr uint32_t NoteOff(int note) { return PackShortMessage(0, note, kNoteOn); }

}  // namespace velkaro::testing
