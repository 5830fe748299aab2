#include "performance/KeyMap.h"

namespace velkaro {

const std::array<KeyBinding, 36> kKeyBindings = {{
    {-12, 81, "Q"}, {-11, 50, "2"}, {-10, 87, "W"}, {-9, 51, "3"},
    {-8, 69, "E"}, {-7, 82, "R"}, {-6, 53, "5"}, {-5, 84, "T"},
    {-4, 54, "6"}, {-3, 89, "Y"}, {-2, 55, "7"}, {-1, 85, "U"},
    {0, 90, "Z"}, {1, 83, "S"}, {2, 88, "X"}, {3, 68, "D"},
    {4, 67, "C"}, {5, 86, "V"}, {6, 71, "G"}, {7, 66, "B"},
    {8, 72, "H"}, {9, 78, "N"}, {10, 74, "J"}, {11, 77, "M"},
    {12, 188, ","}, {13, 76, "L"}, {14, 190, "."}, {15, 186, ";"},
    {16, 191, "/"}, {17, 73, "I"}, {18, 57, "9"}, {19, 79, "O"},
    {20, 48, "0"}, {21, 80, "P"}, {22, 189, "-"}, {23, 219, "["},
}};

void BuildKeyMap(KeyStateTable& keys, int32_t octave) {
    keys.CurrentOctave = octave;
    keys.KeyNote.fill(-1);
    keys.KeyMouseHeld.fill(0);
    for (const KeyBinding& b : kKeyBindings) keys.KeyNote[b.vk] = octave * 12 + b.offset;
}

}  // namespace velkaro
