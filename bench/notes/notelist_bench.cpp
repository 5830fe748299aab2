// The note list of the real window with 100,000 and 1,000,000 entries:
// appending (one entry, and many one after another as recording does),
// clearing, equalizing, loading, deleting, inserting, clicking, scrolling and
// reading it; and undo and redo of each command on 1,000,000 entries, with
// the memory the history takes for 1,000 appends. Each timed step includes the event processing that follows it
// (the list box's deferred layout and painting). The window is shown on the
// offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <functional>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Instrument.h"
#include "app/LoopDriver.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "bench/notes/NotesBench.h"
#include "notes/NoteEditing.h"
#include "notes/NoteEntry.h"
#include "notes/NoteHistory.h"
#include "notes/UnsavedNotes.h"
#include "tests/fakes/Fakes.h"

namespace {

using namespace velkaro;
using velkaro::testing::RecordingMidiSystem;

constexpr int kLong = 100000;
constexpr int kHuge = 1000000;

const std::vector<std::string>& LongList() {
    static const std::vector<std::string> list = bench::MakeList(kLong);
    return list;
}

const std::vector<std::string>& HugeList() {
    static const std::vector<std::string> list = bench::MakeList(kHuge);
    return list;
}

const std::vector<std::string>& ListOf(int64_t count) { return count == kHuge ? HugeList() : LongList(); }

using bench::Settle;

// The main window and its instrument over a MIDI system that only records,
// keys from a key source set by hand, shown.
struct Window {
    RecordingMidiSystem midi;
    SteadyClock clock;
    velkaro::testing::FakeKeySource source;
    bench::YesPrompts prompts;  // the clear command's question is answered yes
    NoteList melody;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<Instrument> instrument;
    QListView* list = nullptr;
    QLineEdit *nte = nullptr, *lng = nullptr;

    Window() {
        form = std::make_unique<TForm1>(melody, nullptr, &prompts);
        instrument = std::make_unique<Instrument>(midi, clock, source, *form, form->notes());
        StartInstrument(*form, *instrument, nullptr);
        list = form->findChild<QListView*>(QStringLiteral("rmbNotes"));
        nte = form->findChild<QLineEdit*>(QStringLiteral("nte"));
        lng = form->findChild<QLineEdit*>(QStringLiteral("lng"));
        form->show();
        for (int i = 0; i < 10; ++i) Settle();
    }
    ~Window() {
        instrument.reset();
        form.reset();
    }
    NoteList& notes() { return form->notes(); }
    // A recorded note: appended and selected.
    void append(const std::string& entry) { instrument->melody().AppendEntry(entry); }
    void fill(const std::vector<std::string>& entries) {
        notes().SetAll(entries);
        Settle();
    }
};

std::unique_ptr<Window> theWindow;

Window& TheWindow() {
    if (!theWindow) theWindow = std::make_unique<Window>();
    return *theWindow;
}

// One recorded note appended to a long list, and the event loop turned.
void BM_AppendOne(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(ListOf(st.range(0)));
    for (auto _ : st) {
        w.append("60(250)");
        Settle();
    }
    st.counters["entries_after"] = w.notes().Count();
}

// Appends one after another, as recorded notes come (each appended and
// selected), with the event loop turning only at the end (a burst) or after
// every append (arg 1: as the keyboard loop lets it between its passes).
void BM_AppendMany(benchmark::State& st) {
    Window& w = TheWindow();
    const int count = static_cast<int>(st.range(0));
    const bool settleEach = st.range(1) != 0;
    const auto& list = ListOf(count);
    for (auto _ : st) {
        st.PauseTiming();
        w.fill({});
        st.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            w.append(list[static_cast<size_t>(i)]);
            if (settleEach) Settle();
        }
        Settle();
    }
    st.counters["entries"] = w.notes().Count();
}

void BM_Clear100k(benchmark::State& st) {
    Window& w = TheWindow();
    for (auto _ : st) {
        st.PauseTiming();
        w.fill(LongList());
        w.notes().Select(kLong / 2);
        st.ResumeTiming();
        w.form->N10Click();  // answered yes
        Settle();
    }
}

void BM_Equalize(benchmark::State& st) {
    Window& w = TheWindow();
    const int count = static_cast<int>(st.range(0));
    w.lng->setText(QStringLiteral("250"));
    for (auto _ : st) {
        st.PauseTiming();
        w.fill(ListOf(count));
        st.ResumeTiming();
        w.form->N34Click();
        Settle();
    }
    if (w.notes().At(count - 1).find("(250)") == std::string::npos) st.SkipWithError("not equalized");
}

