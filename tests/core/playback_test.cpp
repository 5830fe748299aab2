/*
 * Checks what the melody player sends and when, on a fake clock that moves only as the player
 * waits, so no test takes real time. A melody goes in as text; the player turns it into note-ons,
 * waits and releases, and lets the event pump dispatch while it waits. The tests hook into that
 * dispatch to note the time of each word, to stop the playback or to start another one inside it.
 * The listener tests add the list position, which the player tells before each note-on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/CommandError.h"
#include "midi/ShortMessage.h"
#include "notes/Playback.h"
#include "tests/core/CommandFailure.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/MidiWords.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

// The expected values are the duration cut to whole steps of 25 ms, then multiplied by 120 / tempo
// and cut to whole ms. So 62 at 120 gives 50, 24 gives 0, and 250 at 70 gives 428 from 428.57.
TEST(PlaybackArithmetic, Table) {
    struct Case {
        int32_t duration, tempo;
        int64_t ms;
    } cases[] = {
        {250, 120, 250}, {500, 120, 500}, {250, 60, 500}, {500, 60, 1000}, {250, 240, 125},
        {500, 240, 250}, {250, 500, 60}, {500, 500, 120}, {250, 70, 428}, {260, 120, 250},
        {24, 120, 0}, {25, 120, 25}, {1000, 120, 1000}, {62, 120, 50}, {31, 120, 25}, {15, 120, 0},
        {0, 120, 0},
        // Beyond the 32-bit range of the plain arithmetic: the true scaled length.
        {107375, 120, 107375}, {200000, 120, 200000}, {17900, 10, 214800},
        {INT32_MAX, 120, 2147483625}, {INT32_MAX, 10, 25769803500},
        // Negative durations play as no time.
        {-1, 120, 0}, {-250, 60, 0}, {INT32_MIN, 120, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaledDurationMs(c.duration, c.tempo), c.ms) << c.duration << " @ " << c.tempo;
}

// Opens the output and records every word with its time. Tests that replace onDispatch call
// Collect there themselves if they need the timeline.
struct PlayerFixture : ::testing::Test, FakeTimedOutput {
    MelodyPlayer player{waiter};
    // (time in ms since the start, word) of every send.
    std::vector<std::pair<int64_t, uint32_t>> timeline;
    // Clock reading in ns that counts as 0 in the timeline; a test that plays again sets it anew.
    int64_t t0 = 0;
    // How many words of sys.sent are already in the timeline. It must return to 0 whenever sys is
    // cleared, or the next words would be passed over.
    size_t seen = 0;

    void SetUp() override {
        ASSERT_TRUE(out.Open(0));
        t0 = clock.now;
        pump.onDispatch = [this] { Collect(); };
    }
    // Stamps new words with the time now, not the time they were sent, so it has to run before the
    // clock moves on. Words sent after the last dispatch need one more call when the playback has
    // ended.
    void Collect() {
        for (; seen < sys.sent.size(); ++seen)
            timeline.emplace_back((clock.now - t0) / 1000000, sys.sent[seen].word);
    }
};

TEST_F(PlayerFixture, NotesAndRestsFollowOneAnotherAtTheTempo) {
    struct Case {
        int32_t tempo;
        int64_t a, b, c;
    } cases[] = {{120, 250, 250, 500}, {60, 500, 500, 1000}, {240, 125, 125, 250}, {500, 60, 60, 120}};
    for (const Case& c : cases) {
        timeline.clear();
        sys.clear();
        seen = 0;
        t0 = clock.now;
        player.SetFileTempo(c.tempo);
        player.PlayMelody("60(250),-1(250),62(500),");
        Collect();
        using P = std::pair<int64_t, uint32_t>;
        // The rest sends nothing but moves the next note-on to a + b: at tempo 60 note 62 starts
        // at 500 + 500 = 1000 and ends at 2000.
        EXPECT_THAT(timeline, ::testing::ElementsAre(P{0, NoteOn(60)}, P{c.a, NoteOff(60)}, P{c.a + c.b, NoteOn(62)},
                                                     P{c.a + c.b + c.c, NoteOff(62)}))
            << "tempo " << c.tempo;
        EXPECT_FALSE(player.PlaybackBusy());
    }
}

TEST_F(PlayerFixture, ZeroLengthNoteStillDispatchesOnceBeforeItsRelease) {
    // 24 is below one step of 25 ms and so plays as 0 ms. The one dispatch still gives waiting
    // events their turn between the note-on and the release.
    player.PlayMelody("60(24),");
    EXPECT_EQ(pump.dispatches, 1);
    EXPECT_EQ(sys.words(), (std::vector<uint32_t>{NoteOn(60), NoteOff(60)}));
}

TEST_F(PlayerFixture, ConversionErrorEndsThePlaybackAfterTheEntriesBeforeIt) {
    // Entries are converted as they are reached, so 60 has been played and released before "xyz"
    // throws, and 62 is not played.
    EXPECT_EQ(Failure([this] { player.PlayMelody("60(250),xyz,62(250),"); }),
              CommandError::NotAnInteger(""));
    EXPECT_EQ(sys.words(), (std::vector<uint32_t>{NoteOn(60), NoteOff(60)}));
    EXPECT_FALSE(out.AnySounding());
}

TEST_F(PlayerFixture, ClearedRunningRunsTheRestThroughAtOnce) {
    pump.onDispatch = [this] {
        Collect();
        // Unlike waiter.Stop() in the tests below, this does not end the melody: the remaining
        // notes are still sent, each with its release, but without any waiting.
        if (clock.now - t0 >= 250'000'000) run.Stop();
    };
    player.PlayMelody("60(250),62(1000),-1(5000),64(1000),");
    Collect();
    EXPECT_EQ(clock.now - t0, 250'000'000);
    EXPECT_EQ(sys.words(), (std::vector<uint32_t>{NoteOn(60), NoteOff(60), NoteOn(62), NoteOff(62), NoteOn(64), NoteOff(64)}));
}

TEST_F(PlayerFixture, LongMelodyKeepsItsTimeDespiteLateWakeUps) {
    // Every wake-up is 0.7 ms late; onsets must still follow the sum of the
    // durations before them.
    class LatePump final : public EventPump {
    public:
        explicit LatePump(FakeClock& c) : clock(c) {}
        FakeClock& clock;
        void ProcessPending() override {}
        // Late only when it really has to sleep; a deadline already past returns at once. If the
        // player timed each entry from its own last wake-up, the delays would add up to about 350
        // ms over 500 entries.
        void SleepUntil(int64_t deadline) override {
            if (clock.now < deadline) clock.now = deadline + 700'000;
        }
    } late(clock);
    std::string text;
    std::vector<int64_t> expectedOnsets;
    int64_t sum = 0;
    for (int i = 0; i < 500; ++i) {
        // Multiples of 25 from 25 to 175, so the cut to 25 ms steps loses nothing and the plain
        // sum is the expected onset.
        const int d = 25 * (1 + i % 7);
        text += (i % 5 == 4 ? "-1" : std::to_string(60 + i % 12)) + "(" + std::to_string(d) + "),";
        if (i % 5 != 4) expectedOnsets.push_back(sum);
        sum += d;
    }
    struct OnsetPort : MidiSystem {
        FakeClock* clock;
        int64_t t0;
        std::vector<int64_t> onsets;
        int deviceCount() override { return 1; }
        std::optional<std::string> productName(int) override { return "x"; }
        std::unique_ptr<MidiPort> open(int) override {
            struct P : MidiPort {
                OnsetPort* o;
                // The velocity sits above bit 15: it is 0x7F in a note-on and 0 in a release, so
                // only the onsets are recorded.
                void sendShort(uint32_t w) override {
                    if ((w >> 16) != 0) o->onsets.push_back(o->clock->now - o->t0);
                }
            };
            auto p = std::make_unique<P>();
            // A plain pointer is enough because onsetSys is declared before onsetOut and so
            // outlives it.
            p->o = this;
            return p;
        }
    } onsetSys;
    onsetSys.clock = &clock;
    onsetSys.t0 = clock.now;
    MidiOutput onsetOut(onsetSys);
    onsetOut.Open(0);
    Waiter w2(run, clock, late, onsetOut);
    MelodyPlayer p2(w2);
    p2.PlayMelody(text);
    // Must stop the test on a mismatch, since the loop below uses the same index for both vectors.
    ASSERT_EQ(onsetSys.onsets.size(), expectedOnsets.size());
    for (size_t i = 0; i < expectedOnsets.size(); ++i)
        EXPECT_NEAR(onsetSys.onsets[i] / 1e6, static_cast<double>(expectedOnsets[i]), 1.0) << i;
}

TEST_F(PlayerFixture, NestedPlayHoldsTheOuterOneUpWithoutCompressingTheRest) {
    bool nested = false;
    pump.onDispatch = [&] {
        Collect();
        if (!nested && clock.now - t0 >= 100'000'000) {
            // Set before the nested play, whose own dispatches come through this same function and
            // would otherwise start another one.
            nested = true;
            player.PlayMelody("70(500),");  // a click on an entry during the playback
        }
    };
    // The first wake-up lands at 250 ms, so the nested play starts there.
    player.PlayMelody("60(250),62(250),64(250),");
    Collect();
    using P = std::pair<int64_t, uint32_t>;
    // The nested 500 ms hold the outer melody from 250 to 750. Note 60 is released only then, and
    // 62 and 64 keep their full 250 ms instead of being hurried to catch up.
    EXPECT_THAT(timeline, ::testing::ElementsAre(P{0, NoteOn(60)}, P{250, NoteOn(70)}, P{750, NoteOff(70)},
                                                 P{750, NoteOff(60)}, P{750, NoteOn(62)}, P{1000, NoteOff(62)},
                                                 P{1000, NoteOn(64)}, P{1250, NoteOff(64)}));
}


TEST_F(PlayerFixture, StopEndsTheMelodyAndANestedPlayAtOnce) {
    bool nested = false;
    pump.onDispatch = [&] {
        Collect();
        if (!nested && clock.now - t0 >= 250'000'000) {
            nested = true;
            player.PlayMelody("70(500),72(500),");  // a click on an entry during the playback
        } else if (nested) {
            // Reached at the nested play's first dispatch, with the clock still at 250. Both notes
            // that sound are released, the inner one first, and 72, 62, 64 and 65 are not played.
            waiter.Stop();  // F4 during the nested play
        }
    };
    player.PlayMelody("60(250),62(250),64(250),65(250),");
    Collect();
    using P = std::pair<int64_t, uint32_t>;
    EXPECT_THAT(timeline, ::testing::ElementsAre(P{0, NoteOn(60)}, P{250, NoteOn(70)}, P{250, NoteOff(70)},
                                                 P{250, NoteOff(60)}));
    EXPECT_FALSE(player.PlaybackBusy());
    // The stop has been used up once the outermost playback is over; if it stayed set, the next
    // melody would end at once too.
    EXPECT_FALSE(waiter.Stopped());
    // The next playback plays from its start.
    pump.onDispatch = [&] { Collect(); };
    timeline.clear();
    t0 = clock.now;
    player.PlayMelody("60(250),");
    Collect();
    EXPECT_THAT(timeline, ::testing::ElementsAre(P{0, NoteOn(60)}, P{250, NoteOff(60)}));
}


// Which entry of the list sounds, as the entry listener hears it: the
// position, and the start and end in ms since the fixture's start; told
// before the entry's note-on.
struct HeardEntry {
    // Position in the whole list, or -1 when no entry sounds any more.
    int index;
    int64_t startMs, endMs;
    size_t wordsBefore;  // MIDI words sent when it was told
    bool operator==(const HeardEntry&) const = default;
};

void PrintTo(const HeardEntry& e, std::ostream* os) {
    *os << "{" << e.index << ", " << e.startMs << ".." << e.endMs << " ms, after " << e.wordsBefore << " words}";
}

struct EntryListenerFixture : PlayerFixture {
    std::vector<HeardEntry> heard;
    void SetUp() override {
        // Has to come first: it sets t0, from which the listener reckons its times.
        PlayerFixture::SetUp();
        player.SetEntryListener([this](const SoundingEntry& e) {
            // With index -1 there is no entry to time, so both times are set to 0 to make the
            // comparison fixed.
            heard.push_back({e.index, e.index < 0 ? 0 : (e.startNs - t0) / 1000000,
                             e.index < 0 ? 0 : (e.endNs - t0) / 1000000, sys.sent.size()});
        });
    }
};

TEST_F(EntryListenerFixture, EachEntryOfTheListIsToldAsItStartsAndTheEndAfterTheLast) {
    player.SetFileTempo(60);  // told in played time: twice the recorded lengths
    // The 4 is the list position of the text's first entry, so the three are told as 4, 5 and 6.
    // Two words have been sent before 5 and also before 6, as the rest adds none.
    player.PlayMelody("60(250),-1(250),62(500),", 4);
    EXPECT_THAT(heard, ::testing::ElementsAre(HeardEntry{4, 0, 500, 0}, HeardEntry{5, 500, 1000, 2},
                                              HeardEntry{6, 1000, 2000, 2}, HeardEntry{-1, 0, 0, 4}));
}

TEST_F(EntryListenerFixture, TextsNotFromTheListAreNotTold) {
    player.PlayMelody("60(250),62(250),");
    EXPECT_TRUE(heard.empty());
}

TEST_F(EntryListenerFixture, ANestedEntryIsToldAndThenTheOuterEntryAgain) {
    bool nested = false;
    pump.onDispatch = [&] {
        if (!nested && clock.now - t0 >= 100'000'000) {
            nested = true;
            player.PlayMelody("70(500),", 9);  // a click on entry 9 during the playback
        }
    };
    player.PlayMelody("60(250),62(250),", 0);
    // Entry 0 is told again with its first times, 0 to 250, although the clock is at 750. Three
    // words precede it, before the release of 60. No -1 comes after the nested play, because the
    // outer one goes on.
    EXPECT_THAT(heard, ::testing::ElementsAre(HeardEntry{0, 0, 250, 0}, HeardEntry{9, 250, 750, 1},
                                              HeardEntry{0, 0, 250, 3}, HeardEntry{1, 750, 1000, 4},
                                              HeardEntry{-1, 0, 0, 6}));
}

TEST_F(EntryListenerFixture, AStopOrAFailureEndsWithNoEntrySounding) {
    pump.onDispatch = [&] {
        if (clock.now - t0 >= 100'000'000) waiter.Stop();  // F4
    };
    player.PlayMelody("60(250),62(250),", 0);
    EXPECT_THAT(heard, ::testing::ElementsAre(HeardEntry{0, 0, 250, 0}, HeardEntry{-1, 0, 0, 2}));

    heard.clear();
    // Takes away the hook that stops the playback, so that this time the conversion error ends it.
    pump.onDispatch = {};
    t0 = clock.now;
    EXPECT_THROW(player.PlayMelody("60(250),xyz,62(250),", 0), CommandError);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].index, 0);
    // The end is told even though the playback leaves by an exception; otherwise entry 0 would
    // still count as sounding.
    EXPECT_EQ(heard[1].index, -1);
}

}  // namespace
}  // namespace velkaro
