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
};

}  // namespace velkaro
