#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "midi/Metronome.h"
#include "midi/ShortMessage.h"
#include "performance/BeatKeeper.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace velkaro::testing;

constexpr uint32_t Click(int32_t note, int32_t velocity) {
    return PackShortMessage(velocity, note, kNoteOn | kPercussionChannel);
}
constexpr uint32_t kAccent = Click(Metronome::kAccentNote, Metronome::kAccentVelocity);
constexpr uint32_t kBeat = Click(Metronome::kBeatNote, Metronome::kBeatVelocity);
constexpr uint32_t kAccentOff = Click(Metronome::kAccentNote, 0);
constexpr uint32_t kBeatOff = Click(Metronome::kBeatNote, 0);

struct MetronomeFixture : ::testing::Test {
    FakeClock clock;
    RecordingMidiSystem sys;
    MidiOutput out{sys};
    Metronome metronome{clock, out};
    AppendingHost host;
    Recorder recorder{host, nullptr, &clock};
    BeatKeeper keeper{metronome, recorder};

    void SetUp() override { ASSERT_TRUE(out.Open(0)); }
    // The words sent since the last call.
    std::vector<uint32_t> Sent() {
        std::vector<uint32_t> words;
        for (const SentWord& w : sys.sent) words.push_back(w.word);
        sys.sent.clear();
        return words;
    }
    // Runs the metronome as its driver does, waking at each deadline plus
    // `lateNs`, until `untilNs`; gives the click times (note-ons).
    std::vector<int64_t> RunUntil(int64_t untilNs, int64_t lateNs = 0) {
        std::vector<int64_t> onsets;
        sys.onSend = [&](uint32_t word) {
            if ((word >> 16) != 0) onsets.push_back(clock.now);
        };
        for (int64_t next = metronome.Service(); next + lateNs <= untilNs; next = metronome.Service())
            clock.now = std::max(clock.now, next + lateNs);
        sys.onSend = nullptr;
        return onsets;
    }
};

