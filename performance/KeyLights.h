#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "performance/KeyMap.h"

namespace velkaro {

// Which on-screen keys are drawn pressed: a key is down while the PC
// keyboard or the mouse holds it, or while a playback (the list, a clicked
// entry, a demo tune) sounds the note it is bound to in the current octave.
// It tells the window only the keys whose look changes, so an unchanged key
// is never repainted.
class KeyLights {
public:
    // show(vk, pressed): the key with that virtual-key code changes its look.
    using Show = std::function<void(int vk, bool pressed)>;

    explicit KeyLights(const KeyStateTable& keys) : keys_(keys) {}

    void SetShow(Show show) { show_ = std::move(show); }

    // The PC keyboard or the mouse presses or lets go of the key.
    void Hold(int vk, bool down);
    // A playback starts or ends a note. Plays of one note may overlap (a
    // click on an entry during a tune): it sounds until the last one ends.
    void Playing(int32_t note, bool on);
    // The key map has moved to another octave: keys follow their new notes.
    void Rebind();

    bool Pressed(int vk) const { return vk >= 0 && vk < kKeyCodes && shown_[Index(vk)]; }

private:
    static size_t Index(int vk) { return static_cast<size_t>(vk); }
    bool Wanted(int vk) const;
    void Update(int vk);

    const KeyStateTable& keys_;
    Show show_;
    std::array<bool, kKeyCodes> held_{};
    std::array<bool, kKeyCodes> shown_{};
    std::array<int, 128> playing_{};  // overlapping plays of each note
};

}  // namespace velkaro
