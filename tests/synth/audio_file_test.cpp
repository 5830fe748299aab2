// A melody rendered into an audio file by the built-in synthesizer, read
// back: its format, its length against the melody's playing time, each
// note's onset against the schedule F5 plays, and a note's pitch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midi/FluidSynthEngine.h"
#include "midi/audio/FileRenderer.h"
#include "notes/Playback.h"

namespace velkaro {
namespace {

struct Wav {
    int channels = 0, bits = 0, rate = 0;
    std::vector<double> left;  // the first channel, -1..1
};

uint32_t Le32(const char* p) {
    return static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8 | static_cast<uint8_t>(p[2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}
uint16_t Le16(const char* p) { return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8); }

Wav ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wav;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = Le32(&bytes[at + 4]);
        const char* body = &bytes[at + 8];
        if (id == "fmt ") {
            wav.channels = Le16(body + 2);
            wav.rate = static_cast<int>(Le32(body + 4));
            wav.bits = Le16(body + 14);
        } else if (id == "data" && wav.bits == 16 && wav.channels > 0) {
            const size_t frames = std::min<size_t>(size, bytes.size() - at - 8) / (2 * wav.channels);
            for (size_t i = 0; i < frames; ++i)
                wav.left.push_back(static_cast<int16_t>(Le16(body + 2 * wav.channels * i)) / 32768.0);
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

struct AudioFile : ::testing::Test {
    std::string path;
    void SetUp() override {
        if (DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
        path = (std::filesystem::temp_directory_path() /
                ("velkaro-audio-file-" + std::to_string(::getpid()) + ".wav"))
                   .string();
    }
    void TearDown() override { std::remove(path.c_str()); }

    RenderOutcome Render(const std::vector<std::string>& entries, int32_t tempo, int32_t program,
                         MelodySchedule* scheduleOut = nullptr) {
        const MelodySchedule schedule = ScheduleMelody(entries, tempo);
        if (scheduleOut) *scheduleOut = schedule;
        RenderRequest request{schedule.notes, schedule.lengthMs, program, path, AudioFileType::Wav};
        return CreateFluidFileRenderer()->Render(request, {});
    }
};

// The first sample at or after fromMs louder than `level` times the
// loudest of the 30 ms before fromMs (the tail of what came before), and
// than 0.001 (-60 dBFS); in ms.
double OnsetMs(const Wav& wav, double fromMs, double level = 10.0) {
    const double perMs = wav.rate / 1000.0;
    const auto at = [&](double ms) { return static_cast<size_t>(std::max(0.0, ms * perMs)); };
    double before = 0;
    for (size_t i = at(fromMs - 30); i < at(fromMs) && i < wav.left.size(); ++i)
        before = std::max(before, std::fabs(wav.left[i]));
    const double threshold = std::max(0.001, level * before);
    for (size_t i = at(fromMs); i < wav.left.size() && i < at(fromMs + 100); ++i)
        if (std::fabs(wav.left[i]) > threshold) return static_cast<double>(i) / perMs;
    return -1;
}

TEST_F(AudioFile, ThreeNotesAtTheirOnsetsAndTheLengthOfThePlayingTimeWithItsTail) {
    // At tempo 90, as F5 plays it: 60 for 666 ms, a rest of 333, 64 for 333,
    // a rest of 666, 67 for 1333 ms: onsets 0, 999 and 1998 ms.
    MelodySchedule schedule;
    const RenderOutcome outcome =
        Render({"60(500)", "-1(250)", "64(250)", "-1(500)", "67(1000)"}, 90, 80, &schedule);  // square lead: it sounds at once
    ASSERT_EQ(outcome.kind, RenderOutcome::Kind::Ok) << outcome.detail;
    ASSERT_EQ(schedule.notes.size(), 3u);
    EXPECT_EQ(schedule.notes[1].startMs, 999);
    EXPECT_EQ(schedule.notes[2].startMs, 1998);
    EXPECT_EQ(schedule.lengthMs, 3331);

    const Wav wav = ReadWav(path);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate, 48000);
    const double lengthMs = static_cast<double>(wav.left.size()) * 1000.0 / wav.rate;
    EXPECT_EQ(static_cast<int64_t>(wav.left.size()), outcome.frames);
    // The playing time, then the release until no voice sounds, at most 3 s.
    EXPECT_GE(lengthMs, static_cast<double>(schedule.lengthMs) - 1);
    EXPECT_LE(lengthMs, static_cast<double>(schedule.lengthMs + MelodyRenderer::kTailMs) + 50);
    for (const TimedNote& note : schedule.notes) {
        const double onset = OnsetMs(wav, static_cast<double>(note.startMs) - 5);
        EXPECT_NEAR(onset, static_cast<double>(note.startMs), 1.0) << "note " << note.note;
    }
}

TEST_F(AudioFile, TheNotesPitch) {
    const RenderOutcome outcome = Render({"60(1500)"}, 120, 0, nullptr);  // piano
    ASSERT_EQ(outcome.kind, RenderOutcome::Kind::Ok) << outcome.detail;
    const Wav wav = ReadWav(path);
    ASSERT_EQ(wav.rate, 48000);
    // Autocorrelation over 200 ms from 300 ms on: the shortest lag in the
    // range of 100 to 1000 Hz that correlates nearly as well as the best.
    const size_t from = 300 * 48, span = 200 * 48;
    ASSERT_GT(wav.left.size(), from + span + 48000 / 100);
    std::vector<double> r(48000 / 100 + 1, 0.0);
    for (size_t lag = 48; lag < r.size(); ++lag)
        for (size_t i = from; i < from + span; ++i) r[lag] += wav.left[i] * wav.left[i + lag];
    double best = 0;
    for (double v : r) best = std::max(best, v);
    size_t lag = 48;
    while (lag + 1 < r.size() && !(r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])) ++lag;
    // Refined between samples by the parabola through the peak.
    const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
    const double period = static_cast<double>(lag) + 0.5 * (a - c) / (a - 2 * b + c);
    EXPECT_NEAR(48000.0 / period, 261.63, 261.63 * 0.01);
}

TEST_F(AudioFile, FlacAndOggVorbis) {
    const MelodySchedule schedule = ScheduleMelody({"60(250)", "64(250)"}, 120);
    for (const auto& [type, magic] : {std::pair{AudioFileType::Flac, "fLaC"}, std::pair{AudioFileType::Ogg, "OggS"}}) {
        SCOPED_TRACE(magic);
        RenderRequest request{schedule.notes, schedule.lengthMs, 0, path, type};
        ASSERT_EQ(CreateFluidFileRenderer()->Render(request, {}).kind, RenderOutcome::Kind::Ok);
        std::ifstream in(path, std::ios::binary);
        std::string head(4, '\0');
        in.read(head.data(), 4);
        EXPECT_EQ(head, magic);
        in.seekg(0, std::ios::end);
        EXPECT_GT(in.tellg(), 1000);
    }
}

TEST_F(AudioFile, AnEntryThatDoesNotConvertIsRefusedBeforeRendering) {
    EXPECT_ANY_THROW(ScheduleMelody({"60(250)", "xyz"}, 120));
}

TEST_F(AudioFile, ACancelStopsTheRender) {
    const MelodySchedule schedule = ScheduleMelody({"60(60000)"}, 120);
    RenderRequest request{schedule.notes, schedule.lengthMs, 0, path, AudioFileType::Wav};
    int asked = 0;
    const RenderOutcome outcome = CreateFluidFileRenderer()->Render(request, [&](double) { return ++asked < 3; });
    EXPECT_EQ(outcome.kind, RenderOutcome::Kind::Cancelled);
    EXPECT_EQ(asked, 3);
}

TEST_F(AudioFile, AFileThatCannotBeWrittenSaysSo) {
    path = "/nonexistent-folder/velkaro.wav";
    EXPECT_EQ(Render({"60(250)"}, 120, 0).kind, RenderOutcome::Kind::CannotWrite);
}

}  // namespace
}  // namespace velkaro
