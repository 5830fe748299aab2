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

// The device menu's captions of ports with these names, in order: each
// within 31 characters (a name ends at a NUL byte), a longer one shortened in
// the middle with "…" so that its end stays (where the ports of one client
// differ), and no two alike: a caption that would repeat an earlier one gets
// " (2)", " (3)", ... within the same limit.
std::vector<std::string> PortCaptions(const std::vector<std::string>& names);

}  // namespace velkaro
