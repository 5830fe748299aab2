// The MIDI file reader, fed with any bytes, and with well-formed files made
// here from the input. For any bytes:
// - it gives a melody or throws MidiFileRefused, nothing else, and never
//   reads outside the bytes (the sanitizers watch every access);
// - a refused file leaves the list as it was: the list takes the entries
//   only when the whole file was read;
// - an accepted file gives entries in the form the program writes, which
//   the parse rule reads back (notes 0..127 or rests, durations of 0 or
//   more), no two rests in a row, at most kMaxMidiEntries; a slider tempo
//   in 10..500 and a program in 0..127;
// - its durations add up to the melody's length, the ticks from its track's
//   start to its end weighted by the tempo map: each entry is rounded down
//   once, so the sum falls short by less than 1 ms an entry;
// - reading it again gives the same.
// For a file made here (format 0 or 1, a conductor track of tempo changes,
// a melody of notes and rests on one channel, with running status, meta and
// SysEx events, notes of other channels and of the drums between them): the
// entries are its notes and rests, each length computed here from the tempo
// map.
#include <cstdint>
#include <string>
#include <vector>

#include "core/CommandError.h"
#include "fuzz/FuzzSupport.h"
#include "notes/NoteEntry.h"
#include "smf/MidiImport.h"

namespace {

using namespace velkaro;
using Wide = unsigned __int128;

// Ticks weighted by microseconds a beat from tick 0 to `to`.
Wide Weighted(const std::vector<TempoChange>& map, uint64_t to) {
    Wide sum = 0;
    uint64_t at = 0;
    uint32_t us = kDefaultMidiTempo;
    for (const TempoChange& c : map) {
        if (c.tick >= to) break;
        sum += Wide{c.tick - at} * us;
        at = c.tick;
        us = c.usPerBeat;
    }
    return sum + Wide{to - at} * us;
}

void CheckAccepted(const MidiMelody& m, std::span<const uint8_t> bytes) {
    FUZZ_CHECK(m.entries.size() <= kMaxMidiEntries);
    FUZZ_CHECK(SliderTempo(m.firstTempo) >= 10 && SliderTempo(m.firstTempo) <= 500);
    FUZZ_CHECK(!m.program || (*m.program >= 0 && *m.program <= 127));
    FUZZ_CHECK(m.division > 0 && m.division < 0x8000);
    FUZZ_CHECK(m.tempoMap.empty() ? m.firstTempo == kDefaultMidiTempo
                                  : m.firstTempo == m.tempoMap.front().usPerBeat);
    for (size_t i = 1; i < m.tempoMap.size(); ++i) FUZZ_CHECK(m.tempoMap[i - 1].tick < m.tempoMap[i].tick);
    if (m.track < 0) {
        FUZZ_CHECK(m.entries.empty() && m.channel == -1 && !m.program);
        return;
    }
    FUZZ_CHECK(m.channel >= 0 && m.channel <= 15);
    FUZZ_CHECK(!m.entries.empty());  // the track was chosen for a note

    Wide sum = 0;
    bool lastRest = false;
    for (const std::string& e : m.entries) {
        ParsedEntry p{};
        try {
            p = ParseNoteEntry(e);
        } catch (const CommandError&) {
            FUZZ_CHECK(false);
        }
        FUZZ_CHECK(MakeNoteEntry(p.note, p.duration) == e);
        FUZZ_CHECK(p.note == -1 || (p.note >= 0 && p.note <= 127));
        FUZZ_CHECK(p.duration >= 0);
        FUZZ_CHECK(!(lastRest && p.note == -1));
        lastRest = p.note == -1;
        sum += static_cast<Wide>(p.duration);
    }
    // length = weighted * 500 / (first tempo * division), not rounded.
    const Wide unit = Wide{m.firstTempo} * static_cast<uint32_t>(m.division);
    const Wide length = Weighted(m.tempoMap, m.endTick) * 500;
    FUZZ_CHECK(sum * unit <= length);
    FUZZ_CHECK(length < (sum + m.entries.size()) * unit);

    const MidiMelody again = ReadMidiMelody(bytes, "again");
    FUZZ_CHECK(again.entries == m.entries && again.firstTempo == m.firstTempo &&
               again.program == m.program && again.tempoMap == m.tempoMap);
}

// Reads as the window does: the list takes the melody only when read whole.
void ReadAny(std::span<const uint8_t> bytes) {
    std::vector<std::string> list = {"60(250)", "-1(125)"};
    const std::vector<std::string> before = list;
    try {
        MidiMelody m = ReadMidiMelody(bytes, "fuzz.mid");
        CheckAccepted(m, bytes);
        list = std::move(m.entries);
    } catch (const MidiFileRefused& r) {
        FUZZ_CHECK(r.file() == "fuzz.mid");
        FUZZ_CHECK(r.offset() <= bytes.size());
        FUZZ_CHECK(list == before);
    } catch (...) {
        FUZZ_CHECK(false);  // anything but a refusal escapes
    }
}

// --- Well-formed files made from the input ----------------------------------

void VarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t cells[4];
    int n = 0;
    do {
        cells[n++] = v & 0x7F;
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(cells[n] | (n ? 0x80 : 0)));
}
void Be(std::vector<uint8_t>& out, uint32_t v, int count) {
    while (count-- > 0) out.push_back(static_cast<uint8_t>(v >> (8 * count)));
}
void Chunk(std::vector<uint8_t>& file, const std::vector<uint8_t>& track) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    Be(file, static_cast<uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
}

