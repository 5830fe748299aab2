#pragma once
#include <array>
#include <bitset>
#include <cstdint>

namespace velkaro {

// Virtual-key codes (the Windows numbering, used throughout as key ids).
enum : int { kVkShift = 16, kVkEscape = 27, kVkDelete = 46 };
constexpr int kKeyCodes = 255;  // codes 0..254

// One bound PC key: its offset from CurrentOctave * 12, its virtual-key code,
// the caption of its on-screen key and the note name shown as its hint.
struct KeyBinding {
    int offset;
    int vk;
    const char* caption;  // the PC key it is, as its on-screen key shows it
};

// The 36 bindings in offset order (-12 .. +23).
extern const std::array<KeyBinding, 36> kKeyBindings;

// Per-key state shared by the keyboard and mouse paths.
struct KeyStateTable {
    // The octave the keys are bound to (CurrentOctave), 1..9.
    int32_t CurrentOctave = 5;
    std::array<int32_t, kKeyCodes> KeyNote{};
    std::array<uint8_t, kKeyCodes> KeyArmed{};
    std::array<uint8_t, kKeyCodes> KeyTimed{};
    std::array<uint8_t, kKeyCodes> KeyMouseHeld{};
    std::array<uint32_t, kKeyCodes> KeyPressTime{};
    // Press tick of the mouse path, kept apart from the keyboard's cell so
    // overlapping mouse and keyboard presses of one key each time their own.
    std::array<uint32_t, kKeyCodes> MousePressTime{};
    // The note a key's press actually started (keyboard and mouse path
    // apart), -1 when none: the octave may move while the key is held, and
    // that note must still be silenced when the key is let go.
    std::array<int32_t, kKeyCodes> KeyStarted = NoNotes();
    std::array<int32_t, kKeyCodes> MouseStarted = NoNotes();
    // The notes a MIDI keyboard holds down at the chosen input: the keys'
    // releases leave them sounding.
    std::bitset<128> InputHeld;

    bool InputHolds(int32_t note) const { return note >= 0 && note < 128 && InputHeld.test(note); }

private:
    static std::array<int32_t, kKeyCodes> NoNotes() {
        std::array<int32_t, kKeyCodes> a;
        a.fill(-1);
        return a;
    }
};

// Sets every KeyNote to -1 and clears KeyMouseHeld, then binds the 36 keys
// to octave * 12 + offset and makes octave the current one.
void BuildKeyMap(KeyStateTable& keys, int32_t octave);

}  // namespace velkaro
