#pragma once
#include <cstddef>
#include <cstdint>

namespace velkaro {

enum : int32_t {
    kNoteOn = 0x90,
    kControlChange = 0xB0,
    kProgramChange = 0xC0,
    kChannelPressure = 0xD0,
    kPitchBend = 0xE0,
};

// The channel nibble of General MIDI's percussion channel (channel 10).
inline constexpr int32_t kPercussionChannel = 9;

// The short-message word: status + data1 * 256 + data2 * 65536, a plain
// 32-bit sum (nothing masked, so out-of-range values carry upwards).
constexpr uint32_t PackShortMessage(int32_t data2, int32_t data1, int32_t status) {
    return static_cast<uint32_t>(status) + static_cast<uint32_t>(data1) * 256u +
           static_cast<uint32_t>(data2) * 65536u;
}

constexpr bool IsDataByte(int32_t v) { return v >= 0 && v <= 127; }

// The length in bytes of a channel message by its status byte: program
// change and channel pressure carry one data byte, the others two; 0 for
// what is no channel message (a data byte, a system message).
constexpr size_t ChannelMessageLength(uint8_t status) {
    if (status < 0x80 || status >= 0xF0) return 0;
    const int32_t kind = status & 0xF0;
    return kind == kProgramChange || kind == kChannelPressure ? 2 : 3;
}

}  // namespace velkaro
