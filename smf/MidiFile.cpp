#include "smf/MidiFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velkaro::smf {

namespace {

constexpr uint32_t BigEndian32(uint32_t v) {
    return std::endian::native == std::endian::little ? SwapBytes32(v) : v;
}
constexpr uint16_t BigEndian16(uint16_t v) {
    return std::endian::native == std::endian::little ? SwapBytes16(v) : v;
}

// The header chunk and the track chunk header as they lie in the file.
#pragma pack(push, 1)
struct HeaderChunk {
    char type[4];
    uint32_t length;
    uint16_t format;
    uint16_t tracks;
    uint16_t division;
};
struct TrackChunkHeader {
    char type[4];
    uint32_t length;
};
#pragma pack(pop)
static_assert(sizeof(HeaderChunk) == 14);
static_assert(sizeof(TrackChunkHeader) == 8);

template <typename T>
void AppendRecord(Bytes& out, const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), p, p + sizeof(T));
}

void AppendVarLen(Bytes& buffer, uint32_t value) {
    std::array<uint8_t, kVarLenCells> cells{};
    const int n = EncodeVarLen(value, cells);
    buffer.insert(buffer.end(), cells.begin(), cells.begin() + n);
}

}  // namespace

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
    HeaderChunk header;
    std::memcpy(header.type, "MThd", 4);
    header.length = BigEndian32(6);
    header.format = BigEndian16(0);
    header.tracks = BigEndian16(1);
    header.division = BigEndian16(static_cast<uint16_t>(division_));
    TrackChunkHeader trackHeader;
    std::memcpy(trackHeader.type, "MTrk", 4);
    trackHeader.length = BigEndian32(static_cast<uint32_t>(track_.size()));

    Bytes file;
    file.reserve(sizeof header + sizeof trackHeader + track_.size());
    AppendRecord(file, header);
    AppendRecord(file, trackHeader);
    file.insert(file.end(), track_.begin(), track_.end());
    return file;
}

}  // namespace velkaro::smf
