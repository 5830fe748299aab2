#include <gtest/gtest.h>

#include <ostream>

#include "performance/KeyMap.h"
#include "performance/PhysicalKeys.h"

namespace velkaro {
namespace {

struct KeyCase {
    const char* key;
    int keycode;
    int vk;
};

// The physical keys by their X keycode on a PC keyboard.
const KeyCase kPhysicalKeys[] = {
    {"Q", 24, 81},  {"2", 11, 50},   {"W", 25, 87},  {"3", 12, 51},  {"E", 26, 69},
    {"R", 27, 82},  {"5", 14, 53},   {"T", 28, 84},  {"6", 15, 54},  {"Y", 29, 89},
    {"7", 16, 55},  {"U", 30, 85},   {"Z", 52, 90},  {"S", 39, 83},  {"X", 53, 88},
    {"D", 40, 68},  {"C", 54, 67},   {"V", 55, 86},  {"G", 42, 71},  {"B", 56, 66},
    {"H", 43, 72},  {"N", 57, 78},   {"J", 44, 74},  {"M", 58, 77},  {",", 59, 188},
    {"L", 46, 76},  {".", 60, 190},  {";", 47, 186}, {"/", 61, 191}, {"I", 31, 73},
    {"9", 18, 57},  {"O", 32, 79},   {"0", 19, 48},  {"P", 33, 80},  {"-", 20, 189},
    {"[", 34, 219}, {"left Shift", 50, 16}, {"right Shift", 62, 16}, {"Delete", 119, 46},
    {"Esc", 9, 27}, {"1", 10, 49},   {"A", 38, 65},  {"Space", 65, 32}, {"Return", 36, 13},
    {"F1", 67, 112}, {"F12", 96, 123}, {"left Ctrl", 37, 17}, {"Left", 113, 37},
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.key << " (keycode " << c.keycode << ")";
}

class PhysicalKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PhysicalKeyTable, KeycodeGivesItsVirtualKey) {
    EXPECT_EQ(VkFromKeycode(GetParam().keycode), GetParam().vk) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(PcKeyboard, PhysicalKeyTable, ::testing::ValuesIn(kPhysicalKeys));

TEST(PhysicalKeys, EveryBoundKeyHasExactlyOnePhysicalKey) {
    for (const KeyBinding& binding : kKeyBindings) {
        int keys = 0;
        for (int keycode = 0; keycode < 256; ++keycode)
            if (VkFromKeycode(keycode) == binding.vk) ++keys;
        EXPECT_EQ(keys, 1) << binding.caption;
    }
}

TEST(PhysicalKeys, CodesWithoutAKeyGiveZero) {
    for (int keycode : {-1, 0, 7, 8, 93, 255, 256, 1000}) EXPECT_EQ(VkFromKeycode(keycode), 0) << keycode;
}

TEST(PhysicalKeys, EveryVirtualKeyFitsTheKeyTable) {
    for (int keycode = 0; keycode < 256; ++keycode) {
        EXPECT_GE(VkFromKeycode(keycode), 0);
        EXPECT_LT(VkFromKeycode(keycode), kKeyCodes);
    }
}

constexpr int kZ = 52, kLeftShift = 50, kRightShift = 62;

TEST(KeyLatch, PressAndReleaseBetweenTwoQueriesCountOnce) {
    KeyLatch latch;
    EXPECT_TRUE(latch.Press(kZ, 90));
    EXPECT_TRUE(latch.Release(kZ));
    EXPECT_FALSE(latch.IsDown(90));
    EXPECT_TRUE(latch.Query(90));
    EXPECT_FALSE(latch.Query(90));
}

TEST(KeyLatch, HeldKeyIsDownAtEveryQuery) {
    KeyLatch latch;
    latch.Press(kZ, 90);
    EXPECT_TRUE(latch.Query(90));
    EXPECT_TRUE(latch.Query(90));
    latch.Release(kZ);
    EXPECT_FALSE(latch.Query(90));
}

TEST(KeyLatch, LatchBelongsToItsOwnKey) {
    KeyLatch latch;
    latch.Press(kZ, 90);
    latch.Release(kZ);
    EXPECT_FALSE(latch.Query(81));
    EXPECT_TRUE(latch.Query(90));
}

TEST(KeyLatch, ReleaseOfAnUpKeyChangesNothing) {
    KeyLatch latch;
    EXPECT_FALSE(latch.Release(kZ));
    EXPECT_FALSE(latch.Query(90));
    // Nor does it take a press of another key with the same VK away.
    latch.Press(kLeftShift, 16);
    EXPECT_FALSE(latch.Release(kRightShift));
    EXPECT_TRUE(latch.IsDown(16));
}

TEST(KeyLatch, RepeatedPressIsNotAnotherPress) {
    KeyLatch latch;
    EXPECT_TRUE(latch.Press(kZ, 90));
    EXPECT_TRUE(latch.Query(90));
    EXPECT_FALSE(latch.Press(kZ, 90));
    EXPECT_TRUE(latch.Release(kZ));  // one release is enough
    EXPECT_FALSE(latch.Query(90));
}

TEST(KeyLatch, VirtualKeyIsDownWhileEitherShiftIs) {
    KeyLatch latch;
    EXPECT_TRUE(latch.Press(kLeftShift, 16));
    EXPECT_FALSE(latch.Press(kRightShift, 16));
    EXPECT_FALSE(latch.Release(kLeftShift));
    EXPECT_TRUE(latch.IsDown(16));
    EXPECT_TRUE(latch.Query(16));
    EXPECT_TRUE(latch.Release(kRightShift));
    EXPECT_FALSE(latch.Query(16));
}

TEST(KeyLatch, ShiftsReleasedInEitherOrder) {
    KeyLatch latch;
    latch.Press(kLeftShift, 16);
    latch.Press(kRightShift, 16);
    latch.Release(kRightShift);
    EXPECT_TRUE(latch.IsDown(16));
    latch.Release(kLeftShift);
    EXPECT_FALSE(latch.IsDown(16));
}

TEST(KeyLatch, ReleaseFollowsTheVirtualKeyOfThePress) {
    KeyLatch latch;
    latch.Press(300, 50);
    EXPECT_TRUE(latch.Release(300));
    EXPECT_FALSE(latch.IsDown(50));
}

TEST(KeyLatch, KeysWithoutVirtualKeyAndOutOfRangeAreIgnored) {
    KeyLatch latch;
    EXPECT_FALSE(latch.Press(93, 0));
    EXPECT_FALSE(latch.Press(-1, 90));
    EXPECT_FALSE(latch.Press(KeyLatch::kKeyIds, 90));
    EXPECT_FALSE(latch.Press(5, kKeyCodes));
    EXPECT_FALSE(latch.Release(-1));
    EXPECT_FALSE(latch.Query(-1));
    EXPECT_FALSE(latch.Query(kKeyCodes));
    EXPECT_FALSE(latch.IsDown(90));
}

KeymapBits KeymapWith(std::initializer_list<int> keycodes) {
    KeymapBits bits{};
    for (int k : keycodes) bits[static_cast<size_t>(k / 8)] |= static_cast<uint8_t>(1 << (k % 8));
    return bits;
}

TEST(KeyLatch, KeymapPressesAndReleasesByKeycode) {
    KeyLatch latch;
    EXPECT_TRUE(latch.ApplyKeymap(KeymapWith({kZ, kRightShift, 9})));
    EXPECT_TRUE(latch.IsDown(90));
    EXPECT_TRUE(latch.IsDown(16));
    EXPECT_TRUE(latch.IsDown(27));
    EXPECT_FALSE(latch.ApplyKeymap(KeymapWith({kZ, kRightShift, 9})));
    EXPECT_TRUE(latch.ApplyKeymap(KeymapWith({kRightShift})));
    EXPECT_FALSE(latch.IsDown(90));
    EXPECT_TRUE(latch.IsDown(16));
    // The press is latched though the key is up again.
    EXPECT_TRUE(latch.Query(90));
    EXPECT_FALSE(latch.Query(90));
}

TEST(KeyLatch, KeymapAgreesWithEvents) {
    KeyLatch latch;
    latch.Press(kLeftShift, 16);  // an event, then the keymap saying the same
    EXPECT_FALSE(latch.ApplyKeymap(KeymapWith({kLeftShift})));
    EXPECT_TRUE(latch.ApplyKeymap(KeymapWith({})));
    EXPECT_FALSE(latch.IsDown(16));
}

TEST(KeyLatch, ReleaseAllLiftsEveryKeyButKeepsTheLatch) {
    KeyLatch latch;
    latch.Press(kZ, 90);
    latch.Press(kLeftShift, 16);
    latch.Press(kRightShift, 16);
    EXPECT_TRUE(latch.ReleaseAll());
    EXPECT_FALSE(latch.IsDown(90));
    EXPECT_FALSE(latch.IsDown(16));
    EXPECT_TRUE(latch.Query(90));
    EXPECT_FALSE(latch.ReleaseAll());
    EXPECT_TRUE(latch.Press(kZ, 90));  // and each can go down again
}

}  // namespace
}  // namespace velkaro
