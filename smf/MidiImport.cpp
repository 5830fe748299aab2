/*
 * Turns the bytes of a MIDI file into a list of timed note and rest entries by walking the tracks
 * twice with the same reader. ReadMidiMelody checks the header, then has TrackReader report each
 * counted track to one Survey, which gathers tempos, programs and the first notes. From these it
 * picks a track and channel and builds the tempo map. Only then does a second walk over the chosen
 * track feed MelodyBuilder, which needs the finished map to turn ticks into milliseconds. A fault
 * at any stage leaves as a thrown MidiFileRefused, so no partial melody is returned.
 */
#include "smf/MidiImport.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "core/CommandError.h"
#include "core/NoteEntryText.h"

namespace velkaro {

namespace {

// Tick positions weighted by tempo reach about 2^53 ticks times 2^24
// microseconds; their products with 500 need more than 64 bits.
using Wide = unsigned __int128;

constexpr uint8_t kDrumChannel = 9;  // channel 10 as musicians count

// The position is appended only to refusals found at a particular chunk or event, and the track
// only when it is above 0. With no default case, a compiler that checks switches can point out a
// new MidiRefusal that lacks its text; the last return serves values outside the list.
std::string Describe(const std::string& file, MidiRefusal why, int track, size_t offset,
                     uint64_t value) {
    const std::string where =
        (track > 0 ? " in track " + std::to_string(track) : std::string()) + " at byte " +
        std::to_string(offset);
    switch (why) {
        case MidiRefusal::TooLarge:
            return file + ": larger than " + std::to_string(value) + " bytes";
        case MidiRefusal::NotMidi:
            return file + ": not a MIDI file (no MThd)";
        case MidiRefusal::ShortHeader:
            return file + ": header chunk of " + std::to_string(value) + " bytes";
        case MidiRefusal::ChunkPastEnd:
            return file + ": a chunk of " + std::to_string(value) + " bytes runs past the file" + where;
        case MidiRefusal::Format2:
            return file + ": format 2";
        case MidiRefusal::UnknownFormat:
            return file + ": unknown format " + std::to_string(value);
        case MidiRefusal::SmpteDivision:
            return file + ": SMPTE time division";
        case MidiRefusal::ZeroDivision:
            return file + ": division of zero ticks";
        case MidiRefusal::MissingTracks:
            return file + ": fewer than the " + std::to_string(value) + " tracks of its header";
        case MidiRefusal::LongNumber:
            return file + ": a number of more than four bytes" + where;
        case MidiRefusal::NoStatus:
            return file + ": a data byte without a status" + where;
        case MidiRefusal::BadDataByte:
            return file + ": data byte " + std::to_string(value) + where;
        case MidiRefusal::BadStatus:
            return file + ": status byte " + std::to_string(value) + where;
        case MidiRefusal::CutShort:
            return file + ": an event cut short" + where;
        case MidiRefusal::BadTempo:
            return file + ": a bad tempo event" + where;
        case MidiRefusal::EntryTooLong:
            return file + ": a note or rest longer than 2147483647 ms";
        case MidiRefusal::TooManyEntries:
            return file + ": more than " + std::to_string(value) + " entries";
    }
    return file + ": refused";
}

// The caller must have checked that count bytes are there, and count may be at most 4. The bytes
// 01 E0 give 1 * 256 + 224 = 480.
uint32_t BigEndian(const uint8_t* p, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | p[i];
    return v;
}

// What a walk over one track reports.
struct TrackSink {
    virtual ~TrackSink() = default;
    virtual void Channel(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) = 0;
    virtual void Tempo(uint64_t tick, uint32_t usPerBeat) = 0;
};

// Reads the events of one track chunk, bytes [begin, end) of the file, and
// gives the tick of its end (its end-of-track event, or its last event when
// it has none).
class TrackReader {
public:
    TrackReader(std::span<const uint8_t> file, const std::string& name, int track)
        : file_(file), name_(name), track_(track) {}

