#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiSystem.h"

namespace velkaro {

// The external MIDI output ports found at start.
class ExternalPorts {
public:
    virtual ~ExternalPorts() = default;
    // Full port names, in the order they were found.
    virtual const std::vector<std::string>& names() const = 0;
    // Opens port `index` of names(); nullptr when it is gone or won't open.
    virtual std::unique_ptr<MidiPort> open(size_t index) = 0;
};

// The output ports RtMidi reports: through the ALSA sequencer when there is
// one, else through a running JACK server, else none. Never throws.
std::unique_ptr<ExternalPorts> EnumerateRtMidiPorts();

// A name cut to at most 31 bytes without splitting a UTF-8 character.
std::string TruncateProductName(const std::string& name);

}  // namespace velkaro
