// Speed of the text note files and of the MIDI export on long note lists.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "notes/NoteEntry.h"
#include "notes/TextFiles.h"
#include "smf/MidiExport.h"

namespace {

using namespace velkaro;

std::vector<std::string> MakeList(size_t count) {
    std::mt19937 rng(1);
    std::vector<std::string> list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const int note = rng() % 8 == 0 ? -1 : 36 + static_cast<int>(rng() % 60);
        list.push_back(MakeNoteEntry(note, 15 + static_cast<int>(rng() % 2000)));
    }
    return list;
}

void BM_SaveNoteFile(benchmark::State& state) {
    const auto list = MakeList(static_cast<size_t>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    for (auto _ : state) SaveNoteFile(path, list);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadNoteFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    SaveNoteFile(path, MakeList(static_cast<size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(LoadNoteFile(path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildMidiExport(benchmark::State& state) {
    const auto list = MakeList(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(BuildMidiExport(list, 120, 0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExportMidiFile(benchmark::State& state) {
    const auto list = MakeList(static_cast<size_t>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("song.mid");
    for (auto _ : state) benchmark::DoNotOptimize(ExportMidiFile(list, 120, 0, path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SaveNoteFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNoteFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMidiExport)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMidiFile)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
