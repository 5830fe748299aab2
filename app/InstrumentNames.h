#pragma once
#include <array>

namespace velkaro {

// The instrument list's names of the 128 General MIDI programs, in program
// order: the entry's position in the list is the program number sent. UTF-8.
constexpr int kInstrumentCount = 128;
extern const std::array<const char*, kInstrumentCount> kInstrumentNames;

}  // namespace velkaro
