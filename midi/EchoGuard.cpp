#include "midi/EchoGuard.h"

#include <optional>

#include "midi/ChannelMessage.h"

namespace velkaro {

bool EchoGuard::Normalize(uint32_t word, Message& message) {
    const std::optional<ChannelMessage> m = DecodeShortMessage(word);
    if (!m) return false;
    const bool release = m->kind == ChannelMessage::kNoteOff;
    message.status = static_cast<uint8_t>((release ? ChannelMessage::kNoteOn : m->kind) | m->channel);
    message.data1 = static_cast<uint8_t>(m->data1);
    message.data2 = static_cast<uint8_t>(release ? 0 : m->data2);
    return true;
}

void EchoGuard::PopFront() {
    front_ = (front_ + 1) % kCapacity;
    --count_;
    // Those dropped from amid the line go as they reach its front.
    while (count_ > 0 && waiting_[front_].dropped) {
        front_ = (front_ + 1) % kCapacity;
        --count_;
    }
}

bool EchoGuard::SameKey(const Message& a, const Message& b) {
    if (a.status != b.status) return false;
    const int kind = a.status & 0xF0;
    return kind == ChannelMessage::kProgramChange || kind == ChannelMessage::kChannelPressure ||
           kind == ChannelMessage::kPitchBend || a.data1 == b.data1;
}

void EchoGuard::Sent(uint32_t word, int64_t ns) {
    Message message;
    if (!Normalize(word, message)) return;
    if (count_ == kCapacity) PopFront();
    waiting_[(front_ + count_) % kCapacity] = {message, ns, false};
    ++count_;
}

EchoGuard::Verdict EchoGuard::Arrived(const uint8_t* bytes, size_t size, int64_t ns) {
    uint32_t word = 0;
    for (size_t i = 0; i < size && i < 3; ++i) word |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    Message message;
    const bool channelMessage = Normalize(word, message);
    while (count_ > 0 && waiting_[front_].ns < ns - kWindowNs) PopFront();
    if (channelMessage && count_ > 0 && waiting_[front_].ns <= ns && waiting_[front_].message == message) {
        PopFront();
        return ++echoesInARow_ >= kEchoesForLoop ? Verdict::Loop : Verdict::Echo;
    }
    // It plays: what was sent before it arrived, or about the same key, is
    // no longer waited for.
    while (count_ > 0 && waiting_[front_].ns < ns) PopFront();
    if (channelMessage) {
        for (size_t i = 0; i < count_; ++i) {
            Waiting& w = waiting_[(front_ + i) % kCapacity];
            if (SameKey(w.message, message)) w.dropped = true;
        }
        if (count_ > 0 && waiting_[front_].dropped) PopFront();  // and those dropped behind it
    }
    echoesInARow_ = 0;
    return Verdict::Play;
}

void EchoGuard::Reset() {
    front_ = count_ = 0;
    echoesInARow_ = 0;
}

}  // namespace velkaro
