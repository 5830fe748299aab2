// The machine's MIDI outputs at start-up: the work held back until the
// program first asks the system anything (the sound font's reading) is let
// go exactly once, by whichever question comes first, or by the system's end
// when none came, so that nothing waits for it for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "midi/PlatformMidi.h"
#include "midi/PlatformMidiSystem.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

struct FirstUseRow {
    const char* member;
    std::function<void(PlatformMidiSystem&)> ask;
};

std::unique_ptr<PlatformMidiSystem> SystemCounting(int& firstUses) {
    std::promise<std::shared_ptr<ExternalPorts>> none;
    none.set_value(nullptr);
    return std::make_unique<PlatformMidiSystem>([] { return std::shared_ptr<FluidSynthEngine>(); },
                                                none.get_future().share(), false, [] { return nullptr; },
                                                std::shared_future<std::shared_ptr<MidiPort>>{},
                                                [&firstUses] { ++firstUses; });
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

// The list of ports is read on a thread while the window is built: until it
// is in, the system says the list is not at hand, and opening the default
// device does not wait for it.
TEST(PlatformSystemDeviceList, IsAtHandOnceItsReadingsAreInAndTheDefaultOpensBefore) {
    std::promise<std::shared_ptr<ExternalPorts>> ports;
    std::promise<std::shared_ptr<MidiPort>> own;
    int engines = 0;
    PlatformMidiSystem system([&engines] { ++engines; return std::shared_ptr<FluidSynthEngine>(); },
                              ports.get_future().share(), false, [] { return nullptr; }, own.get_future().share(),
                              nullptr);
    EXPECT_FALSE(system.devicesAtHand());
    // Without an engine the open fails, but it came back: nothing waited
    // for the ports.
    EXPECT_EQ(system.open(0), nullptr);
    EXPECT_EQ(engines, 1);
    EXPECT_EQ(system.productName(MidiSystem::kMapper), std::string(kMapperProductName));

    ports.set_value(nullptr);
    EXPECT_FALSE(system.devicesAtHand());  // the own port is still being made
    own.set_value(nullptr);
    EXPECT_TRUE(system.devicesAtHand());
    EXPECT_EQ(system.deviceCount(), 1);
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
