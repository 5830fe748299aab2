#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include <QString>

#include "performance/PhysicalKeys.h"

namespace velkaro {

// The Linux kernel's input devices (evdev) as the desktop key source reads
// them: which nodes are keyboards, which of their keys the program acts on,
// and the key state they add up to. No file descriptors here.

// Key codes of the kernel (KEY_CNT): EVIOCGKEY's bitmap has one bit each.
constexpr int kEvdevKeyCodes = 0x300;
using EvdevKeyBits = std::bitset<kEvdevKeyCodes>;

// A capability bitmap as sysfs prints it (device/capabilities/ev, .../key):
// hexadecimal words of the kernel's `long`, separated by spaces, the most
// significant word first, so the word of bits 0.. is the last one. Text
// that is no such bitmap (or a word wider than `wordBits`) has no bit set:
// the device it describes is left alone.
class CapabilityBits {
public:
    // The kernel's long is the userland's here, as udev assumes too.
    static constexpr int kLongBits = static_cast<int>(sizeof(unsigned long) * 8);

    static CapabilityBits Parse(std::string_view text, int wordBits = kLongBits);
    bool Has(int bit) const;

private:
    std::vector<uint64_t> words_;  // the word of bit 0 first
    int wordBits_ = kLongBits;
};

// A keyboard to play on: it sends keys (EV_KEY) and has every letter. Mice,
// power buttons, lid switches, media-key and keypad devices do not.
bool IsKeyboard(const CapabilityBits& ev, const CapabilityBits& key);

// "event" followed by digits, the nodes of evdev devices in /dev/input.
bool IsEventNodeName(const QString& name);

// Whether the device of node `name` is a keyboard, by the capabilities
// sysfs reports at `<sysDir>/<name>/device/capabilities/`. False when they
// cannot be read.
bool ReadsAsKeyboard(const QString& sysDir, const QString& name);

// The virtual key of evdev key code `code` when the keyboard loop acts on it
// (a note key of the key map, Shift, Delete or Esc), else 0.
int PlayedVkOfEvdevKey(int code);

// The key state of several keyboards. Each device keeps its own pressed
// keys, only those PlayedVkOfEvdevKey names; a physical key (by X keycode)
// is down while any device holds it, and the latch follows those keys, so a
// virtual key is down while any device holds any key read as it.
class EvdevKeyboards {
public:
    struct Step {
        bool changed = false;  // a virtual key went up or down
        bool resync = false;   // events were lost: read the device's state now
    };

    void Add(int device);
    // One input_event of `device`. Auto-repeats (value 2) are ignored, and so
    // is every key not played. After SYN_DROPPED every event up to and
    // including the next SYN_REPORT is dropped; that SYN_REPORT asks for a
    // resync.
    Step Apply(int device, uint16_t type, uint16_t code, int32_t value);
    // Brings the device's keys to `down` (evdev key codes); nullptr when its
    // state cannot be read, which counts every key of it as up. Returns
    // true when a virtual key changed.
    bool Resync(int device, const EvdevKeyBits* down);
    // The device is gone: every key it held goes up. Returns true when a
    // virtual key changed.
    bool Remove(int device);

    KeyLatch& latch() { return latch_; }
    const KeyLatch& latch() const { return latch_; }

private:
    struct Device {
        std::bitset<256> pressed;  // by X keycode
        bool dropping = false;
    };
    bool Set(Device& device, int keycode, bool down);

    std::map<int, Device> devices_;
    // How many devices hold each X keycode down.
    std::array<uint16_t, 256> holders_{};
    KeyLatch latch_;
};

}  // namespace velkaro
