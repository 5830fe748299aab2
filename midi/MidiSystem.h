#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velkaro {

// An open MIDI output. Destroying it closes the device.
class MidiPort {
public:
    virtual ~MidiPort() = default;
    // Sends one short-message word: bits 0-7 status, 8-15 data1, 16-23 data2.
    virtual void sendShort(uint32_t word) = 0;
};

// The platform's set of MIDI outputs. Device ids run 0..deviceCount()-1;
// id -1 is the mapper (the system's default output).
class MidiSystem {
public:
    static constexpr int kMapper = -1;
    virtual ~MidiSystem() = default;
    virtual int deviceCount() = 0;
    // Product name of a device (at most 31 characters), or nothing when the
    // device's capabilities cannot be read.
    virtual std::optional<std::string> productName(int id) = 0;
    // Opens a device; nullptr when it cannot be opened.
    virtual std::unique_ptr<MidiPort> open(int id) = 0;

    // Reads the list of devices anew, as ports come and go; ids and names
    // then follow the new reading.
    virtual void rescan() {}
    // What stays the same for a device from one reading to the next while
    // it exists (its full port name, say); empty when it cannot be told.
    virtual std::string deviceKey(int id) { return productName(id).value_or(std::string()); }
    // Whether the device is the program's own port, the one other programs
    // connect to.
    virtual bool isOwnPort(int /*id*/) { return false; }
    // Whether the list of devices (deviceCount, productName, deviceKey,
    // isOwnPort) answers now; false while a reading still runs, and then
    // asking waits for it. Opening the mapper or device 0 never waits for
    // the list.
    virtual bool devicesAtHand() { return true; }
};

// A machine without MIDI outputs.
class NoMidiOutputs final : public MidiSystem {
public:
    int deviceCount() override { return 0; }
    std::optional<std::string> productName(int) override { return std::nullopt; }
    std::unique_ptr<MidiPort> open(int) override { return nullptr; }
};

}  // namespace velkaro
