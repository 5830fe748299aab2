#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velkaro::testing {

// What a one-track Standard MIDI File holds, read back by a strict reader.
struct SmfNote {
    int key;
    uint64_t on, off;  // absolute ticks
    bool operator==(const SmfNote&) const = default;
};
struct SmfContent {
    int division = 0;
    uint32_t tempo = 0;  // microseconds a quarter note
    int program = -1;
    std::string text;
    std::vector<SmfNote> notes;  // in the order of their note-ons
    uint64_t endTick = 0;        // the end of track's time
};

// Reads a format 0 file and checks its structure: header chunk of length 6
// with one track and metrical division; the track chunk's length equal to the
// bytes that follow; deltas of at most four bytes; a status byte on every
// event; every channel data byte below 128; meta lengths inside the track;
// every note-on closed by a note-off of its key; the end of track exactly
// once, as the last event. Gives "" and fills content, or the first fault.
std::string CheckSmf(const std::vector<uint8_t>& file, SmfContent& content);

}  // namespace velkaro::testing
