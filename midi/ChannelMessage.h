#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velkaro {

// One channel-voice message taken apart from a short-message word
// (bits 0-7 status, 8-15 data1, 16-23 data2).
struct ChannelMessage {
    enum Kind : uint8_t {
        kNoteOff = 0x80,
        kNoteOn = 0x90,  // velocity > 0 only: a note-on with velocity 0 decodes as kNoteOff
        kKeyPressure = 0xA0,
        kControlChange = 0xB0,
        kProgramChange = 0xC0,
        kChannelPressure = 0xD0,
        kPitchBend = 0xE0,
    };
    Kind kind;
    int channel;  // 0..15
    int data1;    // note, controller, program, pressure or bend LSB
    int data2;    // velocity, value or bend MSB; 0 for one-data-byte messages
};

// Decodes a word. Nothing for running-status words (status below 0x80),
// system messages (0xF0..0xFF) and data bytes with the top bit set.
std::optional<ChannelMessage> DecodeShortMessage(uint32_t word);

// The wire bytes of a decoded word: 3 bytes, or 2 for program change and
// channel pressure. Returns the count, 0 when the word is not sent.
size_t ShortMessageBytes(uint32_t word, unsigned char (&bytes)[3]);

// What a synthesizer does with channel messages.
class SynthControl {
public:
    virtual ~SynthControl() = default;
    virtual void noteOn(int channel, int key, int velocity) = 0;
    virtual void noteOff(int channel, int key) = 0;
    virtual void keyPressure(int channel, int key, int value) = 0;
    virtual void controlChange(int channel, int controller, int value) = 0;
    virtual void programChange(int channel, int program) = 0;
    virtual void channelPressure(int channel, int value) = 0;
    virtual void pitchBend(int channel, int value) = 0;  // 0..16383, 8192 = centre
};

// Plays one word on a synthesizer; false when the word was ignored.
bool ApplyShortMessage(uint32_t word, SynthControl& synth);

}  // namespace velkaro
