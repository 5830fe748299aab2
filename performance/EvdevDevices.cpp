/*
 * Turns sysfs capability text and raw evdev events into up and down changes of virtual keys. The
 * capability bits decide which nodes count as keyboards; after that, events, resyncs and removals
 * all go through Set, which counts the holders of each X keycode and touches the latch only at the
 * first press and the last release. A device has to be added before its events count, and a Step
 * that asks for a resync is answered with Resync, since dropped events are not replayed.
 */
#include "performance/EvdevDevices.h"

#include <array>
#include <charconv>
#include <cstddef>

#include <QFile>

#include <linux/input.h>

#include "performance/KeyMap.h"

namespace velkaro {

static_assert(KEY_CNT == kEvdevKeyCodes);

namespace {

constexpr int kKeycodeOffset = 8;  // X keycode = evdev code + 8

// Every letter key, by evdev code: a device without them is no typing
// keyboard, whatever else it sends.
constexpr int kLetterKeys[] = {
    KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P,
    KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L,
    KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M,
};

// The virtual key of each X keycode the loop acts on, else 0.
std::array<uint8_t, 256> MakePlayedKeys() {
    std::array<bool, kKeyCodes> played{};
    for (const KeyBinding& binding : kKeyBindings) played[static_cast<size_t>(binding.vk)] = true;
    for (int vk : {kVkShift, kVkDelete, kVkEscape}) played[static_cast<size_t>(vk)] = true;
    std::array<uint8_t, 256> table{};
    for (int keycode = 0; keycode < 256; ++keycode) {
        const int vk = VkFromKeycode(keycode);
        if (vk > 0 && played[static_cast<size_t>(vk)])
            table[static_cast<size_t>(keycode)] = static_cast<uint8_t>(vk);
    }
    return table;
}

int PlayedVkOfKeycode(int keycode) {
    static const std::array<uint8_t, 256> table = MakePlayedKeys();
    if (keycode < 0 || keycode > 255) return 0;
    return table[static_cast<size_t>(keycode)];
}

}  // namespace

CapabilityBits CapabilityBits::Parse(std::string_view text, int wordBits) {
    CapabilityBits bits;
    // A word has to be whole hex digits and fit uint64_t. A refused width is not stored, so Has
    // never divides by zero.
    if (wordBits <= 0 || wordBits > 64 || wordBits % 4 != 0) return bits;
    bits.wordBits_ = wordBits;
    std::vector<uint64_t> words;  // as printed, the most significant first
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\n') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        // Four bits per digit: 64-bit words allow 16 digits, 32-bit words 8. Returning here leaves
        // words_ empty, even when earlier words were good.
        if (end - at > static_cast<size_t>(wordBits / 4)) return bits;
        uint64_t word = 0;
        const auto [next, error] = std::from_chars(text.data() + at, text.data() + end, word, 16);
        if (error != std::errc() || next != text.data() + end) return bits;
        words.push_back(word);
        at = end;
    }
    // With 64-bit words, "3 0" becomes {0, 3}: bits 64 and 65 are set.
    bits.words_.assign(words.rbegin(), words.rend());
    return bits;
}

bool CapabilityBits::Has(int bit) const {
    if (bit < 0) return false;
    const size_t word = static_cast<size_t>(bit / wordBits_);
    if (word >= words_.size()) return false;
    return (words_[word] >> (bit % wordBits_)) & 1;
}

bool IsKeyboard(const CapabilityBits& ev, const CapabilityBits& key) {
    if (!ev.Has(EV_KEY)) return false;
    for (int letter : kLetterKeys)
        if (!key.Has(letter)) return false;
    return true;
}

bool IsEventNodeName(const QString& name) {
    static const QLatin1String prefix("event");
    if (name.size() <= prefix.size() || !name.startsWith(prefix)) return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9')) return false;
    return true;
}

bool ReadsAsKeyboard(const QString& sysDir, const QString& name) {
    const QString dir = sysDir + QLatin1Char('/') + name + QLatin1String("/device/capabilities/");
    // sysfs prints a page at most; anything longer is no capability file.
    const auto read = [&](const char* file) {
        QFile f(dir + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly)) return QByteArray();
        return f.read(4096);
    };
    const auto parse = [](const QByteArray& text) {
        const std::string_view view(text.constData(), static_cast<size_t>(text.size()));
        return CapabilityBits::Parse(view);
    };
    // A file that cannot be opened reads as empty text, which has no bits, so the device is no
    // keyboard.
    return IsKeyboard(parse(read("ev")), parse(read("key")));
}

// KEY_Q is 16, so it is looked up as keycode 24; a code above 247 lands past the table and gives
// 0.
int PlayedVkOfEvdevKey(int code) { return PlayedVkOfKeycode(code + kKeycodeOffset); }

void EvdevKeyboards::Add(int device) { devices_.try_emplace(device); }

bool EvdevKeyboards::Set(Device& device, int keycode, bool down) {
    const size_t k = static_cast<size_t>(keycode);
    // A repeated state stops here, so a device adds at most one to holders_[k] and the count
    // cannot fall below zero.
    if (device.pressed.test(k) == down) return false;
    device.pressed.set(k, down);
    // With two keyboards holding one key the count goes 0, 1, 2, and only the first step presses
    // the latch; on the way back only 1 to 0 releases it. The count moves whatever the latch
    // answers.
    if (down) return holders_[k]++ == 0 && latch_.Press(keycode, PlayedVkOfKeycode(keycode));
    return --holders_[k] == 0 && latch_.Release(keycode);
}

EvdevKeyboards::Step EvdevKeyboards::Apply(int device, uint16_t type, uint16_t code, int32_t value) {
    Step step;
    const auto it = devices_.find(device);
    if (it == devices_.end()) return step;
    Device& d = it->second;
    if (d.dropping) {
        if (type == EV_SYN && code == SYN_REPORT) {
            d.dropping = false;
            step.resync = true;
        }
        return step;
    }
    if (type == EV_SYN && code == SYN_DROPPED) {
        d.dropping = true;
        return step;
    }
    if (type != EV_KEY || (value != 0 && value != 1)) return step;
    const int keycode = code + kKeycodeOffset;
    if (PlayedVkOfKeycode(keycode) == 0) return step;
    step.changed = Set(d, keycode, value == 1);
    return step;
}

bool EvdevKeyboards::Resync(int device, const EvdevKeyBits* down) {
    const auto it = devices_.find(device);
    if (it == devices_.end()) return false;
    bool changed = false;
    // Keycodes below 8 have no evdev code; starting lower would make the bit index negative.
    for (int keycode = kKeycodeOffset; keycode < 256; ++keycode) {
        if (PlayedVkOfKeycode(keycode) == 0) continue;
        const bool isDown = down && down->test(static_cast<size_t>(keycode - kKeycodeOffset));
        // |= still calls Set once changed is true; || would skip the remaining keys.
        changed |= Set(it->second, keycode, isDown);
    }
    return changed;
}

bool EvdevKeyboards::Remove(int device) {
    const auto it = devices_.find(device);
    if (it == devices_.end()) return false;
    bool changed = false;
    // Releasing through Set before the erase gives back this device's share of holders_; otherwise
    // a key it held would stay down for good.
    for (int keycode = 0; keycode < 256; ++keycode) changed |= Set(it->second, keycode, false);
    devices_.erase(it);
    return changed;
}

}  // namespace velkaro
