#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velkaro {

// The grids of "Выровнять по доле", in the list's unit (milliseconds at
// tempo 120): a quarter note is 500, an eighth 250, a sixteenth 125, each a
// whole number of the export's 25 ms ticks.
inline constexpr int32_t kQuarterGrid = 500;
inline constexpr int32_t kEighthGrid = 250;
inline constexpr int32_t kSixteenthGrid = 125;

// Puts every note and rest boundary of the entries on the nearest line of a
// grid (a tie goes to the later line). The boundaries are the running sums of
// the durations, so rounding errors never add up along the list; an entry
// that would shrink to nothing keeps one grid step, pushing the boundaries
// after it as far as needed (the entries after it give the time back as soon
// as they are long enough). Negative durations count as no time, as they do
// in playback.
//
// Every entry is parsed first (ParseNoteEntry), so an entry that does not
// convert fails with its conversion error and nothing is rewritten. The
// result has the same notes in the same order, written as the program
// writes entries ("60(500)"). grid > 0.
std::vector<std::string> QuantizeEntries(const std::vector<std::string>& entries, int32_t grid);

}  // namespace velkaro
