// The one symbol the Linux MIDI module exports; everything else in it is
// hidden, so its copies of the shared code never bind to the program's.
#include "midi/MidiModule.h"
#include "midi/PlatformMidi.h"

extern "C" __attribute__((visibility("default"))) const velkaro::MidiModuleEntry* velkaro_midi_module() {
    static const velkaro::MidiModuleEntry entry{velkaro::kMidiModuleAbi, &velkaro::CreatePlatformMidiSystem,
                                                &velkaro::CreatePlatformMidiInputs,
                                                &velkaro::CreatePlatformMelodyRenderer};
    return &entry;
}