void BM_Load(benchmark::State& st) {
    Window& w = TheWindow();
    for (auto _ : st) {
        st.PauseTiming();
        w.fill({});
        std::vector<std::string> copy = ListOf(st.range(0));
        st.ResumeTiming();
        w.notes().SetAll(std::move(copy));  // what loading a text file does with what it read
        Settle();
    }
}

void BM_Reload100kOver100k(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(LongList());
    for (auto _ : st) {
        st.PauseTiming();
        std::vector<std::string> copy = LongList();
        st.ResumeTiming();
        w.notes().SetAll(std::move(copy));
        Settle();
    }
}

// Delete with the selection and CurrentEntry in the middle, at the start and
// at the end of a 100,000-entry list; each delete leaves the next one set up.
void BM_DeleteFrom100k(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(LongList());
    const int where = static_cast<int>(st.range(0));  // 0 start, 1 middle, 2 end
    for (auto _ : st) {
        st.PauseTiming();
        const int count = w.notes().Count();
        const int row = where == 0 ? 0 : where == 1 ? count / 2 : count - 1;
        w.notes().Select(row);
        w.notes().SetCurrentEntry(row);
        if (count < kLong - 5000) w.fill(LongList());
        st.ResumeTiming();
        w.form->N11Click();
        Settle();
    }
}

void BM_InsertInto100k(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(LongList());
    w.notes().Select(kLong / 2 + 10);
    w.notes().SetCurrentEntry(kLong / 2);
    w.nte->setText(QStringLiteral("60"));
    w.lng->setText(QStringLiteral("250"));
    for (auto _ : st) {
        w.form->N12Click();
        Settle();
    }
}

void BM_ApplyIn100k(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(LongList());
    w.notes().Select(kLong / 2 + 10);
    w.notes().SetCurrentEntry(kLong / 2);
    for (auto _ : st) {
        w.form->Button1Click();
        Settle();
    }
}

// A click on an entry near the end, after an insertion above it (the
// selection's row must be found again); the entry lasts no time.
void BM_ClickIn100k(benchmark::State& st) {
    Window& w = TheWindow();
    std::vector<std::string> list = LongList();
    list.back() = "60(1)";
    w.fill(list);
    for (auto _ : st) {
        st.PauseTiming();
        w.notes().Insert(0, "-1(1)");
        w.notes().Select(w.notes().Count() - 1);
        st.ResumeTiming();
        w.form->rmbNotesClick();
        Settle();
    }
}

// Scrolling through a long list: the scroll bar moved to 65 places from top
// to bottom, each shown at once.
void BM_Scroll(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(ListOf(st.range(0)));
    QScrollBar* bar = w.list->verticalScrollBar();
    for (auto _ : st) {
        for (int i = 0; i <= 64; ++i) {
            bar->setValue(static_cast<int>(static_cast<int64_t>(bar->maximum()) * i / 64));
            w.list->viewport()->repaint();
        }
    }
    if (bar->maximum() < st.range(0) - 20) st.SkipWithError("not scrollable");
}

void BM_ReadAll100k(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(LongList());
    for (auto _ : st) benchmark::DoNotOptimize(w.notes().All());
}

// The recovery file of a 100,000-entry list brought up to date: the copy of
// the list taken on the window's thread (arg 0), and that plus the write on
// the worker, waited for (arg 1: the whole of one write, as at the end).
void BM_KeepUnsaved100k(benchmark::State& st) {
    Window& w = TheWindow();
    w.fill(LongList());
    QTemporaryDir dir;
    SteadyClock clock;
    UnsavedNotes keeper(dir.filePath(QStringLiteral("unsaved")), clock);
    keeper.Attach(&w.notes());
    const bool wait = st.range(0) != 0;
    for (auto _ : st) {
        if (wait) {
            w.notes().Select(-1);  // a change, so every round writes
            keeper.Changed();
            keeper.Flush();
        } else {
            benchmark::DoNotOptimize(RecoveryFileText(w.notes().All()));
        }
    }
    keeper.Flush();
    st.counters["bytes"] = static_cast<double>(RecoveryFileText(LongList()).size());
}

// Undo and redo of one command on a list of 1,000,000 entries: the command
// is made once on the list, then each round undoes it (timed in BM_Undo,
// untimed in BM_Redo) and redoes it (the other way round), the event loop
// turned after each. The selection and CurrentEntry stand in the middle.
struct UndoCase {
    const char* name;
    std::function<void(Window&)> command;
};

