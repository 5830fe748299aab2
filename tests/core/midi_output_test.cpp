/*
 * Checks the path from a packed MIDI word through the output object to the device menu, with a
 * recording fake in place of the real MIDI system. The fake keeps sent words apart from its log of
 * opens and closes, so a test can check the two streams separately. Clearing it in mid-test limits
 * the later expectations to the step that follows. The menu tests build the items and open the
 * default device first, then fill in device names, and switch by item position rather than by
 * device number.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "midi/DeviceMenu.h"
#include "midi/MidiOutput.h"
#include "midi/ShortMessage.h"
#include "tests/fakes/Fakes.h"

namespace velkaro {
namespace {

using ::testing::ElementsAre;
using testing::RecordingMidiSystem;

// The first argument lands in bits 16 and up, the second in bits 8 and up, and the status in the
// low byte. So 127, 60 and note-on give 0x7F, 0x3C, 0x90. In the overflow case 300 is 0x12C, whose
// extra bit spills into the third byte.
TEST(ShortMessage, WordsOfTheMessagesInUse) {
    struct Case {
        uint32_t word, expected;
    } cases[] = {
        {PackShortMessage(127, 60, kNoteOn), 0x7F3C90},
        {PackShortMessage(0, 60, kNoteOn), 0x3C90},
        {PackShortMessage(0, 5, kProgramChange), 0x05C0},
        {PackShortMessage(127, 7, kControlChange), 0x7F07B0},
        // Nothing is masked: out-of-range values carry into higher bits.
        {PackShortMessage(0, -1, kProgramChange), 0xFFFFFFC0},
        {PackShortMessage(0, 300, kNoteOn), 0x12C90},
    };
    for (const Case& c : cases) EXPECT_EQ(c.word, c.expected);
}

// The output holds on to the fake system, so the fake is declared first: it is built before the
// output and destroyed after it. The leading colons on the base class matter, because plain
// testing would find velkaro's own namespace of fakes.
struct OutputFixture : ::testing::Test {
    RecordingMidiSystem sys;
    MidiOutput out{sys};
};

// Values outside 0 to 127 are dropped whole, not clamped or masked: notes 128, 131 and -1,
// velocity 200, programs -1 and 128, and controller value 128 leave no word. Four sends remain, in
// call order. A release is a note-on with velocity 0, hence 0x3C90 at the end.
TEST_F(OutputFixture, SendsOnlyDataBytesToTheDevice) {
    ASSERT_TRUE(out.Open(0));
    out.SendNote(60, 127);
    out.SendNote(128, 127);   // top keys at octave 9
    out.SendNote(131, 0);
    out.SendNote(60, 200);
    out.SendNote(-1, 127);    // a rest
    out.SendProgramChange(-1);  // no instrument selected
    out.SendProgramChange(128);
    out.SendProgramChange(25);
    out.SendController(7, 127);
    out.SendController(7, 128);
    out.SendNote(60, 0);
    EXPECT_THAT(sys.words(), ElementsAre(0x7F3C90u, 0x19C0u, 0x7F07B0u, 0x3C90u));
}

// Note 64 is already released by hand, so the close must send releases for 60 (0x3C) and 67 (0x43)
// alone, in ascending order. Sending a second release for 64 would add a third word and fail the
// match.
TEST_F(OutputFixture, CloseReleasesEverySoundingNoteFirst) {
    ASSERT_TRUE(out.Open(0));
    out.SendNote(60, 127);
    out.SendNote(64, 127);
    out.SendNote(67, 127);
    out.SendNote(64, 0);
    EXPECT_TRUE(out.IsSounding(60));
    EXPECT_FALSE(out.IsSounding(64));
    sys.clear();
    out.Close();
    EXPECT_THAT(sys.words(), ElementsAre(0x3C90u, 0x4390u));
    EXPECT_THAT(sys.log, ElementsAre("close 0"));
    EXPECT_FALSE(out.AnySounding());
    // Sends after the close reach nothing.
    out.SendNote(60, 127);
    EXPECT_EQ(sys.sent.size(), 2u);
}

TEST_F(OutputFixture, ReopeningReleasesTheOldDevicesNotes) {
    ASSERT_TRUE(out.Open(0));
    out.SendNote(50, 127);
    ASSERT_TRUE(out.Open(MidiSystem::kMapper));
    // The release of note 50 (0x32) must carry device 0, the port that was playing it. Sent after
    // the switch it would reach the mapper and leave the old note hanging.
    EXPECT_EQ(sys.sent.back(), (testing::SentWord{0, 0x3290}));
    EXPECT_THAT(sys.log, ElementsAre("open 0", "close 0", "open -1"));
    EXPECT_EQ(sys.openPorts, 1);
}

// Item 0 belongs to the mapper, and device n sits at position n + 1 once names are filled in.
struct DeviceMenuFixture : OutputFixture {
    DeviceMenu menu{out};
    void SetUp() override {
        sys.names = {std::string("Synth A"), std::string("Port B")};
        sys.mapperName = "Mapper";
    }
};

// The mark and the open device differ at start: the mapper's item is checked although the log
// shows device 0 being opened. Tags hold the device number to open, with -1 for the mapper.
TEST_F(DeviceMenuFixture, StartOpensDeviceZeroUnderTheMappersCheckedItem) {
    ASSERT_TRUE(menu.BuildAndOpenDefault());
    menu.FillDeviceNames();
    EXPECT_TRUE(out.MidiOutReady);
    EXPECT_THAT(sys.log, ElementsAre("open 0"));
    ASSERT_EQ(menu.items().size(), 3u);
    struct Expect {
        const char* caption;
        int tag;
        bool checked;
    } expected[] = {{"Mapper", -1, true}, {"Synth A", 0, false}, {"Port B", 1, false}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(menu.items()[i].caption, expected[i].caption);
        EXPECT_EQ(menu.items()[i].tag, expected[i].tag);
        EXPECT_EQ(menu.items()[i].checked, expected[i].checked);
    }
}

// The pending flag stands for a device list that is not available yet. Zero list queries proves
// that opening the default never asks for it, so a slow list cannot delay the start.
TEST_F(DeviceMenuFixture, TheDefaultOpensWithoutWaitingForTheListOfDevices) {
    sys.listPending = true;
    ASSERT_TRUE(menu.BuildAndOpenDefault());
    EXPECT_EQ(sys.listQueries, 0);
    EXPECT_THAT(sys.log, ElementsAre("open 0"));
    ASSERT_EQ(menu.items().size(), 1u);
    EXPECT_EQ(menu.items()[0].caption, "Mapper");
    EXPECT_TRUE(menu.items()[0].checked);

    // The list in, the items follow it and the mapper's keeps its mark.
    sys.listPending = false;
    menu.FillDeviceNames();
    ASSERT_EQ(menu.items().size(), 3u);
    EXPECT_EQ(menu.items()[2].caption, "Port B");
    EXPECT_TRUE(menu.items()[0].checked);
    EXPECT_FALSE(menu.items()[1].checked);
}

TEST_F(DeviceMenuFixture, StartFailsWithoutMapperOrDeviceZero) {
    sys.mapperName.reset();
    EXPECT_FALSE(menu.BuildAndOpenDefault());
    EXPECT_TRUE(sys.log.empty());  // nothing was opened
    EXPECT_FALSE(out.MidiOutReady);
    // The items still exist, with positions as tags until names are read.
    EXPECT_EQ(menu.items()[0].tag, 0);

    // A separate system, output and menu keep this second failure, a device 0 that refuses to
    // open, independent of the missing mapper above. Here the mark is withheld as well.
    RecordingMidiSystem sys2;
    sys2.failingOpens = {0};
    MidiOutput out2{sys2};
    DeviceMenu menu2{out2};
    EXPECT_FALSE(menu2.BuildAndOpenDefault());
    EXPECT_FALSE(menu2.items()[0].checked);
}

// The second device's item is at position 2, and a readable name would have given it tag 1.
// Without one the tag stays at the position, 2.
TEST_F(DeviceMenuFixture, UnreadableDeviceKeepsEmptyCaptionAndPositionTag) {
    sys.names = {std::string("Synth A"), std::nullopt};
    ASSERT_TRUE(menu.BuildAndOpenDefault());
    menu.FillDeviceNames();
    EXPECT_EQ(menu.items()[2].caption, "");
    EXPECT_EQ(menu.items()[2].tag, 2);
}

TEST_F(DeviceMenuFixture, SwitchMovesTheCheckMarkAndResendsTheProgram) {
    ASSERT_TRUE(menu.BuildAndOpenDefault());
    menu.FillDeviceNames();
    out.SendNote(60, 127);
    sys.clear();
    // The first argument is an item position and the second a program number. Position 2 has tag
    // 1, so device 1 opens and receives program 25 as 0x19C0.
    EXPECT_TRUE(menu.Switch(2, 25));
    // The held note is released on the old device before it closes.
    EXPECT_THAT(sys.sent, ElementsAre(testing::SentWord{0, 0x3C90}, testing::SentWord{1, 0x19C0}));
    EXPECT_THAT(sys.log, ElementsAre("close 0", "open 1"));
    EXPECT_FALSE(menu.items()[0].checked);
    EXPECT_TRUE(menu.items()[2].checked);

    // The checked item again: closes and reopens its device.
    sys.clear();
    // Program 0 is a real selection and is sent as 0x00C0, unlike -1 below, which sends nothing.
    EXPECT_TRUE(menu.Switch(2, 0));
    EXPECT_THAT(sys.log, ElementsAre("close 1", "open 1"));
    EXPECT_THAT(sys.words(), ElementsAre(0x00C0u));

    // The mapper's item opens the mapper.
    sys.clear();
    EXPECT_TRUE(menu.Switch(0, -1));  // no selection: no program change sent
    EXPECT_THAT(sys.log, ElementsAre("close 1", "open -1"));
    EXPECT_TRUE(sys.sent.empty());
}

// The old device is closed before the new one is tried, so a failed open leaves no device at all,
// while the mark still names the previous item. The mark moves only after a successful open, which
// is why the two can disagree here.
TEST_F(DeviceMenuFixture, FailedSwitchLeavesNoDeviceAndTheOldMark) {
    ASSERT_TRUE(menu.BuildAndOpenDefault());
    menu.FillDeviceNames();
    sys.failingOpens = {1};
    sys.clear();
    EXPECT_FALSE(menu.Switch(2, 3));
    EXPECT_FALSE(out.MidiOutReady);
    EXPECT_TRUE(menu.items()[0].checked);
    EXPECT_FALSE(menu.items()[2].checked);
    EXPECT_TRUE(sys.sent.empty());  // the program change reaches no device
    // A working item afterwards opens without a close attempt.
    sys.clear();
    EXPECT_TRUE(menu.Switch(1, 3));
    EXPECT_THAT(sys.log, ElementsAre("open 0"));
    EXPECT_THAT(sys.words(), ElementsAre(0x03C0u));
    EXPECT_TRUE(menu.items()[1].checked);
}

}  // namespace
}  // namespace velkaro
