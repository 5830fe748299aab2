#include "performance/KeyLights.h"

namespace velkaro {

bool KeyLights::Wanted(int vk) const {
    if (held_[Index(vk)]) return true;
    const int32_t note = keys_.KeyNote[Index(vk)];
    return note >= 0 && note < 128 && playing_[static_cast<size_t>(note)] > 0;
}

void KeyLights::Update(int vk) {
    const bool wanted = Wanted(vk);
    if (shown_[Index(vk)] == wanted) return;
    shown_[Index(vk)] = wanted;
    if (show_) show_(vk, wanted);
}

void KeyLights::Hold(int vk, bool down) {
    if (vk < 0 || vk >= kKeyCodes) return;
    held_[Index(vk)] = down;
    Update(vk);
}

void KeyLights::Playing(int32_t note, bool on) {
    if (note < 0 || note >= 128) return;
    int& count = playing_[static_cast<size_t>(note)];
    count = on ? count + 1 : (count > 0 ? count - 1 : 0);
    for (const KeyBinding& b : kKeyBindings)
        if (keys_.KeyNote[Index(b.vk)] == note) Update(b.vk);
}

void KeyLights::Rebind() {
    for (const KeyBinding& b : kKeyBindings) Update(b.vk);
}

}  // namespace velkaro
