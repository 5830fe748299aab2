#include "performance/OnScreenKeys.h"

#include "performance/KeyMap.h"

namespace velkaro {

const std::array<PanelLayout, 36> kPanels = {{
    {8, 81, false},   {40, 87, false},  {72, 69, false},  {104, 82, false}, {136, 84, false},
    {168, 89, false}, {200, 85, false}, {232, 90, false}, {264, 88, false}, {296, 67, false},
    {328, 86, false}, {360, 66, false}, {392, 78, false}, {424, 77, false}, {456, 188, false},
    {488, 190, false}, {520, 191, false}, {552, 73, false}, {584, 79, false}, {616, 80, false},
    {648, 219, false},
    {32, 50, true},   {64, 51, true},   {128, 53, true},  {160, 54, true},  {192, 55, true},
    {256, 83, true},  {288, 68, true},  {352, 71, true},  {384, 72, true},  {416, 74, true},
    {480, 76, true},  {512, 186, true}, {576, 57, true},  {608, 48, true},  {641, 189, true},
}};

const KeyBinding* BindingForVk(int vk) {
    for (const KeyBinding& b : kKeyBindings)
        if (b.vk == vk) return &b;
    return nullptr;
}

}  // namespace velkaro
