#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "midi/ShortMessage.h"
#include "notes/DemoTunes.h"
#include "notes/Playback.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/MidiWords.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
using ::testing::ElementsAreArray;

// ---------------------------------------------------------------------------
// The tunes' data against their figures.

TEST(StepLengthArithmetic, Table) {
    struct Case {
        StepLength length;
        int32_t base;
        int64_t ms;
    } cases[] = {
        {Times(1), 115, 115}, {Times(2), 115, 230}, {Times(3), 115, 345}, {Times(4), 115, 460},
        {Over(8), 250, 31}, {Over(12), 250, 20}, {Over(16), 250, 15}, {Over(20), 250, 12},
        {Over(8), 1500, 187}, {Over(4), 1500, 375}, {Over(3), -7, -2},
        // The exact product of B and the double nearest the factor, truncated:
        // 1.2 and 0.7 lie just below, 0.1 just above their decimal values.
        {Scaled(1.2), 250, 299}, {Scaled(1.5), 250, 375}, {Scaled(1.2), 500, 599},
        {Scaled(1.2), 10, 11}, {Scaled(0.7), 10, 6}, {Scaled(0.1), 10, 1}, {Scaled(0.1), 30, 3},
        {Scaled(1.25), 4, 5}, {Scaled(1.2), -250, -299}, {Scaled(2.5), 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.length.Ms(c.base), c.ms)
            << static_cast<int>(c.length.kind) << " k=" << c.length.k << " c=" << c.length.factor
            << " B=" << c.base;
}

struct TuneRow {
    int number;
    std::string caption;
    int32_t base;
    size_t steps, notes, rests;
    std::map<int64_t, int> noteMs, restMs;  // duration -> how many steps have it
    int32_t lowOffset, highOffset;
    int64_t totalMs;
};

const TuneRow kRows[] = {
    {1, "Кукарача", 115, 45, 34, 11, {{115, 34}}, {{230, 8}, {345, 2}, {460, 1}}, -5, 9, 6900},
    {2, "Рыжий Конь", 250, 55, 46, 9, {{250, 36}, {500, 8}, {299, 1}, {375, 1}},
     {{31, 6}, {20, 1}, {15, 1}, {12, 1}}, -10, 7, 13907},
    {3, "\"А может быть ворона\"", 1500, 50, 48, 2, {{187, 43}, {375, 5}}, {{187, 2}}, 2, 19, 10290},
};

int64_t TotalMs(const DemoTune& tune, int32_t base) {
    int64_t total = 0;
    for (const TuneStep& s : tune.steps) total += s.length.Ms(base);
    return total;
}

TEST(DemoTuneData, EveryTuneMeetsItsRow) {
    for (const TuneRow& row : kRows) {
        SCOPED_TRACE("tune " + std::to_string(row.number) + " " + row.caption);
        const DemoTune& tune = GetDemoTune(row.number);
        EXPECT_EQ(tune.baseMs, row.base);
        ASSERT_EQ(tune.steps.size(), row.steps);

        std::map<int64_t, int> noteMs, restMs;
        size_t notes = 0, rests = 0;
        int32_t low = INT32_MAX, high = INT32_MIN;
        for (size_t i = 0; i < tune.steps.size(); ++i) {
            const TuneStep& s = tune.steps[i];
            if (s.rest) {
                ++rests;
                ++restMs[s.length.Ms(row.base)];
                if (i > 0) {
                    EXPECT_FALSE(tune.steps[i - 1].rest) << "two rests in a row at step " << i;
                }
            } else {
                ++notes;
                ++noteMs[s.length.Ms(row.base)];
                low = std::min(low, s.offset);
                high = std::max(high, s.offset);
            }
        }
        EXPECT_EQ(notes, row.notes);
        EXPECT_EQ(rests, row.rests);
        EXPECT_EQ(noteMs, row.noteMs);
        EXPECT_EQ(restMs, row.restMs);
        EXPECT_EQ(low, row.lowOffset);
        EXPECT_EQ(high, row.highOffset);
        EXPECT_FALSE(tune.steps.front().rest);
        EXPECT_FALSE(tune.steps.back().rest);
        EXPECT_EQ(TotalMs(tune, row.base), row.totalMs);
    }
}

TEST(DemoTuneData, NotesStayWithinMidiAtEveryOctave) {
    // At octave 5 the tunes span 55..69, 50..67 and 62..79.
    const std::pair<int, int> spanAt5[] = {{55, 69}, {50, 67}, {62, 79}};
    for (int n = 1; n <= 3; ++n) {
        for (int octave = 1; octave <= 9; ++octave) {
            int low = 128, high = -1;
            for (const TuneStep& s : GetDemoTune(n).steps)
                if (!s.rest) {
                    low = std::min(low, 12 * octave + s.offset);
                    high = std::max(high, 12 * octave + s.offset);
                }
            EXPECT_GE(low, 0) << "tune " << n << " octave " << octave;
            EXPECT_LE(high, 127) << "tune " << n << " octave " << octave;
            if (octave == 5) {
                EXPECT_EQ(std::make_pair(low, high), spanAt5[n - 1]) << "tune " << n;
            }
            if (n == 3 && octave == 9) {
                EXPECT_EQ(high, 127);
            }
            if (n == 2 && octave == 1) {
                EXPECT_EQ(low, 2);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Playing.

// Records every word with the fake clock's time of its send.
class ClockedMidiSystem final : public MidiSystem {
public:
    explicit ClockedMidiSystem(FakeClock& clock) : clock_(clock) {}
    std::vector<std::pair<int64_t, uint32_t>> sent;  // (ns since t0, word)
    int64_t t0 = 0;
    int deviceCount() override { return 1; }
    std::optional<std::string> productName(int) override { return "Test Synth"; }
    std::unique_ptr<MidiPort> open(int) override {
        struct Port final : MidiPort {
            ClockedMidiSystem* sys;
            void sendShort(uint32_t w) override { sys->sent.emplace_back(sys->clock_.now - sys->t0, w); }
        };
        auto p = std::make_unique<Port>();
        p->sys = this;
        return p;
    }

private:
    FakeClock& clock_;
};


using Event = std::pair<int64_t, uint32_t>;  // (ms since the start, word)

// What a tune must send when played undisturbed from time `start` (ms): a
// note-on at each note's onset, its note-off at the onset of the next step.
// octaveAt gives the octave in force when a step starting at a time begins.
template <class OctaveAt>
std::vector<Event> ExpectedEvents(const DemoTune& tune, int32_t base, int64_t start, OctaveAt octaveAt) {
    std::vector<Event> events;
    int64_t t = start;
    for (const TuneStep& s : tune.steps) {
        const int64_t ms = s.length.Ms(base);
        if (!s.rest) {
            const int note = 12 * octaveAt(t) + s.offset;
            events.emplace_back(t, NoteOn(note));
            events.emplace_back(t + ms, NoteOff(note));
        }
        t += ms;
    }
    return events;
}

struct DemoFixture : ::testing::Test {
    RunSignal run;
    FakeClock clock;
    FakePump pump{clock};
    ClockedMidiSystem sys{clock};
    MidiOutput out{sys};
    Waiter waiter{run, clock, pump, out};
    // The key map's octave, as the octave slider sets it.
    int32_t octave = 5;
    DemoTunePlayer player{waiter, [this] { return octave; }};
    // The note list's player on the same waiter: its tempo is the file tempo.
    MelodyPlayer melody{waiter};

    void SetUp() override {
        ASSERT_TRUE(out.Open(0));
        Restart();
    }
    void Restart() {
        sys.sent.clear();
        sys.t0 = clock.now;
        pump.dispatches = 0;
    }
    int64_t ElapsedMs() const { return (clock.now - sys.t0) / 1'000'000; }
    std::vector<Event> Sent() const {
        std::vector<Event> ms;
        for (const auto& [ns, w] : sys.sent) ms.emplace_back(ns / 1'000'000, w);
        return ms;
    }
    static void Click(DemoTunePlayer& p, int number) {
        switch (number) {
            case 1: p.N6Click(); break;
            case 2: p.N7Click(); break;
            case 3: p.N8Click(); break;
        }
    }
};

TEST_F(DemoFixture, EachTunePlaysItsStepsBackToBackWhateverTheTempo) {
    struct Case {
        int number;
        int32_t octave, tempo;
        int64_t totalMs;
    } cases[] = {
        {1, 5, 120, 6900}, {2, 5, 120, 13907}, {3, 5, 120, 10290},
        {1, 6, 10, 6900},  {2, 1, 500, 13907}, {3, 9, 10, 10290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tune " + std::to_string(c.number) + " octave " + std::to_string(c.octave));
        Restart();
        octave = c.octave;
        melody.SetFileTempo(c.tempo);
        bool idleDispatch = false;
        pump.onDispatch = [&] { idleDispatch |= !waiter.PlaybackBusy(); };
        Click(player, c.number);

        const DemoTune& tune = GetDemoTune(c.number);
        EXPECT_THAT(Sent(), ElementsAreArray(ExpectedEvents(tune, tune.baseMs, 0,
                                                            [&](int64_t) { return c.octave; })));
        EXPECT_EQ(ElapsedMs(), c.totalMs);
        EXPECT_FALSE(idleDispatch) << "a dispatch ran while PlaybackBusy was clear";
        EXPECT_FALSE(waiter.PlaybackBusy());
        EXPECT_FALSE(out.AnySounding());
        // Sleeps, no polling: a dispatch at each step's start and one at its end.
        EXPECT_LE(pump.dispatches, 2 * static_cast<int>(tune.steps.size()));
    }
}

TEST_F(DemoFixture, TheRoutinesScaleEveryStepWithTheBaseUnit) {
    struct Case {
        int number;
        int32_t base;
        int64_t totalMs;
    } cases[] = {
        {1, 115, 6900}, {1, 100, 6000}, {2, 250, 13907},
        // 36 x 500 + 8 x 1000 + 599 + 750 + 6 x 62 + 41 + 31 + 25
        {2, 500, 27818},
        {3, 1500, 10290}, {3, 1000, 6875},
    };
    for (const Case& c : cases) {
        Restart();
        switch (c.number) {
            case 1: player.PlayDemoTune1(c.base); break;
            case 2: player.PlayDemoTune2(c.base); break;
            case 3: player.PlayDemoTune3(c.base); break;
        }
        const DemoTune& tune = GetDemoTune(c.number);
        EXPECT_THAT(Sent(), ElementsAreArray(ExpectedEvents(tune, c.base, 0, [](int64_t) { return 5; })))
            << "tune " << c.number << " B " << c.base;
        EXPECT_EQ(ElapsedMs(), c.totalMs) << "tune " << c.number << " B " << c.base;
    }
}

TEST_F(DemoFixture, IgnoredWhilePlaybackBusy) {
    for (int number = 1; number <= 3; ++number) {
        Restart();
        const Waiter::Playing busy(waiter);  // another playback runs
        const int64_t before = clock.now;
        Click(player, number);
        EXPECT_TRUE(sys.sent.empty()) << "tune " << number;
        EXPECT_EQ(pump.dispatches, 0);
        EXPECT_EQ(clock.now, before);
        EXPECT_TRUE(waiter.PlaybackBusy());
    }
}

TEST_F(DemoFixture, ATuneStartedInsideAWaitIsIgnored) {
    // F2 pressed while tune 1 sounds: its wait dispatches the command, which
    // must find PlaybackBusy set.
    bool pressed = false;
    pump.onDispatch = [&] {
        if (!pressed && clock.now - sys.t0 >= 1'000'000'000) {
            pressed = true;
            player.N7Click();
        }
    };
    player.N6Click();
    EXPECT_TRUE(pressed);
    const DemoTune& tune = GetDemoTune(1);
    EXPECT_THAT(Sent(), ElementsAreArray(ExpectedEvents(tune, 115, 0, [](int64_t) { return 5; })));
}

TEST_F(DemoFixture, MovingTheOctaveDuringAStepTransposesTheNotesAfterIt) {
    struct Case {
        int number;
        int64_t moveAtMs;  // the first dispatch at or after this time moves the octave
        int32_t to;
    } cases[] = {{1, 1400, 6}, {1, 2300, 6}, {1, 3000, 4}, {2, 5100, 6}, {3, 9000, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("tune " + std::to_string(c.number) + " at " + std::to_string(c.moveAtMs));
        Restart();
        octave = 5;
        int64_t movedAt = -1;
        pump.onDispatch = [&] {
            if (movedAt < 0 && ElapsedMs() >= c.moveAtMs) {
                movedAt = ElapsedMs();
                octave = c.to;
            }
        };
        const DemoTune& tune = GetDemoTune(c.number);
        Click(player, c.number);
        ASSERT_GE(movedAt, 0);
        // Steps that started before the move keep octave 5 (their note-off
        // included); every step starting at or after it uses the new octave.
        EXPECT_THAT(Sent(), ElementsAreArray(ExpectedEvents(tune, tune.baseMs, 0, [&](int64_t t) {
                        return t < movedAt ? 5 : c.to;
                    })));
        EXPECT_FALSE(out.AnySounding());
    }
}

TEST_F(DemoFixture, ClearedRunningRunsTheRestThroughAtOnce) {
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("tune " + std::to_string(number));
        Restart();
        // A run signal of its own for each tune: a stopped one stays stopped.
        RunSignal tuneRun;
        Waiter tuneWaiter(tuneRun, clock, pump, out);
        DemoTunePlayer tunePlayer(tuneWaiter, [this] { return octave; });
        pump.onDispatch = [&] {
            if (ElapsedMs() >= 2000) tuneRun.Stop();
        };
        Click(tunePlayer, number);
        const int64_t stoppedAt = ElapsedMs();
        EXPECT_GE(stoppedAt, 2000);
        EXPECT_LT(stoppedAt, 2500);
        // Every step still sends, in order, and nothing is left sounding.
        std::vector<uint32_t> words, expected;
        for (const auto& [t, w] : Sent()) words.push_back(w);
        for (const auto& [t, w] : ExpectedEvents(GetDemoTune(number), GetDemoTune(number).baseMs, 0,
                                                 [](int64_t) { return 5; }))
            expected.push_back(w);
        EXPECT_EQ(words, expected);
        EXPECT_FALSE(out.AnySounding());
        EXPECT_FALSE(tuneWaiter.PlaybackBusy());
    }
}

TEST_F(DemoFixture, StopSilencesTheTuneAndSkipsTheRest) {
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("tune " + std::to_string(number));
        Restart();
        pump.onDispatch = [&] {
            if (ElapsedMs() >= 2000) waiter.Stop();
        };
        Click(player, number);
        // Stopped at the first dispatch from 2 s on: the note sounding then
        // is released at once, and no later step sounds.
        EXPECT_LT(ElapsedMs(), 2500);
        const std::vector<Event> sent = Sent();
        const std::vector<Event> whole = ExpectedEvents(
            GetDemoTune(number), GetDemoTune(number).baseMs, 0, [](int64_t) { return 5; });
        ASSERT_FALSE(sent.empty());
        ASSERT_LT(sent.size(), whole.size());
        // What sounded is the tune's start; a note sounding at the stop is
        // released right then.
        for (size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i], whole[i]) << i;
        EXPECT_EQ(sent.back().second, whole[sent.size() - 1].second);
        EXPECT_LE(sent.back().first, ElapsedMs());
        EXPECT_FALSE(out.AnySounding());
        EXPECT_FALSE(waiter.PlaybackBusy());
        EXPECT_FALSE(waiter.Stopped());
    }
    // The next F2 plays the whole tune from its start.
    pump.onDispatch = nullptr;
    Restart();
    Click(player, 2);
    EXPECT_EQ(ElapsedMs(), 13907);
}

TEST_F(DemoFixture, LateWakeUpsDoNotAddUp) {
    // Every sleep overshoots by 0.3 to 0.9 ms; each onset must still lie within
    // 1 ms of the sum of the step lengths before it.
    class LatePump final : public EventPump {
    public:
        explicit LatePump(FakeClock& c) : clock(c) {}
        FakeClock& clock;
        int n = 0;
        void ProcessPending() override {}
        void SleepUntil(int64_t deadline) override {
            if (clock.now < deadline) clock.now = deadline + 300'000 + (n++ % 7) * 100'000;
        }
    } late(clock);
    Waiter lateWaiter(run, clock, late, out);
    DemoTunePlayer latePlayer(lateWaiter, [this] { return octave; });
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE("tune " + std::to_string(number));
        Restart();
        Click(latePlayer, number);
        const DemoTune& tune = GetDemoTune(number);
        std::vector<int64_t> expectedOnsets;
        int64_t sum = 0;
        for (const TuneStep& s : tune.steps) {
            if (!s.rest) expectedOnsets.push_back(sum);
            sum += s.length.Ms(tune.baseMs);
        }
        std::vector<int64_t> onsets;
        for (const auto& [ns, w] : sys.sent)
            if ((w >> 16) != 0) onsets.push_back(ns);
        ASSERT_EQ(onsets.size(), expectedOnsets.size());
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR(onsets[i] / 1e6, static_cast<double>(expectedOnsets[i]), 1.0) << "note " << i;
        EXPECT_NEAR((clock.now - sys.t0) / 1e6, static_cast<double>(sum), 1.0);
    }
}

TEST_F(DemoFixture, NestedPlayHoldsTheTuneUpWithoutCompressingTheRest) {
    // A click on a list entry plays it nested inside the tune's first wait.
    bool nested = false;
    pump.onDispatch = [&] {
        if (!nested && ElapsedMs() >= 100) {
            nested = true;
            waiter.PlayTimedNote(90, 127, 500);
            // The tune still plays: F2 right after the nested play is ignored.
            player.N7Click();
        }
    };
    player.N6Click();
    // The first wake-up is at 115 ms, the end of the first note.
    const DemoTune& tune = GetDemoTune(1);
    std::vector<Event> expected = {{0, NoteOn(55)}, {115, NoteOn(90)}, {615, NoteOff(90)}, {615, NoteOff(55)}};
    const DemoTune tail{115, tune.steps.subspan(1)};
    const auto rest = ExpectedEvents(tail, 115, 615, [](int64_t) { return 5; });
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_THAT(Sent(), ElementsAreArray(expected));
    EXPECT_EQ(ElapsedMs(), 6900 + 500);
}

}  // namespace
}  // namespace velkaro