void ReadMade(fuzz::Input& in) {
    const bool format1 = in.Take<uint8_t>() & 1;
    const uint32_t division = 1 + in.Take<uint16_t>() % 0x7FFF;
    // The melody's channel and the next, neither of them the drums'.
    const uint8_t channel = in.Take<uint8_t>() % 8;

    // The tempo map: a few changes at rising ticks.
    std::vector<TempoChange> map;
    std::vector<uint8_t> conductor;
    {
        uint64_t at = 0;
        const int changes = in.Take<uint8_t>() % 5;
        for (int i = 0; i < changes; ++i) {
            // The first change at tick 0 or later, the others after it.
            const uint32_t delta = in.Take<uint16_t>() + (i == 0 ? 0u : 1u);
            const uint32_t us = 1 + in.Take<uint32_t>() % 0xFFFFFF;
            at += delta;
            map.push_back({at, us});
            VarLen(conductor, delta);
            conductor.insert(conductor.end(), {0xFF, 0x51, 0x03});
            Be(conductor, us, 3);
        }
    }
    // The melody: notes and rests one after another; other events between.
    std::vector<uint8_t> melody;
    struct Span {
        int note;
        uint64_t from, to;
    };
    std::vector<Span> spans;
    uint64_t now = 0, last = 0;  // ticks: the melody's, and of the last event written
    uint8_t running = 0;
    const auto event = [&](uint64_t at, std::initializer_list<uint8_t> bytes) {
        VarLen(melody, static_cast<uint32_t>(at - last));
        last = at;
        auto b = bytes.begin();
        // A channel message repeats no status that is running.
        if (*b < 0xF0 && *b == running) ++b;
        if (bytes.begin()[0] < 0xF0) running = bytes.begin()[0];
        melody.insert(melody.end(), b, bytes.end());
    };
    const uint8_t on = 0x90 | channel, off = 0x80 | channel;
    bool lastRest = false, anyNote = false;
    while (in.left() >= 4 && spans.size() < 64) {
        const uint8_t op = in.Take<uint8_t>();
        const uint8_t key = in.Take<uint8_t>() & 0x7F;
        const uint16_t ticks = in.Take<uint16_t>();
        switch (op % 6) {
            case 0:  // a rest (never two in a row: they would be one)
                if (lastRest || ticks == 0) break;
                spans.push_back({-1, now, now + ticks});
                now += ticks;
                lastRest = true;
                break;
            case 1:  // a meta event and a SysEx
                event(now, {0xFF, 0x01, 0x02, 'h', 'i'});
                event(now, {0xF0, 0x02, 0x7E, 0xF7});
                break;
            case 2:  // a note of another channel (after the melody's first)
                if (!anyNote) break;
                event(now, {static_cast<uint8_t>(0x90 | (channel + 1)), key, 0x40});
                event(now, {static_cast<uint8_t>(0x80 | (channel + 1)), key, 0x40});
                break;
            default: {  // a note, ended by a note-off or a velocity of 0
                event(now, {on, key, static_cast<uint8_t>(1 + key % 127)});
                if (op & 0x10)
                    event(now + ticks, {on, key, 0});
                else
                    event(now + ticks, {off, key, 0x40});
                spans.push_back({key, now, now + ticks});
                now += ticks;
                lastRest = false;
                anyNote = true;
            }
        }
    }
    if (!anyNote) return;
    event(now, {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format1)};
    if (format1) {
        Be(file, 3, 2);
        Be(file, division, 2);
        conductor.insert(conductor.end(), {0x00, 0xFF, 0x2F, 0x00});
        Chunk(file, conductor);
        Chunk(file, melody);
        Chunk(file, {0x00, 0x99, 0x24, 0x40, 0x00, 0xFF, 0x2F, 0x00});  // drums after: not heard
    } else {
        Be(file, 1, 2);
        Be(file, division, 2);
        if (!map.empty()) {
            // One track: the first tempo alone, at its start.
            map.resize(1);
            map[0].tick = 0;
            std::vector<uint8_t> withTempo = {0x00, 0xFF, 0x51, 0x03};
            Be(withTempo, map[0].usPerBeat, 3);
            withTempo.insert(withTempo.end(), melody.begin(), melody.end());
            melody.swap(withTempo);
        }
        Chunk(file, melody);
    }

    const uint32_t first = map.empty() ? kDefaultMidiTempo : map.front().usPerBeat;
    std::vector<std::string> expected;
    bool tooLong = false;
    for (const Span& s : spans) {
        const Wide ms = (Weighted(map, s.to) - Weighted(map, s.from)) * 500 / (Wide{first} * division);
        tooLong = tooLong || ms > 0x7FFFFFFF;
        if (!tooLong) expected.push_back(MakeNoteEntry(s.note, static_cast<int64_t>(ms)));
    }
    MidiMelody m;
    try {
        m = ReadMidiMelody(file, "made.mid");
    } catch (const MidiFileRefused& r) {
        if (!tooLong) std::fprintf(stderr, "refused: %s\n", r.what());
        FUZZ_CHECK(tooLong && r.why() == MidiRefusal::EntryTooLong);
        return;
    }
    FUZZ_CHECK(!tooLong);
    FUZZ_CHECK(m.entries == expected);
    FUZZ_CHECK(m.firstTempo == first);
    FUZZ_CHECK(m.tempoMap == map);
    FUZZ_CHECK(m.channel == channel);
    FUZZ_CHECK(m.track == (format1 ? 1 : 0));
    CheckAccepted(m, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    ReadAny(bytes);
    // Inputs that begin with "MThd" are files; others also make one.
    if (size >= 4 && std::string_view(reinterpret_cast<const char*>(data), 4) == "MThd") return 0;
    fuzz::Input in(data, size);
    ReadMade(in);
    return 0;
}
