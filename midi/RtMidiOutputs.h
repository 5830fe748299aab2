#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiSystem.h"
#include "midi/PortCaptions.h"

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
// one, else through a running JACK server, else none; the program's own
// ports are not among them. Never throws.
std::unique_ptr<ExternalPorts> EnumerateRtMidiPorts();

// The name of the program's own output port.
inline constexpr const char* kOwnPortName = "Velkaro";

// The program's own output port, "Velkaro", that other programs (a DAW, a
// patchbay) connect to: made on the ALSA sequencer or the JACK server, it
// sends to whoever is connected. nullptr when there is neither. Never throws.
std::shared_ptr<MidiPort> CreateOwnOutputPort();

}  // namespace velkaro
