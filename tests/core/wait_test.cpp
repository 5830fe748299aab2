#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "midi/Wait.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;
using namespace velkaro::testing;

struct WaitFixture : ::testing::Test, FakeTimedOutput {
    void SetUp() override { ASSERT_TRUE(out.Open(0)); }
};

TEST_F(WaitFixture, EndsAtItsDeadlineSleepingInBetween) {
    const int64_t start = clock.now;
    bool busyInside = false;
    pump.onDispatch = [&] { busyInside = waiter.PlaybackBusy(); };
    waiter.WaitMs(250);
    EXPECT_EQ(clock.now - start, 250'000'000);
    EXPECT_EQ(pump.dispatches, 2);  // at the start and at the deadline, nothing in between
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(waiter.PlaybackBusy());
}

TEST_F(WaitFixture, ZeroAndNegativeWaitsDispatchOnce) {
    for (int64_t ms : {0, -5}) {
        pump.dispatches = 0;
        const int64_t start = clock.now;
        waiter.WaitMs(ms);
        EXPECT_EQ(pump.dispatches, 1) << ms;
        EXPECT_EQ(clock.now, start) << ms;
    }
}

TEST_F(WaitFixture, ClearedRunningEndsWaitsAtOnce) {
    // Cleared during a dispatch: the wait returns after it.
    pump.onDispatch = [&] { run.Stop(); };
    const int64_t start = clock.now;
    waiter.WaitMs(10'000);
    EXPECT_EQ(pump.dispatches, 1);
    EXPECT_EQ(clock.now, start);
    // Every later wait returns without dispatching.
    waiter.WaitMs(10'000);
    EXPECT_EQ(pump.dispatches, 1);
    EXPECT_FALSE(waiter.PlaybackBusy());
}

TEST_F(WaitFixture, ALongDispatchStillLeavesOneMorePass) {
    // A modal dialog opened in the first dispatch outlasts the wait.
    pump.onDispatch = [&] {
        if (pump.dispatches == 1) clock.AdvanceMs(5000);
    };
    waiter.WaitMs(100);
    EXPECT_EQ(pump.dispatches, 2);
}

TEST_F(WaitFixture, BusyHoldsUntilTheOutermostWaitOrPlaybackEnds) {
    bool busyAfterInner = false;
    pump.onDispatch = [&] {
        if (pump.dispatches == 1) {
            waiter.PlayTimedNote(60, 127, 10);  // a click on an entry during the wait
            busyAfterInner = waiter.PlaybackBusy();
        }
    };
    waiter.WaitMs(100);
    EXPECT_TRUE(busyAfterInner);
    EXPECT_FALSE(waiter.PlaybackBusy());
    {
        const Waiter::Playing playing(waiter);  // between the steps of a playback
        EXPECT_TRUE(waiter.PlaybackBusy());
        waiter.WaitMs(0);
        EXPECT_TRUE(waiter.PlaybackBusy());
    }
    EXPECT_FALSE(waiter.PlaybackBusy());
}

TEST_F(WaitFixture, TimedNoteReleasesAlsoWhenTheWaitEndsEarly) {
    waiter.PlayTimedNote(60, 127, 250);
    run.Stop();
    waiter.PlayTimedNote(62, 100, 250);
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u, 0x643E90u, 0x3E90u));
    EXPECT_FALSE(waiter.PlaybackBusy());
}


TEST_F(WaitFixture, StopEndsTheWaitAndSkipsLaterNotesUntilThePlaybackReturns) {
    {
        const Waiter::Playing playing(waiter);
        // F4 arrives with the first messages the note's wait dispatches.
        pump.onDispatch = [&] { waiter.Stop(); };
        waiter.PlayTimedNote(60, 127, 500);
        EXPECT_EQ(clock.now, 1'000'000'000);
        EXPECT_TRUE(waiter.Stopped());
        waiter.PlayTimedNote(62, 127, 500);  // skipped, not sounded
        waiter.WaitMs(500);
        EXPECT_EQ(clock.now, 1'000'000'000);
    }
    EXPECT_FALSE(waiter.PlaybackBusy());
    EXPECT_FALSE(waiter.Stopped());
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u));
    pump.onDispatch = nullptr;
    // The next playback plays normally; a Stop with none playing is nothing.
    waiter.Stop();
    const Waiter::Playing playing(waiter);
    waiter.PlayTimedNote(64, 127, 10);
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x3C90u, 0x7F4090u, 0x4090u));
}

}  // namespace
}  // namespace velkaro
