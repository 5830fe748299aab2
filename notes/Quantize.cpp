#include "notes/Quantize.h"

#include <algorithm>

#include "notes/NoteEntry.h"

namespace velkaro {

std::vector<std::string> QuantizeEntries(const std::vector<std::string>& entries, int32_t grid) {
    std::vector<ParsedEntry> parsed;
    parsed.reserve(entries.size());
    for (const std::string& entry : entries) parsed.push_back(ParseNoteEntry(entry));

    std::vector<std::string> result;
    result.reserve(parsed.size());
    int64_t played = 0;   // the running sum of the durations as they were
    int64_t placed = 0;   // the boundary before the entry, on the grid
    for (const ParsedEntry& e : parsed) {
        played += std::max<int32_t>(e.duration, 0);
        const int64_t nearest = (played + grid / 2) / grid * grid;
        const int64_t end = std::max(nearest, placed + grid);
        result.push_back(MakeNoteEntry(e.note, end - placed));
        placed = end;
    }
    return result;
}

}  // namespace velkaro
