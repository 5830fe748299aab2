#pragma once
#include <memory>

#include "midi/MidiInputs.h"
#include "midi/MidiSystem.h"

namespace velkaro {

// The machine's MIDI outputs.
// Linux: device 0 is the built-in synthesizer (FluidSynth), devices 1.. are
// the external ports RtMidi reports, and the mapper (-1) is the built-in
// synthesizer under a name of its own.
// Windows: WinMM's devices as they are (the system's GS synthesizer among
// them) and its MIDI mapper.
std::unique_ptr<MidiSystem> CreatePlatformMidiSystem();

// The machine's MIDI inputs.
// Linux: the input ports RtMidi reports (ALSA sequencer, else JACK).
// Windows: WinMM's input devices.
std::unique_ptr<MidiInputSystem> CreatePlatformMidiInputs();

}  // namespace velkaro
