#pragma once
#include <memory>

#include "midi/MidiSystem.h"

namespace velkaro {

// The machine's MIDI outputs.
// Linux: device 0 is the built-in synthesizer (FluidSynth), devices 1.. are
// the external ports RtMidi reports, and the mapper (-1) is the built-in
// synthesizer under a name of its own.
// Windows: WinMM's devices as they are (the system's GS synthesizer among
// them) and its MIDI mapper.
std::unique_ptr<MidiSystem> CreatePlatformMidiSystem();

}  // namespace velkaro
