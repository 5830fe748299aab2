// The Standard MIDI File builder, fed with any list. Every file it gives is
// well formed (read back by a strict reader: chunk lengths that add up,
// deltas of at most four bytes, a status byte on every event, every channel
// data byte below 128, every note-on closed, the end of track exactly once
// and last), and holds what it was given: the tempo, the text, the program,
// every MIDI note at its place with its length, and a total time equal to
// the sum of all the durations' ticks.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CommandError.h"
#include "fuzz/FuzzSupport.h"
#include "notes/NoteEntry.h"
#include "smf/MidiExport.h"
#include "smf/MidiFile.h"
#include "tests/files/SmfCheck.h"

namespace {

using namespace velkaro;
using testing::CheckSmf;
using testing::SmfContent;
using testing::SmfNote;

uint32_t ExpectedTempo(int32_t bpm) { return 60000000u / static_cast<uint32_t>(std::max(bpm, 4)); }

void CheckFile(const smf::Bytes& file, int division, int32_t bpm, std::string_view text,
               int program, const std::vector<SmfNote>& notes, uint64_t endTick) {
    SmfContent c;
    const std::string fault = CheckSmf(file, c);
    if (!fault.empty()) std::fprintf(stderr, "malformed file: %s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
    FUZZ_CHECK(c.division == division);
    FUZZ_CHECK(c.tempo == ExpectedTempo(bpm));
    FUZZ_CHECK(c.text == text);
    FUZZ_CHECK(c.program == program);
    FUZZ_CHECK(c.notes == notes);
    FUZZ_CHECK(c.endTick == endTick);
}

// The export: entries as text lines, parsed as the command parses them.
void Export(fuzz::Input& in) {
    const auto bpm = in.Take<int32_t>();
    const auto instrument = in.Take<int32_t>();
    std::vector<std::string> entries;
    while (!in.empty()) entries.emplace_back(in.TakeUntil('\n'));

    std::vector<ParsedEntry> parsed;
    bool bad = false;
    for (const std::string& e : entries) {
        try {
            parsed.push_back(ParseNoteEntry(e));
        } catch (const CommandError&) {
            bad = true;
        }
    }
    smf::Bytes file;
    try {
        file = BuildMidiExport(entries, bpm, instrument);
    } catch (const CommandError&) {
        FUZZ_CHECK(bad);
        return;
    }
    FUZZ_CHECK(!bad);
    std::vector<SmfNote> notes;
    uint64_t now = 0;
    for (const ParsedEntry& e : parsed) {
        const uint64_t ticks = smf::MsToTicks(e.duration, kExportDivision);
        if (e.note >= 0 && e.note <= 127) notes.push_back({e.note, now, now + ticks});
        now += ticks;
    }
    CheckFile(file, kExportDivision, bpm, kSignatureText, ExportProgram(instrument), notes, now);
}

// The builder itself, with any division, deltas, keys and durations.
void Build(fuzz::Input& in) {
    const int division = 1 + in.Take<uint16_t>() % 32767;
    const auto bpm = in.Take<int32_t>();
    const auto program = in.Take<int32_t>();
    const std::string text(in.TakeUntil(0).substr(0, 127));

    smf::MidiFileBuilder builder;
    // An abandoned file first: the next one must not depend on it.
    builder.BeginMidiFile(96, 60, "abandoned", 5);
    builder.AddNote(1000, 60, 5000);
    builder.BeginMidiFile(division, bpm, text, program);

    std::vector<SmfNote> notes;
    uint64_t now = 0;
    while (in.left() >= 9) {
        const auto op = in.Take<uint8_t>();
        const auto key = static_cast<int32_t>(in.Take<uint8_t>()) - 64 + ((op & 2) ? 0 : 64);
        const auto duration = in.Take<int32_t>();
        // Deltas from none to beyond what one event can hold.
        const auto delta = static_cast<uint64_t>(in.Take<uint16_t>()) << ((op >> 2) % 18);
        const uint64_t ticks = smf::MsToTicks(duration, division);
        if (op & 1) {
            builder.AddRest(duration);
        } else {
            builder.AddNote(delta, key, duration);
            now += delta;
            if (key >= 0 && key <= 127) notes.push_back({key, now, now + ticks});
        }
        now += ticks;
    }
    const smf::Bytes file = builder.FinishMidiFile();
    CheckFile(file, division, bpm, text, program >= 0 && program <= 127 ? program : 0, notes, now);
    FUZZ_CHECK(builder.FinishMidiFile() == file);  // finishing again adds nothing
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    if (in.Take<uint8_t>() & 1)
        Build(in);
    else
        Export(in);
    return 0;
}
