#include "midi/PlatformMidi.h"

namespace velkaro {

// WinMM is part of the system: nothing to load.
PlatformMidi LoadPlatformMidi(const std::vector<std::string>& /*candidates*/) {
    PlatformMidi midi;
    midi.outputs = CreatePlatformMidiSystem();
    midi.inputs = CreatePlatformMidiInputs();
    return midi;
}

std::vector<std::string> MidiModuleCandidates() { return {}; }

std::future<PlatformMidi> StartPlatformMidi() {
    std::promise<PlatformMidi> made;
    made.set_value(LoadPlatformMidi({}));
    return made.get_future();
}

}  // namespace velkaro
