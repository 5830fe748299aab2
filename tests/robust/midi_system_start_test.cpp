// The machine's MIDI outputs at start-up: the work held back until the
// program first asks the system anything (the sound font's reading) is let
// go exactly once, by whichever question comes first, or by the system's end
// when none came, so that nothing waits for it for ever.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "midi/MadeOnce.h"
#include "midi/PlatformMidi.h"
#include "midi/PlatformMidiSystem.h"
#include "tests/support/Wait.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

struct FirstUseRow {
    const char* member;
    std::function<void(PlatformMidiSystem&)> ask;
};

std::unique_ptr<PlatformMidiSystem> SystemCounting(int& firstUses) {
    return std::make_unique<PlatformMidiSystem>(
        [] { return std::shared_ptr<FluidSynthEngine>(); },
        std::make_shared<PlatformMidiSystem::PortsReading>([] { return nullptr; }), false,
        [] { return nullptr; }, nullptr, [&firstUses] { ++firstUses; });
}

TEST(PlatformSystemFirstUse, RunsOnceAtTheFirstQuestionWhicheverItIs) {
    const FirstUseRow rows[] = {
        {"deviceCount", [](PlatformMidiSystem& s) { s.deviceCount(); }},
        {"productName", [](PlatformMidiSystem& s) { s.productName(MidiSystem::kMapper); }},
        {"deviceKey", [](PlatformMidiSystem& s) { s.deviceKey(0); }},
        {"isOwnPort", [](PlatformMidiSystem& s) { s.isOwnPort(1); }},
        {"open", [](PlatformMidiSystem& s) { s.open(0); }},
        {"rescan", [](PlatformMidiSystem& s) { s.rescan(); }},
    };
    for (const FirstUseRow& row : rows) {
        SCOPED_TRACE(row.member);
        int firstUses = 0;
        auto system = SystemCounting(firstUses);
        EXPECT_EQ(firstUses, 0);  // made, not yet asked
        row.ask(*system);
        EXPECT_EQ(firstUses, 1);
        for (const FirstUseRow& other : rows) other.ask(*system);
        system.reset();
        EXPECT_EQ(firstUses, 1);
    }
}

TEST(PlatformSystemFirstUse, ASystemNeverAskedRunsItWhenItGoes) {
    int firstUses = 0;
    auto system = SystemCounting(firstUses);
    system.reset();
    EXPECT_EQ(firstUses, 1);
}

// The list of ports is read on a thread of its own: until it is in, the
// system says the list is not at hand, and opening the default device does
// not wait for it.
TEST(PlatformSystemDeviceList, IsAtHandOnceItsReadingsAreInAndTheDefaultOpensBefore) {
    std::promise<void> portsIn;
    std::promise<void> ownIn;
    auto ports = std::make_shared<PlatformMidiSystem::PortsReading>([in = portsIn.get_future().share()] {
        in.wait();
        return std::shared_ptr<ExternalPorts>();
    });
    auto own = std::make_shared<PlatformMidiSystem::OwnPortMaking>([in = ownIn.get_future().share()] {
        in.wait();
        return std::shared_ptr<MidiPort>();
    });
    int engines = 0;
    PlatformMidiSystem system([&engines] { ++engines; return std::shared_ptr<FluidSynthEngine>(); }, ports,
                              false, [] { return nullptr; }, own, nullptr);
    EXPECT_FALSE(system.devicesAtHand());
    // Without an engine the open fails, but it came back: nothing waited
    // for the ports.
    EXPECT_EQ(system.open(0), nullptr);
    EXPECT_EQ(engines, 1);
    EXPECT_EQ(system.productName(MidiSystem::kMapper), std::string(kMapperProductName));

    portsIn.set_value();
    EXPECT_TRUE(testing::WaitUntil([&] { return ports->ready(); }, 60s));
    EXPECT_FALSE(system.devicesAtHand());  // the own port is still being made
    ownIn.set_value();
    EXPECT_TRUE(testing::WaitUntil([&] { return own->ready(); }, 60s));
    EXPECT_TRUE(system.devicesAtHand());
    EXPECT_EQ(system.deviceCount(), 1);
}

// The port scan and the own port wait for the window to be seen, but never
// make anyone wait for that: asked before, they are made on the asking
// thread, and the thread of their own then makes nothing more.
TEST(MadeOnceValue, IsMadeOnceByTheFirstQuestionOrByItsThreadOnceLetGo) {
    for (bool askedFirst : {true, false}) {
        SCOPED_TRACE(askedFirst ? "asked before it may start" : "let go before any question");
        std::atomic<int> makings{0};
        std::atomic<std::thread::id> madeOn;
        std::promise<void> mayStart;
        {
            MadeOnce<int> value(
                [&] {
                    ++makings;
                    madeOn = std::this_thread::get_id();
                    return 42;
                },
                mayStart.get_future().share());
            EXPECT_FALSE(value.ready());
            if (askedFirst) {
                EXPECT_EQ(value.get(), 42);
                EXPECT_TRUE(value.ready());
                EXPECT_EQ(madeOn.load(), std::this_thread::get_id());
                mayStart.set_value();
            } else {
                mayStart.set_value();
                ASSERT_TRUE(testing::WaitUntil([&] { return value.ready(); }, 60s));
                EXPECT_NE(madeOn.load(), std::this_thread::get_id());
                EXPECT_EQ(value.get(), 42);
            }
        }  // its thread has ended
        EXPECT_EQ(makings.load(), 1);
    }
}

// A value whose start is never let go in so many words still ends, once
// the promise that holds it back is let go.
TEST(MadeOnceValue, EndsWhenThePromiseHoldingItBackIsLetGo) {
    int makings = 0;
    auto mayStart = std::make_unique<std::promise<void>>();
    auto value = std::make_unique<MadeOnce<int>>([&makings] { return ++makings; },
                                                 mayStart->get_future().share());
    mayStart.reset();
    auto ended = std::async(std::launch::async, [&value] { value.reset(); });
    ASSERT_EQ(ended.wait_for(60s), std::future_status::ready) << "the value did not end";
    EXPECT_EQ(makings, 1);
}

// The machine's own system, whose synthesizer holds the sound font back
// until the first question, ends without one all the same, and one that
// was asked opens the synthesizer (when an audio server answers) and ends.
TEST(PlatformSystemFirstUse, TheMachinesSystemEndsAskedOrNot) {
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "never asked");
        std::unique_ptr<MidiSystem> system = CreatePlatformMidiSystem();
        if (asked) {
            EXPECT_GE(system->deviceCount(), 1);
            system->open(0);  // a port, or none without an audio server
        }
        // Let the synthesizer's worker reach its wait for the first use.
        std::this_thread::sleep_for(200ms);
        auto ended = std::async(std::launch::async, [&system] { system.reset(); });
        ASSERT_EQ(ended.wait_for(60s), std::future_status::ready) << "the system did not end";
    }
}

}  // namespace
}  // namespace velkaro
