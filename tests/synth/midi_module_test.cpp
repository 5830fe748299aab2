// The program's side of the MIDI module: found beside the program and
// loaded, and every way it can fail leaving a machine without MIDI, never a
// crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "midi/PlatformMidi.h"

namespace velkaro {
namespace {

// The test program is built beside the program and its module.
TEST(MidiModule, FoundBesideTheProgramGivesTheSynthesizerTheInputsAndTheRenderer) {
    const std::vector<std::string> candidates = MidiModuleCandidates();
    ASSERT_FALSE(candidates.empty());
    PlatformMidi midi = LoadPlatformMidi(candidates);
    ASSERT_FALSE(midi.failure) << midi.failure->path << ": " << midi.failure->loaderMessage;
    ASSERT_TRUE(midi.outputs && midi.inputs);
    ASSERT_GE(midi.outputs->deviceCount(), 1);
    EXPECT_EQ(midi.outputs->productName(0), std::optional<std::string>("FluidSynth Synthesizer"));
    EXPECT_EQ(midi.outputs->productName(MidiSystem::kMapper), std::optional<std::string>("Velkaro MIDI Mapper"));
    EXPECT_NE(midi.renderer, nullptr);
}

TEST(MidiModule, TheFirstCandidateThatExistsIsTaken) {
    const std::string module = MidiModuleCandidates().front();
    PlatformMidi midi = LoadPlatformMidi({"/nonexistent/velkaro-midi.so", module, "/also/not/there.so"});
    EXPECT_FALSE(midi.failure);
    EXPECT_GE(midi.outputs->deviceCount(), 1);
}

struct FailureCase {
    const char* name;
    std::vector<std::string> candidates;
    MidiModuleFailure::Kind kind;
    std::string path;  // the failure names this
    bool loaderSays;   // the system's loader's message comes with it
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MidiModuleFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MidiModuleFailures, LeaveAMachineWithoutMidi) {
    const FailureCase& c = GetParam();
    PlatformMidi midi = LoadPlatformMidi(c.candidates);
    ASSERT_TRUE(midi.failure);
    EXPECT_EQ(midi.failure->kind, c.kind);
    EXPECT_EQ(midi.failure->path, c.path);
    EXPECT_EQ(!midi.failure->loaderMessage.empty(), c.loaderSays) << midi.failure->loaderMessage;
    ASSERT_TRUE(midi.outputs && midi.inputs);
    EXPECT_EQ(midi.outputs->deviceCount(), 0);
    EXPECT_EQ(midi.outputs->open(0), nullptr);
    EXPECT_EQ(midi.outputs->open(MidiSystem::kMapper), nullptr);
    EXPECT_TRUE(midi.inputs->PortNames().empty());
    EXPECT_EQ(midi.renderer, nullptr);
}

std::string TextFile() {
    const std::string path = ::testing::TempDir() + "velkaro-midi-not-a-module.so";
    std::ofstream(path) << "not a shared object\n";
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MidiModuleFailures,
    ::testing::Values(
        FailureCase{"NoneExists", {"/nonexistent/a.so", "/nonexistent/b.so"}, MidiModuleFailure::Kind::Missing,
                    "/nonexistent/a.so, /nonexistent/b.so", false},
        FailureCase{"NotASharedObject", {TextFile()}, MidiModuleFailure::Kind::NotLoaded, TextFile(), true},
        // A library that loads but is no module of ours.
        FailureCase{"AnotherLibrary", {VELKARO_OTHER_LIBRARY}, MidiModuleFailure::Kind::OtherBuild,
                    VELKARO_OTHER_LIBRARY, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkaro
