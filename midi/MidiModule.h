#pragma once
#include <future>
#include <memory>

#include "midi/MelodyRenderer.h"
#include "midi/MidiInputs.h"
#include "midi/MidiSystem.h"

// What the Linux MIDI module (velkaro-midi.so) hands the program: its one
// exported function, velkaro_midi_module(), returns the entry below. The
// program and the module are built together from one tree; the number
// tells a module of another build apart before anything of it is called.
namespace velkaro {

inline constexpr int kMidiModuleAbi = 2;

struct MidiModuleEntry {
    int abi;
    std::unique_ptr<MidiSystem> (*createOutputs)(std::shared_future<void> synthMayStart);
    std::unique_ptr<MidiInputSystem> (*createInputs)();
    std::unique_ptr<MelodyRenderer> (*createRenderer)();
};

inline constexpr const char* kMidiModuleSymbol = "velkaro_midi_module";

}  // namespace velkaro
