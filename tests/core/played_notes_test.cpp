// What was played lately and its last phrase: where a phrase starts (a
// pause of 3 s, a note held through it, rests as played time), the mark of
// what recording or an earlier take took, and the bounds of 10 minutes and
// 100,000 entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "performance/PlayedNotes.h"
#include "performance/RecordedMelody.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
using Entries = std::vector<std::string>;

// One thing that happens: a note (or rest, -1) that ends `atMs` after the
// start, held `heldMs`; or a take, which must give `taken`.
struct Event {
    // Milliseconds after the case's start, at which the note has just ended; its onset is `atMs -
    // heldMs`.
    int64_t atMs;
    int32_t note = 0;
    int64_t heldMs = 0;
    bool recorded = false;
    bool take = false;
    // Compared only when `take` is set; an empty list means that no phrase may be left at that
    // time.
    Entries taken = {};
};

// Takes the end, not the onset: Note(5250, 64, 250) sounds from 5000, so after a note that ended
// at 1500 the pause is 3500 ms.
Event Note(int64_t endMs, int32_t note, int64_t heldMs, bool recorded = false) {
    return {endMs, note, heldMs, recorded};
}
// The zeros and `false` only fill the fields before `take`; the loop doesn't read them for a take.
Event Take(int64_t atMs, Entries taken) { return {atMs, 0, 0, false, true, std::move(taken)}; }

struct PhraseCase {
    const char* name;
    std::vector<Event> events;
};

TEST(PlayedNotes, TheLastPhraseIsWhatCameAfterTheLastPauseAndAfterWhatWasTaken) {
    // Pauses run from one note's end to the next one's onset. Note(4100, 62, 100) starts at 4000,
    // exactly 3000 ms after the end at 1000, and parts; ending at 4099 leaves 2999 and doesn't.
    // The 10 s note starts at 500, before the 60 has ended, so no pause arises. At 601500 the 60
    // ended 600.5 s ago and is dropped, the 62 599.5 s ago and stays.
    const PhraseCase cases[] = {
        {"a melody, a pause of over 3 s, a phrase of three",
         {Note(1000, 60, 200), Note(1500, 62, 300), Note(5250, 64, 250), Note(5500, 65, 150),
          Note(6000, 67, 400), Take(7000, {"64(250)", "65(150)", "67(400)"}), Take(7100, {})}},
        {"a pause of exactly 3 s parts them",
         {Note(1000, 60, 100), Note(4100, 62, 100), Take(5000, {"62(100)"})}},
        {"a pause just under 3 s does not",
         {Note(1000, 60, 100), Note(4099, 62, 100), Take(5000, {"60(100)", "62(100)"})}},
        {"the time since the last note counts for nothing",
         {Note(1000, 60, 100), Note(1200, 62, 100), Take(60000, {"60(100)", "62(100)"})}},
        {"a note held through the pause bridges it",
         {Note(1000, 60, 1000), Note(10500, 48, 10000), Note(11200, 64, 200),
          Take(12000, {"60(1000)", "48(10000)", "64(200)"})}},
        {"a rest held is played time, part of the phrase",
         {Note(1000, 60, 100), Note(5500, -1, 4000), Note(6000, 62, 300),
          Take(7000, {"60(100)", "-1(4000)", "62(300)"})}},
        {"after a take, only what came since",
         {Note(1000, 60, 100), Take(1500, {"60(100)"}), Note(2000, 62, 100), Note(2500, 64, 100),
          Take(3000, {"62(100)", "64(100)"})}},
        {"what recording appended is taken",
         {Note(1000, 60, 100, true), Note(1500, 62, 100, true), Take(2000, {})}},
        {"recording switched off: what came after it",
         {Note(1000, 60, 100, true), Note(1500, 62, 100, true), Note(1800, 64, 100), Note(2100, 65, 100),
          Take(2500, {"64(100)", "65(100)"})}},
        {"played before recording was switched on, not recorded: still there",
         {Note(1000, 60, 100), Note(1500, 62, 100), Take(2000, {"60(100)", "62(100)"})}},
        {"entries older than 10 minutes are forgotten",
         {Note(1000, 60, 100), Note(2000, 62, 100), Note(3000, 64, 100),
          Take(1500 + 600000, {"62(100)", "64(100)"})}},
        {"nothing played", {Take(1000, {})}},
    };
    for (const PhraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and list for each case, so no mark or entry carries over.
        FakeClock clock;
        const int64_t t0 = clock.now;
        PlayedNotes played(clock);
        for (const Event& e : c.events) {
            // The clock counts nanoseconds. It is set from `t0`, not advanced, and before the
            // call, because Played() is given the held time but no end time.
            clock.now = t0 + e.atMs * 1'000'000;
            if (!e.take) {
                played.Played(e.note, e.heldMs, e.recorded);
                continue;
            }
            // Phrase() and HasPhrase() must come before TakePhrase(): they leave the phrase in
            // place, while the take marks it as taken and a later query would find it gone.
            EXPECT_EQ(played.Phrase(), e.taken) << "at " << e.atMs;
            EXPECT_EQ(played.HasPhrase(), !e.taken.empty()) << "at " << e.atMs;
            EXPECT_EQ(played.TakePhrase(), e.taken) << "at " << e.atMs;
        }
    }
}

TEST(PlayedNotes, KeepsAtMostAHundredThousandEntriesTheOldestGoingFirst) {
    FakeClock clock;
    PlayedNotes played(clock);
    for (int i = 0; i < 100'005; ++i) {
        // Notes of 1 ms ending 1 ms apart leave no pause, and the whole run lasts about 100 s, far
        // below 10 minutes. So only the bound on the count can drop entries.
        clock.AdvanceMs(1);
        played.Played(i % 100, 1, false);
    }
    EXPECT_EQ(played.Size(), 100'000u);
    const Entries phrase = played.TakePhrase();
    // Must be an ASSERT: front() and back() on an empty vector are undefined.
    ASSERT_EQ(phrase.size(), 100'000u);
    // The five entries too many, i = 0 to 4, went first, so i = 5 leads; the last is i = 100004,
    // and 100004 % 100 = 4.
    EXPECT_EQ(phrase.front(), "5(1)");
    EXPECT_EQ(phrase.back(), "4(1)");
}

// The recorder keeps what it is told of whether it records or not.
struct ListMelody final : RecordedMelody {
    Entries appended;
    void AppendEntry(const std::string& entry) override { appended.push_back(entry); }
    void SelectLastEntry() override {}
    void MakeLastEntryCurrent() override {}
    void DeleteCurrent() override {}
};

TEST(PlayedNotes, TheRecorderKeepsEveryEndedNoteAndWhatItRecordsIsTaken) {
    FakeClock clock;
    PlayedNotes played(clock);
    ListMelody melody;
    Recorder recorder(melody, &played);
    // The clock stands still throughout this test, so no pause parts the notes and only the mark
    // of what was taken bounds the phrase.
    recorder.Played(60, 250);
    recorder.SetRecordingOn(true);
    recorder.Played(62, 125);
    recorder.Played(-1, 500);
    recorder.SetRecordingOn(false);
    recorder.Played(64, 50);
    EXPECT_EQ(melody.appended, (Entries{"62(125)", "-1(500)"}));
    // Taken entries still count: recording moves the mark but removes nothing.
    EXPECT_EQ(played.Size(), 4u);
    // The 60 is missing although it was never recorded, because it lies before the recorded
    // entries and the phrase starts after the last of them.
    EXPECT_EQ(played.TakePhrase(), (Entries{"64(50)"}));
}

}  // namespace
}  // namespace velkaro