    // Calls the sink in file order with absolute ticks, which never decrease because deltas are
    // unsigned. The range must lie within the file, as the caller has checked. Leaving at the end
    // of the range or at an end-of-track event are the two normal ways out; all else throws.
    uint64_t Walk(size_t begin, size_t end, TrackSink& sink) {
        pos_ = begin;
        end_ = end;
        uint64_t tick = 0;
        uint8_t running = 0;
        while (pos_ < end_) {
            tick += Number();
            const uint8_t first = Byte();
            uint8_t status = first;
            if (first < 0x80) {
                // Zero can stand for "no status yet" because a real status byte is 128 or more.
                // Only channel messages set running, so a data byte never continues a meta or
                // SysEx event.
                if (running == 0) Refuse(MidiRefusal::NoStatus, pos_ - 1);
                status = running;
                --pos_;  // the byte is the event's first data byte
            }
            if (status == 0xFF) {
                const uint8_t type = Byte();
                // Read before the type is looked at, so that even an end-of-track event must have
                // a length that fits the chunk.
                const size_t length = Length();
                if (type == 0x2F) return tick;
                if (type == 0x51) {
                    // Length has made sure that the three bytes are in the chunk. Zero stands for
                    // both a wrong length and a zero tempo; refusing it here keeps MelodyBuilder
                    // from dividing by zero.
                    const uint32_t us = length == 3 ? BigEndian(file_.data() + pos_, 3) : 0;
                    if (us == 0) Refuse(MidiRefusal::BadTempo, pos_);
                    sink.Tempo(tick, us);
                }
                pos_ += length;
            } else if (status == 0xF0 || status == 0xF7) {
                // The right side of += is evaluated first (since C++17), so pos_ is read after
                // Length has moved it past the number itself.
                pos_ += Length();
            } else if (status >= 0xF0) {
                Refuse(MidiRefusal::BadStatus, pos_ - 1, status);
            } else {
                running = status;
                const uint8_t data1 = Data();
                // Program change (C0) and channel pressure (D0) carry one data byte, and the mask
                // maps both to C0: 0xD5 & 0xE0 is 0xC0, while 0xE5 & 0xE0 is 0xE0. The sink gets 0
                // for the byte that is not there.
                const uint8_t data2 = (status & 0xE0) == 0xC0 ? 0 : Data();
                sink.Channel(tick, status, data1, data2);
            }
        }
        return tick;
    }

private:
    // Being noreturn, it lets Number end without a return after its loop.
    [[noreturn]] void Refuse(MidiRefusal why, size_t offset, uint64_t value = 0) const {
        throw MidiFileRefused(name_, why, track_, offset, value);
    }
    // Stops at the end of the chunk, not of the file, so an event cut short cannot take its bytes
    // from the next chunk.
    uint8_t Byte() {
        if (pos_ >= end_) Refuse(MidiRefusal::CutShort, end_);
        return file_[pos_++];
    }
    uint8_t Data() {
        const uint8_t b = Byte();
        if (b >= 0x80) Refuse(MidiRefusal::BadDataByte, pos_ - 1, b);
        return b;
    }
    // A variable-length quantity of at most four bytes.
    uint32_t Number() {
        // Kept so that a refusal points at the number's first byte, not where reading gave up.
        const size_t start = pos_;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = Byte();
            // Seven bits from each byte, high ones first; a clear top bit marks the last byte. 83
            // 60 gives 3 * 128 + 96 = 480. Four bytes fill 28 bits, so v cannot overflow.
            v = (v << 7) | (b & 0x7F);
            if (b < 0x80) return v;
        }
        Refuse(MidiRefusal::LongNumber, start);
    }
    // The length of a meta or SysEx event, whose bytes must lie in the chunk.
    size_t Length() {
        const size_t length = Number();
        // Byte never moves pos_ past end_, so the subtraction cannot wrap, and no sum with a
        // length from the file is needed.
        if (length > end_ - pos_) Refuse(MidiRefusal::CutShort, pos_);
        return length;
    }

