#include "midi/ChannelMessage.h"

namespace velkaro {

std::optional<ChannelMessage> DecodeShortMessage(uint32_t word) {
    const int status = static_cast<int>(word & 0xFFu);
    const int data1 = static_cast<int>((word >> 8) & 0xFFu);
    const int data2 = static_cast<int>((word >> 16) & 0xFFu);
    if (status < 0x80 || status >= 0xF0) return std::nullopt;
    const auto kind = static_cast<ChannelMessage::Kind>(status & 0xF0);
    const int channel = status & 0x0F;
    const bool oneDataByte =
        kind == ChannelMessage::kProgramChange || kind == ChannelMessage::kChannelPressure;
    if (data1 > 0x7F || (!oneDataByte && data2 > 0x7F)) return std::nullopt;
    if (oneDataByte) return ChannelMessage{kind, channel, data1, 0};
    if (kind == ChannelMessage::kNoteOn && data2 == 0)
        return ChannelMessage{ChannelMessage::kNoteOff, channel, data1, 0};
    return ChannelMessage{kind, channel, data1, data2};
}

size_t ShortMessageBytes(uint32_t word, unsigned char (&bytes)[3]) {
    const auto message = DecodeShortMessage(word);
    if (!message) return 0;
    // The original bytes go out unchanged, so a note-on with velocity 0
    // stays a note-on on the wire.
    bytes[0] = static_cast<unsigned char>(word & 0xFFu);
    bytes[1] = static_cast<unsigned char>((word >> 8) & 0xFFu);
    bytes[2] = static_cast<unsigned char>((word >> 16) & 0xFFu);
    const bool oneDataByte = message->kind == ChannelMessage::kProgramChange ||
                             message->kind == ChannelMessage::kChannelPressure;
    return oneDataByte ? 2 : 3;
}

bool ApplyShortMessage(uint32_t word, SynthControl& synth) {
    const auto m = DecodeShortMessage(word);
    if (!m) return false;
    switch (m->kind) {
        case ChannelMessage::kNoteOff: synth.noteOff(m->channel, m->data1); break;
        case ChannelMessage::kNoteOn: synth.noteOn(m->channel, m->data1, m->data2); break;
        case ChannelMessage::kKeyPressure: synth.keyPressure(m->channel, m->data1, m->data2); break;
        case ChannelMessage::kControlChange: synth.controlChange(m->channel, m->data1, m->data2); break;
        case ChannelMessage::kProgramChange: synth.programChange(m->channel, m->data1); break;
        case ChannelMessage::kChannelPressure: synth.channelPressure(m->channel, m->data1); break;
        case ChannelMessage::kPitchBend: synth.pitchBend(m->channel, m->data1 | (m->data2 << 7)); break;
    }
    return true;
}

}  // namespace velkaro
