#pragma once
#include <array>

namespace velkaro {

// Geometry of the 36 on-screen keys, Panel1..Panel36 in order: 21 white keys
// then 15 black keys. Caption and hint come from the key's binding (vk).
struct PanelLayout {
    int left;
    int vk;
    bool black;
};

constexpr int kPanelTop = 190;
constexpr int kWhiteWidth = 33, kWhiteHeight = 150;
constexpr int kBlackWidth = 17, kBlackHeight = 90;

extern const std::array<PanelLayout, 36> kPanels;

struct KeyBinding;
// The binding shown by a key (by its vk), or nullptr.
const KeyBinding* BindingForVk(int vk);

}  // namespace velkaro
