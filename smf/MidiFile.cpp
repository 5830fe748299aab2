#include "smf/MidiFile.h"

#include <algorithm>

namespace velkaro::smf {

namespace {

void AppendVarLen(Bytes& buffer, uint32_t value) {
    std::array<uint8_t, kVarLenCells> cells{};
    const int n = EncodeVarLen(value, cells);
    buffer.insert(buffer.end(), cells.begin(), cells.begin() + n);
}

}  // namespace

void AppendBigEndian(Bytes& buffer, uint32_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        buffer.push_back(static_cast<uint8_t>(value >> shift));
}

int EncodeVarLen(uint32_t value, std::array<uint8_t, kVarLenCells>& cells) {
    // Groups of 7 bits, least significant first, then emitted in reverse.
    uint8_t groups[kVarLenCells];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        const uint8_t g = groups[n - 1 - i];
        cells[i] = static_cast<uint8_t>(i == n - 1 ? g : (g | 0x80));
    }
    return n;
}

void WriteDelta(Bytes& buffer, uint64_t delta) {
    while (delta > kMaxVarLen) {
        AppendVarLen(buffer, kMaxVarLen);
        buffer.insert(buffer.end(), {0xFF, 0x01, 0x00});
        delta -= kMaxVarLen;
    }
    AppendVarLen(buffer, static_cast<uint32_t>(delta));
}

void WriteNoteEvent(Bytes& buffer, uint64_t delta, uint8_t key, bool noteOn, uint8_t velocity) {
    WriteDelta(buffer, delta);
    buffer.push_back(noteOn ? 0x90 : 0x80);
    buffer.push_back(key);
    buffer.push_back(velocity);
}

void WriteTempo(Bytes& buffer, int32_t tempoBpm) {
    const uint32_t t = 60000000u / static_cast<uint32_t>(std::max(tempoBpm, 4));
    buffer.insert(buffer.end(), {0x00, 0xFF, 0x51, 0x03, static_cast<uint8_t>(t >> 16),
                                 static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t)});
}

void WriteSignatureText(Bytes& buffer, std::string_view text) {
    buffer.insert(buffer.end(), {0x00, 0xFF, 0x02});
    AppendVarLen(buffer, static_cast<uint32_t>(std::min<size_t>(text.size(), kMaxVarLen)));
    buffer.insert(buffer.end(), text.begin(), text.begin() + std::min<size_t>(text.size(), kMaxVarLen));
}

void WriteProgramChange(Bytes& buffer, uint8_t program) {
    buffer.insert(buffer.end(), {0x00, 0xC0, program});
}

void WriteEndOfTrack(Bytes& buffer, uint64_t delta) {
    WriteDelta(buffer, delta);
    buffer.insert(buffer.end(), {0xFF, 0x2F, 0x00});
}

void MidiFileBuilder::BeginMidiFile(int32_t division, int32_t tempoBpm, std::string_view signature,
                                    int32_t program) {
    track_.clear();
    division_ = division;
    pendingTicks_ = 0;
    finished_ = false;
    WriteTempo(track_, tempoBpm);
    WriteSignatureText(track_, signature);
    WriteProgramChange(track_, program >= 0 && program <= 127 ? static_cast<uint8_t>(program) : 0);
}

void MidiFileBuilder::AddNote(uint64_t delta, int32_t key, int32_t durationMs) {
    if (key < 0 || key > 127) {
        pendingTicks_ += delta;
        AddRest(durationMs);
        return;
    }
    WriteNoteEvent(track_, pendingTicks_ + delta, static_cast<uint8_t>(key), true, kNoteVelocity);
    pendingTicks_ = 0;
    WriteNoteEvent(track_, MsToTicks(durationMs, division_), static_cast<uint8_t>(key), false,
                   kNoteVelocity);
}

void MidiFileBuilder::AddRest(int32_t durationMs) { pendingTicks_ += MsToTicks(durationMs, division_); }

Bytes MidiFileBuilder::FinishMidiFile() {
    if (!finished_) {
        WriteEndOfTrack(track_, pendingTicks_);
        pendingTicks_ = 0;
        finished_ = true;
    }
    Bytes file;
    file.reserve(14 + 8 + track_.size());
    // The header chunk: format 0, one track, the division.
    file.insert(file.end(), {'M', 'T', 'h', 'd'});
    AppendBigEndian(file, 6, 4);
    AppendBigEndian(file, 0, 2);
    AppendBigEndian(file, 1, 2);
    AppendBigEndian(file, static_cast<uint32_t>(division_), 2);
    // The track chunk.
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    AppendBigEndian(file, static_cast<uint32_t>(track_.size()), 4);
    file.insert(file.end(), track_.begin(), track_.end());
    return file;
}

}  // namespace velkaro::smf
