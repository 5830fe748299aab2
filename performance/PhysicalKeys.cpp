#include "performance/PhysicalKeys.h"

#include <cstddef>
#include <utility>

namespace velkaro {

namespace {

// X keycode -> virtual-key code for the keys of a standard PC keyboard
// (105 keys, ISO or ANSI). The keypad gives the digit codes Windows reports
// with Num Lock on; both keys of a pair (Shift, Ctrl, Alt, the two Enters)
// give the shared code.
constexpr std::pair<uint8_t, uint8_t> kKeys[] = {
    {9, 27},    // Escape
    {10, 49},   {11, 50},  {12, 51},  {13, 52},  {14, 53},   // 1 2 3 4 5
    {15, 54},   {16, 55},  {17, 56},  {18, 57},  {19, 48},   // 6 7 8 9 0
    {20, 189},  // -   VK_OEM_MINUS
    {21, 187},  // =   VK_OEM_PLUS
    {22, 8},    // Backspace
    {23, 9},    // Tab
    {24, 81},   {25, 87},  {26, 69},  {27, 82},  {28, 84},   // Q W E R T
    {29, 89},   {30, 85},  {31, 73},  {32, 79},  {33, 80},   // Y U I O P
    {34, 219},  // [   VK_OEM_4
    {35, 221},  // ]   VK_OEM_6
    {36, 13},   // Return
    {37, 17},   // left Ctrl
    {38, 65},   {39, 83},  {40, 68},  {41, 70},  {42, 71},   // A S D F G
    {43, 72},   {44, 74},  {45, 75},  {46, 76},              // H J K L
    {47, 186},  // ;   VK_OEM_1
    {48, 222},  // '   VK_OEM_7
    {49, 192},  // `   VK_OEM_3
    {50, 16},   // left Shift
    {51, 220},  // \   VK_OEM_5
    {52, 90},   {53, 88},  {54, 67},  {55, 86},  {56, 66},   // Z X C V B
    {57, 78},   {58, 77},                                    // N M
    {59, 188},  // ,   VK_OEM_COMMA
    {60, 190},  // .   VK_OEM_PERIOD
    {61, 191},  // /   VK_OEM_2
    {62, 16},   // right Shift
    {63, 106},  // keypad *
    {64, 18},   // left Alt
    {65, 32},   // Space
    {66, 20},   // Caps Lock
    {67, 112},  {68, 113}, {69, 114}, {70, 115}, {71, 116},  // F1 .. F5
    {72, 117},  {73, 118}, {74, 119}, {75, 120}, {76, 121},  // F6 .. F10
    {77, 144},  // Num Lock
    {78, 145},  // Scroll Lock
    {79, 103},  {80, 104}, {81, 105},  // keypad 7 8 9
    {82, 109},  // keypad -
    {83, 100},  {84, 101}, {85, 102},  // keypad 4 5 6
    {86, 107},  // keypad +
    {87, 97},   {88, 98},  {89, 99},   // keypad 1 2 3
    {90, 96},   // keypad 0
    {91, 110},  // keypad .
    {94, 226},  // the ISO key between left Shift and Z, VK_OEM_102
    {95, 122},  {96, 123},  // F11 F12
    {104, 13},  // keypad Enter
    {105, 17},  // right Ctrl
    {106, 111}, // keypad /
    {107, 44},  // Print Screen
    {108, 18},  // right Alt (AltGr)
    {110, 36},  // Home
    {111, 38},  // Up
    {112, 33},  // Page Up
    {113, 37},  // Left
    {114, 39},  // Right
    {115, 35},  // End
    {116, 40},  // Down
    {117, 34},  // Page Down
    {118, 45},  // Insert
    {119, 46},  // Delete
    {127, 19},  // Pause
    {133, 91},  // left Windows key
    {134, 92},  // right Windows key
    {135, 93},  // Menu
    {191, 124}, {192, 125}, {193, 126}, {194, 127}, {195, 128}, {196, 129},  // F13 .. F18
    {197, 130}, {198, 131}, {199, 132}, {200, 133}, {201, 134}, {202, 135},  // F19 .. F24
};

constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> table{};
    for (const auto& [keycode, vk] : kKeys) table[keycode] = vk;
    return table;
}

constexpr std::array<uint8_t, 256> kVkOfKeycode = MakeTable();

}  // namespace

int VkFromKeycode(int keycode) {
    if (keycode < 0 || keycode > 255) return 0;
    return kVkOfKeycode[static_cast<std::size_t>(keycode)];
}

bool KeyLatch::Press(int keyId, int vk) {
    if (keyId < 0 || keyId >= kKeyIds || vk <= 0 || vk >= kKeyCodes) return false;
    uint8_t& as = pressedAs_[static_cast<std::size_t>(keyId)];
    if (as != 0) return false;  // already down
    as = static_cast<uint8_t>(vk);
    if (downCount_[static_cast<std::size_t>(vk)]++ != 0) return false;  // the other key holds it
    latched_[static_cast<std::size_t>(vk)] = 1;
    return true;
}

bool KeyLatch::Release(int keyId) {
    if (keyId < 0 || keyId >= kKeyIds) return false;
    uint8_t& as = pressedAs_[static_cast<std::size_t>(keyId)];
    if (as == 0) return false;  // already up
    const std::size_t vk = as;
    as = 0;
    return --downCount_[vk] == 0;
}

bool KeyLatch::ReleaseAll() {
    bool changed = false;
    for (int id = 0; id < kKeyIds; ++id) changed |= Release(id);
    return changed;
}

bool KeyLatch::ApplyKeymap(const KeymapBits& keys) {
    bool changed = false;
    for (int keycode = 0; keycode < 256; ++keycode) {
        const bool down = (keys[static_cast<std::size_t>(keycode / 8)] >> (keycode % 8)) & 1;
        if (down)
            changed |= Press(keycode, VkFromKeycode(keycode));
        else
            changed |= Release(keycode);
    }
    return changed;
}

bool KeyLatch::Query(int vk) {
    if (vk < 0 || vk >= kKeyCodes) return false;
    const std::size_t i = static_cast<std::size_t>(vk);
    const bool result = downCount_[i] != 0 || latched_[i] != 0;
    latched_[i] = 0;
    return result;
}

bool KeyLatch::IsDown(int vk) const {
    if (vk < 0 || vk >= kKeyCodes) return false;
    return downCount_[static_cast<std::size_t>(vk)] != 0;
}

}  // namespace velkaro