const UndoCase kUndoCases[] = {
    {"append", [](Window& w) { w.append("60(250)"); }},
    {"apply", [](Window& w) { w.form->Button1Click(); }},
    {"insert", [](Window& w) { w.form->N12Click(); }},
    {"delete", [](Window& w) { w.form->N11Click(); }},
    {"rest", [](Window& w) { w.form->N28Click(); }},
    {"clear", [](Window& w) { w.form->N10Click(); }},
    {"equalize", [](Window& w) { w.form->N34Click(); }},
    {"load", [](Window& w) {
         NoteHistory::Scope step(&w.instrument->history(), EditKind::LoadText);
         w.notes().SetAll(LongList());
     }},
    {"add played 1000", [](Window& w) {
         std::vector<std::string> phrase(LongList().begin(), LongList().begin() + 1000);
         w.instrument->editor().AppendPlayed(std::move(phrase));
     }},
};

void SetUpUndo(Window& w, const UndoCase& c) {
    w.fill(HugeList());
    w.notes().Select(kHuge / 2);
    w.notes().SetCurrentEntry(kHuge / 2);
    w.nte->setText(QStringLiteral("60"));
    w.lng->setText(QStringLiteral("250"));
    c.command(w);
    Settle();
}

void BM_Undo(benchmark::State& st) {
    Window& w = TheWindow();
    const UndoCase& c = kUndoCases[st.range(0)];
    st.SetLabel(c.name);
    SetUpUndo(w, c);
    NoteHistory& history = w.instrument->history();
    for (auto _ : st) {
        history.Undo();
        Settle();
        st.PauseTiming();
        history.Redo();
        Settle();
        st.ResumeTiming();
    }
    st.counters["history_MB"] = static_cast<double>(history.Bytes()) / (1 << 20);
}

void BM_Redo(benchmark::State& st) {
    Window& w = TheWindow();
    const UndoCase& c = kUndoCases[st.range(0)];
    st.SetLabel(c.name);
    SetUpUndo(w, c);
    NoteHistory& history = w.instrument->history();
    for (auto _ : st) {
        st.PauseTiming();
        history.Undo();
        Settle();
        st.ResumeTiming();
        history.Redo();
        Settle();
    }
}

// 1,000 recorded notes appended to a list of 1,000,000, each a step of the
// history, beside the same appends to a list without one: what the heap
// grew by in each case, and what the history counts for itself.
size_t HeapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void BM_MemoryOf1000Appends(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        NoteList plain, kept;
        plain.SetAll(HugeList());
        kept.SetAll(HugeList());
        plain.Append("60(250)");  // the arrays grow here, not below
        kept.Append("60(250)");
        NoteHistory history(kept);
        RunSignal run;
        velkaro::testing::FakeClock clock;
        velkaro::testing::FakePump pump(clock);
        RecordingMidiSystem sys;
        MidiOutput out(sys);
        Waiter waiter(run, clock, pump, out);
        MelodyPlayer player(waiter);
        NoteEditor plainEditor(plain, player), keptEditor(kept, player, &history);
        size_t before = HeapInUse();
        st.ResumeTiming();
        for (int i = 0; i < 1000; ++i) plainEditor.AppendRecorded("60(250)");
        st.PauseTiming();
        const size_t appends = HeapInUse() - before;
        before = HeapInUse();
        st.ResumeTiming();
        for (int i = 0; i < 1000; ++i) keptEditor.AppendRecorded("60(250)");
        st.PauseTiming();
        const size_t withHistory = HeapInUse() - before;
        st.counters["appends_KB"] = static_cast<double>(appends) / 1024;
        st.counters["with_history_KB"] = static_cast<double>(withHistory) / 1024;
        st.counters["history_counts_KB"] = static_cast<double>(history.Bytes()) / 1024;
        st.ResumeTiming();
    }
}

BENCHMARK(BM_AppendOne)->Arg(kLong)->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendOne)->Arg(kHuge)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendMany)->Args({kLong, 0})->Args({kHuge, 0})->Args({1000, 1})->Args({10000, 1})
    ->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clear100k)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Equalize)->Arg(kLong)->Arg(kHuge)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(kLong)->Arg(kHuge)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reload100kOver100k)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFrom100k)->Arg(0)->Arg(1)->Arg(2)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertInto100k)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyIn100k)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickIn100k)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeepUnsaved100k)->Arg(0)->Arg(1)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll)->Arg(kLong)->Arg(kHuge)->Iterations(10)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->DenseRange(0, 8)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redo)->DenseRange(0, 8)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOf1000Appends)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAll100k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velkaro::bench::RunBenchmarks(argc, argv, [] { theWindow.reset(); });
}
