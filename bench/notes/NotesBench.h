#pragma once
// What the note-list benchmarks share: the melodies they run on, quiet
// message boxes, and their main on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/LoopDriver.h"
#include "app/Prompts.h"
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

// Lets the window do what it has deferred (layout, painting).
inline void Settle() { QCoreApplication::processEvents(); }

// Message boxes that say nothing and answer yes (the clear command's
// question among them).
struct YesPrompts final : Prompts {
    void Tell(QWidget*, const Message&) override {}
    bool Ask(QWidget*, const Message&) override { return true; }
};

// Runs the benchmarks inside the program's application object, on the
// offscreen platform unless another one is asked for; `done` lets go of
// what they kept before the application goes.
inline int RunBenchmarks(int argc, char** argv, const std::function<void()>& done) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    VelkaroApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    done();
    return 0;
}

}  // namespace velkaro::bench