TEST_F(MetronomeFixture, ClicksOnTheGridOfTheTempoWithTheDownbeatAccented) {
    const int64_t start = clock.now;
    metronome.Start(90);
    const std::vector<int64_t> onsets = RunUntil(start + 5'000'000'000);
    ASSERT_EQ(onsets.size(), 8u);  // 0, 0.667, ... 4.667 s
    for (size_t k = 0; k < onsets.size(); ++k)
        EXPECT_EQ(onsets[k], start + static_cast<int64_t>(k) * 60'000'000'000 / 90) << k;
    EXPECT_THAT(Sent(), ElementsAre(kAccent, kAccentOff, kBeat, kBeatOff, kBeat, kBeatOff, kBeat,
                                    kBeatOff, kAccent, kAccentOff, kBeat, kBeatOff, kBeat, kBeatOff,
                                    kBeat));
    metronome.Stop();
    EXPECT_THAT(Sent(), ElementsAre(kBeatOff));
    EXPECT_EQ(metronome.Service(), Metronome::kNever);
    EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(MetronomeFixture, LateWakeUpsDoNotDrift) {
    // Woken 3 ms late every time for an hour at 120: click k still sounds at
    // k × 500 ms + 3 ms, never later.
    const int64_t start = clock.now;
    metronome.Start(120);
    clock.now += 3'000'000;
    const std::vector<int64_t> onsets = RunUntil(start + 3'600'000'000'000, 3'000'000);
    ASSERT_EQ(onsets.size(), 7200u);
    for (size_t k = 0; k < onsets.size(); k += 719)
        EXPECT_EQ(onsets[k] - start, static_cast<int64_t>(k) * 500'000'000 + 3'000'000) << k;
}

TEST_F(MetronomeFixture, AClickTooLateIsSkippedAndTheNextStaysOnTheGrid) {
    const int64_t start = clock.now;
    metronome.Start(120);
    metronome.Service();
    Sent();
    clock.now = start + 500'000'000 + Metronome::kLateNs + 1;  // beat 1 is too late now
    EXPECT_EQ(metronome.Service(), start + 1'000'000'000);
    EXPECT_THAT(Sent(), IsEmpty());
    clock.now = start + 1'000'000'000;
    metronome.Service();
    EXPECT_THAT(Sent(), ElementsAre(kAccentOff, kBeat));
}

TEST_F(MetronomeFixture, ATempoChangeCountsFromTheLastClick) {
    const int64_t start = clock.now;
    metronome.Start(120);
    RunUntil(start + 500'000'000);  // clicks at 0 and 0.5 s
    clock.now = start + 700'000'000;
    metronome.SetTempo(60);
    EXPECT_EQ(metronome.NextClickNs(), start + 1'500'000'000);
    // Faster, with the new beat's time already past: the grid goes on from
    // the last click, the missed one is not sent late.
    metronome.SetTempo(500);  // beats of 120 ms from 0.5 s: 0.62, 0.74 s ...
    EXPECT_EQ(metronome.Service(), start + 740'000'000);
}

TEST_F(MetronomeFixture, BarsOfTwoThreeAndSix) {
    for (int32_t beats : {2, 3, 6}) {
        SCOPED_TRACE(beats);
        metronome.SetBeatsPerBar(beats);
        metronome.Start(120);
        RunUntil(clock.now + int64_t{2 * beats - 1} * 500'000'000);
        std::vector<uint32_t> ons;
        for (uint32_t w : Sent())
            if ((w >> 16) != 0) ons.push_back(w);
        ASSERT_EQ(ons.size(), static_cast<size_t>(2 * beats));
        for (size_t k = 0; k < ons.size(); ++k) EXPECT_EQ(ons[k], k % beats == 0 ? kAccent : kBeat) << k;
        metronome.Stop();
        Sent();
    }
}

TEST_F(MetronomeFixture, WithoutTheMetronomeRecordingIsAsHeld) {
    EXPECT_TRUE(keeper.SwitchRecording());
    EXPECT_FALSE(keeper.CountingIn());
    recorder.Played(60, 333);
    EXPECT_THAT(host.entries, ElementsAre("60(333)"));
    EXPECT_FALSE(keeper.SwitchRecording());
    EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(MetronomeFixture, CountInOfOneBarThenRecordingAtTheTempo) {
    const int64_t start = clock.now;
    keeper.SetMetronomeOn(true, 60);
    RunUntil(start + 2'500'000'000);  // beats at 0, 1, 2 s
    clock.now = start + 2'500'000'000;
    Sent();
    EXPECT_TRUE(keeper.SwitchRecording());
    const int64_t countIn = clock.now;
    EXPECT_TRUE(keeper.CountingIn());
    // The count-in bar starts at the switch: four clicks a second apart.
    EXPECT_THAT(RunUntil(countIn + 3'900'000'000),
                ElementsAre(countIn, countIn + 1'000'000'000, countIn + 2'000'000'000,
                            countIn + 3'000'000'000));
    EXPECT_TRUE(keeper.CountingIn());
    // A note played during the count-in sounds (not here) but is not kept.
    recorder.Played(60, 500);
    // Recording starts on the next downbeat, which is accented.
    EXPECT_THAT(RunUntil(countIn + 4'000'000'000), ElementsAre(countIn + 4'000'000'000));
    EXPECT_FALSE(keeper.CountingIn());
    std::vector<uint32_t> ons;
    for (uint32_t w : Sent())
        if ((w >> 16) != 0) ons.push_back(w);
    EXPECT_THAT(ons, ElementsAre(kAccent, kBeat, kBeat, kBeat, kAccent));
    // Pressed before the downbeat and released after it: not kept either.
    clock.now = countIn + 4'200'000'000;
    recorder.Played(62, 500);
    EXPECT_THAT(host.entries, IsEmpty());
    // Pressed after the downbeat: a held second at tempo 60 is a half note
    // in the list's unit, a held 333 ms an eighth (rounded to the ms).
    clock.now = countIn + 5'500'000'000;
    recorder.Played(64, 1000);
    recorder.Played(-1, 333);
    EXPECT_THAT(host.entries, ElementsAre("64(500)", "-1(167)"));
}

TEST_F(MetronomeFixture, APlaybackOfTheListStartsABarButNotDuringTheCountIn) {
    EXPECT_FALSE(keeper.PlaybackStarts());  // off: nothing to start
    const int64_t start = clock.now;
    keeper.SetMetronomeOn(true, 60);
    RunUntil(start + 1'400'000'000);  // beats at 0 and 1 s
    clock.now = start + 1'400'000'000;
    Sent();
    ASSERT_TRUE(keeper.PlaybackStarts());
    const int64_t play = clock.now;
    // A bar from the playback's start: the downbeat at once, accented.
    EXPECT_THAT(RunUntil(play + 4'500'000'000),
                ElementsAre(play, play + 1'000'000'000, play + 2'000'000'000, play + 3'000'000'000,
                            play + 4'000'000'000));
    std::vector<uint32_t> ons;
    for (uint32_t w : Sent())
        if ((w >> 16) != 0) ons.push_back(w);
    EXPECT_THAT(ons, ElementsAre(kAccent, kBeat, kBeat, kBeat, kAccent));
    // During a count-in its bar goes on, and recording starts as it would.
    clock.now = play + 4'300'000'000;
    ASSERT_TRUE(keeper.SwitchRecording());
    const int64_t countIn = clock.now;
    RunUntil(countIn + 1'500'000'000);
    clock.now = countIn + 1'500'000'000;
    EXPECT_FALSE(keeper.PlaybackStarts());
    EXPECT_EQ(metronome.NextClickNs(), countIn + 2'000'000'000);
    RunUntil(countIn + 4'000'000'000);
    EXPECT_FALSE(keeper.CountingIn());
    EXPECT_TRUE(recorder.RecordingOn());
}

TEST_F(MetronomeFixture, TheCountInEndsCleanly) {
    int told = 0;
    keeper.SetRecordingListener([&](bool on) {
        EXPECT_FALSE(on);
        ++told;
    });
    struct Case {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        {"record switch", [&] { EXPECT_FALSE(keeper.SwitchRecording()); }},
        {"tempo", [&] { keeper.SetTempo(100); }},
        {"stop", [&] { keeper.Stop(); }},
        {"metronome off", [&] { keeper.SetMetronomeOn(false, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keeper.SetMetronomeOn(true, 120);
        ASSERT_TRUE(keeper.SwitchRecording());
        ASSERT_TRUE(keeper.CountingIn());
        c.end();
        EXPECT_FALSE(recorder.RecordingOn());
        EXPECT_FALSE(keeper.CountingIn());
        clock.AdvanceMs(5000);
        recorder.Played(60, 100);
        EXPECT_THAT(host.entries, IsEmpty());
    }
    EXPECT_EQ(told, 3);  // the record switch says it itself
    // After the count-in, a tempo change and Stop leave recording on.
    keeper.SetMetronomeOn(true, 120);
    keeper.SwitchRecording();
    clock.AdvanceMs(3000);
    keeper.SetTempo(90);
    keeper.Stop();
    EXPECT_TRUE(recorder.RecordingOn());
    recorder.Played(60, 400);
    EXPECT_THAT(host.entries, ElementsAre("60(300)"));
}

}  // namespace
}  // namespace velkaro
