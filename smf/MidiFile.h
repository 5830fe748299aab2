#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "notes/Ticks.h"

// Standard MIDI File builder: one track (format 0) assembled in memory.
// Plain C++; writing the bytes to disk is done by smf/MidiExport.

namespace velkaro::smf {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kNoteVelocity = 127;  // note-ons and note-offs alike
// The largest delta time a file may hold (four bytes of seven bits).
inline constexpr uint32_t kMaxVarLen = 0x0FFFFFFF;
// Enough cells for any 32-bit value; deltas in a file use at most four.
inline constexpr int kVarLenCells = 5;

// The variable-length quantity of a value: groups of 7 bits, most significant
// first, bit 7 set on every byte but the last. Cell i gets byte i; returns the
// number of bytes (1 to 5; up to 4 for values up to kMaxVarLen).
int EncodeVarLen(uint32_t value, std::array<uint8_t, kVarLenCells>& cells);

// Appends the low `count` bytes of value, most significant first, as the
// file's fixed-size numbers are written.
void AppendBigEndian(Bytes& buffer, uint32_t value, int count);

// The event writers append one event, delta time first, to a buffer.
//
// A delta above kMaxVarLen does not fit in one event: the time beyond it is
// carried by empty text events (FF 01 00), each kMaxVarLen ticks after the
// previous one, before the event itself.
void WriteDelta(Bytes& buffer, uint64_t delta);
// Note-on (status 90) or note-off (status 80) on channel 0. key and velocity
// must be MIDI data bytes (0..127).
void WriteNoteEvent(Bytes& buffer, uint64_t delta, uint8_t key, bool noteOn, uint8_t velocity);
// Tempo meta event: 60000000 / tempoBpm microseconds a quarter note. Tempos
// below 4 (which no 24-bit tempo holds) are written as 4.
void WriteTempo(Bytes& buffer, int32_t tempoBpm);
// Text meta event (type 02, the copyright notice) with the text's bytes.
void WriteSignatureText(Bytes& buffer, std::string_view text);
// Program change on channel 0; program must be 0..127.
void WriteProgramChange(Bytes& buffer, uint8_t program);
// End of track meta event after delta ticks.
void WriteEndOfTrack(Bytes& buffer, uint64_t delta = 0);

// Builds one file: BeginMidiFile, then AddNote/AddRest in playing order, then
// FinishMidiFile. Every file depends only on the calls since its
// BeginMidiFile.
class MidiFileBuilder {
public:
    // Starts a new file: empties the track, sets the division and writes
    // tempo, signature text and program change. division must be 1..32767
    // (metrical time); program 0..127 (others give 0).
    void BeginMidiFile(int32_t division, int32_t tempoBpm, std::string_view signature,
                       int32_t program);
    // A note of key for durationMs, starting delta ticks (plus any rests
    // before it) after the previous event. A key outside 0..127 is no MIDI
    // note and is laid out as silence of the same length.
    void AddNote(uint64_t delta, int32_t key, int32_t durationMs);
    // Silence: its ticks go into the delta of the next note-on, or of the
    // end of track when no note follows.
    void AddRest(int32_t durationMs);
    // Ends the track (once) and gives the whole file: header chunk, track
    // chunk header, track data.
    Bytes FinishMidiFile();

    const Bytes& TrackData() const { return track_; }
    int32_t Division() const { return division_; }

private:
    Bytes track_;
    int32_t division_ = kDefaultDivision;
    uint64_t pendingTicks_ = 0;  // rests not yet written
    bool finished_ = false;
};

}  // namespace velkaro::smf
