#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velkaro {

// An open MIDI input. Destroying it closes the port; its receiver is not
// called after that.
class MidiInputPort {
public:
    virtual ~MidiInputPort() = default;
    // False once the port has gone away (the keyboard unplugged, the client
    // that owned it ended).
    virtual bool StillThere() = 0;
};

// The machine's MIDI inputs, read anew at every call.
class MidiInputSystem {
public:
    // One complete message as it arrived, on the port's own thread.
    using Receiver = std::function<void(const uint8_t* bytes, size_t size)>;

    virtual ~MidiInputSystem() = default;
    // Full port names ("client:port"), in the order the system lists them.
    virtual std::vector<std::string> PortNames() = 0;
    // Opens the port with this full name; nullptr when it is gone or won't
    // open. System exclusive, clock and active-sensing messages are not
    // passed on.
    virtual std::unique_ptr<MidiInputPort> Open(const std::string& name, Receiver receiver) = 0;
};

// A machine without MIDI inputs.
class NoMidiInputs final : public MidiInputSystem {
public:
    std::vector<std::string> PortNames() override { return {}; }
    std::unique_ptr<MidiInputPort> Open(const std::string&, Receiver) override { return nullptr; }
};

}  // namespace velkaro