    // The whole file, not just the chunk, so that pos_ can serve as the file offset in refusals.
    std::span<const uint8_t> file_;
    const std::string& name_;
    int track_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

// File offsets of a track's events, without the chunk's 8-byte head; end is one past the last
// byte.
struct TrackChunk {
    size_t begin, end;
};

// First pass: what every track holds that chooses the melody, its program
// and its tempo.
struct Survey final : TrackSink {
    struct TempoEvent {
        uint64_t tick;
        uint32_t us;
    };
    std::vector<TempoEvent> tempos;  // in track order, then file order
    // The earliest program change of each channel.
    std::array<std::optional<std::pair<uint64_t, int32_t>>, 16> programs{};
    // Tempos and programs gather over all tracks, but this and drums describe one track:
    // ReadMidiMelody sets them back before each walk.
    int melodicChannel = -1;  // of this track's first note outside the drums
    bool drums = false;

    void Channel(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) override {
        const uint8_t kind = status & 0xF0, channel = status & 0x0F;
        if (kind == 0x90 && data2 > 0) {
            if (channel == kDrumChannel)
                drums = true;
            else if (melodicChannel < 0)
                melodicChannel = channel;
        } else if (kind == 0xC0) {
            auto& p = programs[channel];
            // Strictly earlier, so of several changes at one tick the first one read stays. Tempos
            // go the other way: there the last wins.
            if (!p || tick < p->first) p = std::pair{tick, static_cast<int32_t>(data1)};
        }
    }
    void Tempo(uint64_t tick, uint32_t us) override { tempos.push_back({tick, us}); }
};

// Second pass over the melody's track: its notes made one line of entries.
class MelodyBuilder final : public TrackSink {
public:
    // Takes the channel, tempo map, first tempo and division from m, so these must be set
    // beforehand. The map is held by reference: m must outlive the builder and its map must not
    // change meanwhile.
    MelodyBuilder(const MidiMelody& m, const std::string& name)
        : name_(name), channel_(static_cast<uint8_t>(m.channel)), map_(m.tempoMap),
          unit_(Wide{m.firstTempo} * static_cast<uint32_t>(m.division)) {
        // The position of every tempo change, so each entry costs a search.
        at_.reserve(map_.size());
        // With 500000 from tick 0 and 250000 from tick 480, at_ becomes 0 and 480 * 500000 =
        // 240000000. Ticks before the first change count at the default tempo, as in Position.
        for (size_t k = 0; k < map_.size(); ++k)
            at_.push_back(k == 0 ? Wide{map_[0].tick} * kDefaultMidiTempo
                                 : at_[k - 1] + Wide{map_[k].tick - map_[k - 1].tick} * map_[k - 1].usPerBeat);
    }

    void Channel(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) override {
        if ((status & 0x0F) != channel_) return;
        const uint8_t kind = status & 0xF0;
        if (kind == 0x90 && data2 > 0) {
            // While a note sounds, covered_ equals start_, so a note cut at its own first tick can
            // be dropped without leaving a gap: the new one starts at the same place.
            if (key_ >= 0) {
                if (tick > start_) Emit(key_, start_, tick);  // the new note cuts it
            } else if (tick > covered_) {
                Emit(-1, covered_, tick);
            }
            key_ = data1;
            start_ = tick;
        } else if ((kind == 0x80 || kind == 0x90) && data1 == key_) {
            // Only the sounding key gets here; the late release of a note already cut does not
            // match key_. A release at the note's own tick still makes an entry, of 0 ms.
            Emit(key_, start_, tick);
            key_ = -1;
        }
    }
    // Nothing to do: map_ already holds the tempos of every track, not just of this one.
    void Tempo(uint64_t, uint32_t) override {}

    // To be called once, after the walk, with the tick where the track ends: it closes the last
    // note or rest and moves the entries out.
    std::vector<std::string> Finish(uint64_t endTick) {
        if (key_ >= 0)
            Emit(key_, start_, endTick);
        else if (endTick > covered_)
            Emit(-1, covered_, endTick);
        return std::move(entries_);
    }

private:
    // The position of a tick: its ticks weighted by the tempo where each lies.
    Wide Position(uint64_t tick) const {
        // The first change after the tick; the one before it applies, so a change exactly at the
        // tick already counts.
        const auto after = std::upper_bound(map_.begin(), map_.end(), tick,
                                            [](uint64_t t, const TempoChange& c) { return t < c.tick; });
        if (after == map_.begin()) return Wide{tick} * kDefaultMidiTempo;
        const size_t k = static_cast<size_t>(after - map_.begin()) - 1;
        return at_[k] + Wide{tick - map_[k].tick} * map_[k].usPerBeat;
    }

