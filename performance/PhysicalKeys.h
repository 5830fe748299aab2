#pragma once
#include <array>
#include <cstdint>

#include "performance/KeyMap.h"

namespace velkaro {

// Physical keys of a PC keyboard, named by their X keycode (the Linux evdev
// code + 8, the code X11 and Wayland report whatever the layout), and the
// virtual-key code each one is read as. So "Q" is keycode 24 and VK 81 under
// a Russian layout just as under the US one.

// The virtual-key code of the key at X keycode `keycode`, or 0 for a code
// with no virtual key (or outside 0..255).
int VkFromKeycode(int keycode);

// The state of the XQueryKeymap reply: bit (k % 8) of byte (k / 8) is set
// while keycode k is down.
using KeymapBits = std::array<uint8_t, 32>;

// The key state by virtual-key code, fed with the presses and releases of
// physical keys. A virtual key is down while any physical key read as it is
// down (the two Shifts are both VK 16), and it latches every press, so a
// press that is over before the next query still counts once, as with
// GetAsyncKeyState. Events are idempotent: a press of a key that is already
// down, or a release of a key that is up, changes nothing.
class KeyLatch {
public:
    // Physical key ids: X keycodes 0..255, and above them whatever ids a
    // source needs for keys it knows no keycode of.
    static constexpr int kKeyIds = 512;

    // The physical key `keyId` went down, read as virtual key `vk` (0 for a
    // key with no virtual key, which is ignored). Returns true when the
    // state of `vk` changed.
    bool Press(int keyId, int vk);
    // The physical key `keyId` went up; the virtual key it was pressed as
    // follows. Returns true when the state of that virtual key changed.
    bool Release(int keyId);
    // Every physical key goes up (the keyboard was lost). Returns true when
    // any virtual key changed.
    bool ReleaseAll();
    // Brings the X keycodes to the state of an XQueryKeymap reply, each
    // keycode read as VkFromKeycode. Returns true when any virtual key changed.
    bool ApplyKeymap(const KeymapBits& keys);

    // True when `vk` is down now or was pressed since the previous Query of
    // it; resets that latch.
    bool Query(int vk);
    // Forgets every latched press: keys that are up now read as up.
    void DropLatches() { latched_.fill(0); }
    // True while `vk` is down; leaves the latch alone.
    bool IsDown(int vk) const;

private:
    // The virtual key each physical key went down as; 0 while it is up.
    std::array<uint8_t, kKeyIds> pressedAs_{};
    // How many physical keys hold each virtual key down.
    std::array<uint8_t, kKeyCodes> downCount_{};
    // Pressed since the previous query.
    std::array<uint8_t, kKeyCodes> latched_{};
};

}  // namespace velkaro
