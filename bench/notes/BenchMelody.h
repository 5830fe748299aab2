#pragma once
// The melodies the note-list benchmarks run on.
#include <random>
#include <string>
#include <vector>

#include "notes/NoteEntry.h"

namespace velkaro::bench {

// `count` entries as recording makes them: notes 36..95 and, one in eight,
// rests, 15..2014 ms long; the same for every run.
inline std::vector<std::string> MakeList(int count) {
    std::mt19937 rng(1);
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int note = rng() % 8 == 0 ? -1 : 36 + static_cast<int>(rng() % 60);
        list.push_back(MakeNoteEntry(note, 15 + static_cast<int>(rng() % 2000)));
    }
    return list;
}

}  // namespace velkaro::bench