    void Emit(int note, uint64_t from, uint64_t to) {
        // Both positions are exact and the division comes last, so rounding errors do not add up
        // within an entry. At division 480, ticks 0 to 960 with 500000 and then 250000 from tick
        // 480 give 360000000 * 500 / 240000000 = 750 ms.
        const Wide ms = (Position(to) - Position(from)) * 500 / unit_;
        if (ms > static_cast<Wide>(std::numeric_limits<int32_t>::max()))
            throw MidiFileRefused(name_, MidiRefusal::EntryTooLong);
        // Checked before adding, so the list never grows past the limit.
        if (entries_.size() >= kMaxMidiEntries)
            throw MidiFileRefused(name_, MidiRefusal::TooManyEntries, 0, 0, kMaxMidiEntries);
        entries_.push_back(MakeNoteEntry(note, static_cast<int64_t>(ms)));
        covered_ = to;
    }

    const std::string& name_;
    uint8_t channel_;
    const std::vector<TempoChange>& map_;
    std::vector<Wide> at_;  // the position of each change of map_
    // Never zero: a zero division and a zero tempo are refused before a builder is made.
    Wide unit_;  // first tempo times division
    std::vector<std::string> entries_;
    int key_ = -1;         // the note sounding, -1 for none
    uint64_t start_ = 0;   // where it began
    uint64_t covered_ = 0; // where the entries so far end
};

}  // namespace

// The base class is initialized first, so Describe still sees the name before it is moved into
// file_.
MidiFileRefused::MidiFileRefused(std::string file, MidiRefusal why, int track, size_t offset,
                                 uint64_t value)
    : std::runtime_error(Describe(file, why, track, offset, value)),
      file_(std::move(file)),
      why_(why),
      track_(track),
      offset_(offset),
      value_(value) {}

int32_t SliderTempo(uint32_t usPerBeat) {
    if (usPerBeat == 0) return 500;
    // 60000000 / usPerBeat rounded to nearest, with both sides doubled to stay in integers: 500000
    // gives 120500000 / 1000000 = 120. Zero was answered above with the upper limit.
    const uint64_t bpm = (uint64_t{120000000} + usPerBeat) / (uint64_t{2} * usPerBeat);
    return static_cast<int32_t>(std::clamp<uint64_t>(bpm, 10, 500));
}

MidiMelody ReadMidiMelody(std::span<const uint8_t> bytes, const std::string& name) {
    const auto refuse = [&](MidiRefusal why, size_t offset = 0, uint64_t value = 0, int track = 0) {
        throw MidiFileRefused(name, why, track, offset, value);
    };
    if (bytes.size() > kMaxMidiFileBytes) refuse(MidiRefusal::TooLarge, 0, kMaxMidiFileBytes);
    const uint8_t* p = bytes.data();
    if (bytes.size() < 8 || std::string_view(reinterpret_cast<const char*>(p), 4) != "MThd")
        refuse(MidiRefusal::NotMidi);
    const uint32_t headerLength = BigEndian(p + 4, 4);
    // This and the next check together guarantee that bytes 8 to 13, read below, exist. A header
    // longer than 6 bytes is accepted and its rest skipped.
    if (headerLength > bytes.size() - 8) refuse(MidiRefusal::ChunkPastEnd, 4, headerLength);
    if (headerLength < 6) refuse(MidiRefusal::ShortHeader, 4, headerLength);
    const uint32_t format = BigEndian(p + 8, 2), trackCount = BigEndian(p + 10, 2);
    const uint32_t division = BigEndian(p + 12, 2);
    if (format == 2) refuse(MidiRefusal::Format2, 8, format);
    if (format > 2) refuse(MidiRefusal::UnknownFormat, 8, format);
    if (division & 0x8000) refuse(MidiRefusal::SmpteDivision, 12, division);
    if (division == 0) refuse(MidiRefusal::ZeroDivision, 12);

    // Every track is read (and so checked) before anything is taken from one.
    std::vector<TrackChunk> tracks;
    // ends[i] belongs to tracks[i]; both grow only for MTrk chunks, so skipped chunks do not shift
    // the numbering.
    std::vector<uint64_t> ends;
    Survey survey;
    int melodic = -1, melodicChannel = -1, drums = -1;
    size_t pos = 8 + size_t{headerLength};
    while (tracks.size() < trackCount) {
        // pos only moves by lengths already checked, so it never exceeds the size and the
        // subtraction cannot wrap. The check below relies in turn on these 8 bytes being there.
        if (bytes.size() - pos < 8) refuse(MidiRefusal::MissingTracks, pos, trackCount);
        const uint32_t length = BigEndian(p + pos + 4, 4);
        const bool isTrack = std::string_view(reinterpret_cast<const char*>(p + pos), 4) == "MTrk";
        const int index = static_cast<int>(tracks.size());
        if (length > bytes.size() - pos - 8)
            refuse(MidiRefusal::ChunkPastEnd, pos + 4, length, isTrack ? index + 1 : 0);
        const TrackChunk chunk{pos + 8, pos + 8 + length};
        pos = chunk.end;
        if (!isTrack) continue;  // chunks of other kinds are skipped
        survey.melodicChannel = -1;
        survey.drums = false;
        ends.push_back(TrackReader(bytes, name, index + 1).Walk(chunk.begin, chunk.end, survey));
        tracks.push_back(chunk);
        if (melodic < 0 && survey.melodicChannel >= 0) {
            melodic = index;
            melodicChannel = survey.melodicChannel;
        }
        if (drums < 0 && survey.drums) drums = index;
    }

    MidiMelody m;
    m.division = static_cast<int32_t>(division);
    // One change a tick, the last of each tick winning.
    std::stable_sort(survey.tempos.begin(), survey.tempos.end(),
                     [](const Survey::TempoEvent& a, const Survey::TempoEvent& b) { return a.tick < b.tick; });
    // The stable sort left events of one tick in reading order, so overwriting keeps the last of
    // them.
    for (const Survey::TempoEvent& t : survey.tempos) {
        if (!m.tempoMap.empty() && m.tempoMap.back().tick == t.tick)
            m.tempoMap.back().usPerBeat = t.us;
        else
            m.tempoMap.push_back({t.tick, t.us});
    }
    // This event may come after tick 0; the stretch before it still runs at the default tempo.
    // With a first event of 250000, a beat before it lasts 500000 / 250000 * 500 = 1000 ms.
    if (!m.tempoMap.empty()) m.firstTempo = m.tempoMap.front().usPerBeat;

    if (melodic >= 0) {
        m.track = melodic;
        m.channel = melodicChannel;
    } else if (drums >= 0) {
        m.track = drums;
        m.channel = kDrumChannel;
    } else {
        // The division and tempo map are already filled in; track and channel stay -1.
        return m;  // no note anywhere: an empty melody
    }
    if (const auto& program = survey.programs[static_cast<size_t>(m.channel)]) m.program = program->second;
    m.endTick = ends[static_cast<size_t>(m.track)];
    MelodyBuilder builder(m, name);
    const TrackChunk& chunk = tracks[static_cast<size_t>(m.track)];
    // The same bytes passed the first walk, so only the builder's own limits can refuse here.
    TrackReader(bytes, name, m.track + 1).Walk(chunk.begin, chunk.end, builder);
    m.entries = builder.Finish(m.endTick);
    return m;
}

MidiMelody LoadMidiMelody(const QString& fileName) {
    const std::string name = fileName.toStdString();
    QFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        throw CommandError::CannotOpen(name);
    // Refused before it is read, where the size is known beforehand.
    if (static_cast<uint64_t>(file.size()) > kMaxMidiFileBytes)
        throw MidiFileRefused(name, MidiRefusal::TooLarge, 0, 0, kMaxMidiFileBytes);
    // One byte more than allowed, so that a file whose size was not known, or which has grown
    // since, still shows as too large in ReadMidiMelody.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxMidiFileBytes) + 1);
    // Checked before parsing, or a failed read would be reported as a damaged MIDI file.
    if (file.error() != QFileDevice::NoError) throw CommandError::ReadFailed();
    return ReadMidiMelody(
        std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
        name);
}

}  // namespace velkaro
