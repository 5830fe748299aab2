#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "notes/TextFiles.h"

// Reading a Standard MIDI File into note-list entries: the melody of one
// track and channel, made monophonic, timed in beats of the file's first
// tempo so that the file-tempo slider set to that tempo plays it as the file
// does. Plain C++ apart from reading the file.
//
// The rule:
// - Formats 0 and 1, any number of tracks, a division in ticks per quarter
//   note. Running status is kept across meta and SysEx events (as lenient
//   readers do); every meta and SysEx event is skipped by its length.
// - The melody is the notes of the first track that holds a note outside the
//   drum channel (channel 10), on the channel of that track's first such
//   note; only when no track has such a note, the first track with a note on
//   the drum channel. A note is a note-on with a velocity above 0; a note-off
//   or a note-on of velocity 0 of its key ends it.
// - Monophonic: a note that starts while another sounds cuts the earlier one
//   there (the last note wins; a note cut before any tick passed leaves no
//   entry), and a note that ends while a later one sounds is not heard again.
//   A note still sounding at the end of its track ends there.
// - Every stretch of silence of the track, from its start to its end of
//   track, becomes a rest (-1); notes and rests follow each other without
//   gaps.
// - Tempo: the tempo events of every track form one map; each applies from
//   its tick on (of several at one tick, the last in track order), 500000
//   microseconds a quarter note before the first. The first tempo is that of
//   the earliest tempo event (500000 without one). An entry's duration is its
//   ticks, each weighted by the tempo where it lies divided by the first
//   tempo, times 500 / division, summed over the stretches it spans and
//   rounded down once, exactly (the tempo values as the file has them).
//   With a single tempo this is ticks * 500 / division: the files the export
//   writes (division 20) come back with every duration a multiple of 25 ms.
// - The program: the earliest program change on the melody's channel, in any
//   track.

namespace velkaro {

// The same bounds as the text load: a file of at most 32 MB, a melody of at
// most 1,048,576 entries.
inline constexpr size_t kMaxMidiFileBytes = kMaxNoteFileBytes;
inline constexpr size_t kMaxMidiEntries = kMaxNoteLines;
// Microseconds a quarter note where no tempo event says otherwise.
inline constexpr uint32_t kDefaultMidiTempo = 500000;

// What makes a file unreadable.
enum class MidiRefusal {
    TooLarge,        // value: the limit in bytes
    NotMidi,         // no "MThd" at the start
    ShortHeader,     // value: the header chunk's length (below 6)
    ChunkPastEnd,    // a chunk's length runs past the file; value: that length
    Format2,         // independent sequences
    UnknownFormat,   // value: the format
    SmpteDivision,   // time in SMPTE frames; value: the division word
    ZeroDivision,    // zero ticks a quarter note
    MissingTracks,   // the file ends before the tracks its header counts; value: that count
    LongNumber,      // a delta or length of more than four bytes
    NoStatus,        // a data byte where no status is running
    BadDataByte,     // value: the byte (128 or more) where a data byte belongs
    BadStatus,       // value: a status byte that has no place in a file (F1..F6, F8..FE)
    CutShort,        // an event runs past the end of its track chunk
    BadTempo,        // a tempo event not of three bytes, or of zero microseconds
    EntryTooLong,    // a note or rest longer than an entry holds (2147483647 ms)
    TooManyEntries,  // value: the limit
};

// A file that is refused. track: the track (1 for the first MTrk chunk), 0
// for the header or the file as a whole; offset: the byte of the file where
// the fault lies. what() is a plain description for logs and test output;
// the user's words are the application's business.
class MidiFileRefused : public std::runtime_error {
public:
    MidiFileRefused(std::string file, MidiRefusal why, int track = 0, size_t offset = 0,
                    uint64_t value = 0);

    const std::string& file() const { return file_; }
    MidiRefusal why() const { return why_; }
    int track() const { return track_; }
    size_t offset() const { return offset_; }
    uint64_t value() const { return value_; }

private:
    std::string file_;
    MidiRefusal why_;
    int track_;
    size_t offset_;
    uint64_t value_;
};

struct TempoChange {
    uint64_t tick;
    uint32_t usPerBeat;
    bool operator==(const TempoChange&) const = default;
};

struct MidiMelody {
    // The entries, "note(ms)" and "-1(ms)", as the program writes them.
    std::vector<std::string> entries;
    // Microseconds a quarter note of the earliest tempo event.
    uint32_t firstTempo = kDefaultMidiTempo;
    // The program (0..127) of the melody's channel, if the file sets one.
    std::optional<int32_t> program;
    // Where the melody came from: the track (0 for the first MTrk chunk) and
    // channel (0..15), -1 when the file holds no note; the tick where its
    // track ends; the file's division.
    int track = -1;
    int channel = -1;
    uint64_t endTick = 0;
    int32_t division = 0;
    // The tempo map: one change a tick, in tick order.
    std::vector<TempoChange> tempoMap;
};

// The file-tempo slider's position for a tempo: beats per minute, rounded,
// limited to 10..500.
int32_t SliderTempo(uint32_t usPerBeat);

// Reads the bytes of a file named fileName (named in refusals only). Throws
// MidiFileRefused and nothing else; never reads outside bytes.
MidiMelody ReadMidiMelody(std::span<const uint8_t> bytes, const std::string& fileName);

// Reads a file. Throws CommandError CannotOpen when it cannot be opened,
// ReadFailed when reading fails, and MidiFileRefused as above (a file above
// kMaxMidiFileBytes is refused before it is read).
MidiMelody LoadMidiMelody(const QString& fileName);

}  // namespace velkaro
