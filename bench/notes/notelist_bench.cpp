// The note list of the real window with 100,000 and 1,000,000 entries:
// appending (one entry, and many one after another as recording does),
// clearing, equalizing, loading, deleting, inserting, clicking, scrolling and
// reading it. Each timed step includes the event processing that follows it
// (the list box's deferred layout and painting). The window is shown on the
// offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/LoopDriver.h"
#include "app/Instrument.h"
#include "app/MainForm.h"
#include "app/Startup.h"
#include "notes/NoteEditing.h"
#include "notes/NoteEntry.h"
#include "notes/UnsavedNotes.h"
#include "tests/fakes/Fakes.h"

namespace {

using namespace velkaro;
using velkaro::testing::FakeKeySource;
using velkaro::testing::RecordingMidiSystem;

constexpr int kLong = 100000;
constexpr int kHuge = 1000000;

std::vector<std::string> MakeList(int count) {
    std::mt19937 rng(1);
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int note = rng() % 8 == 0 ? -1 : 36 + static_cast<int>(rng() % 60);
        list.push_back(MakeNoteEntry(note, 15 + static_cast<int>(rng() % 2000)));
    }
    return list;
}

const std::vector<std::string>& LongList() {
    static const std::vector<std::string> list = MakeList(kLong);
    return list;
}

const std::vector<std::string>& HugeList() {
    static const std::vector<std::string> list = MakeList(kHuge);
    return list;
}

const std::vector<std::string>& ListOf(int64_t count) { return count == kHuge ? HugeList() : LongList(); }

// Lets the window do what it has deferred (layout, painting).
void Settle() { QCoreApplication::processEvents(); }

// Message boxes that say nothing and answer yes.
struct YesPrompts final : Prompts {
    void Tell(QWidget*, const Message&) override {}
    bool Ask(QWidget*, const Message&) override { return true; }
};

// The main window over a MIDI system that only records, shown.
struct Window {
    RecordingMidiSystem midi;
    SteadyClock clock;
    FakeKeySource source;
    YesPrompts prompts;  // the clear command's question is answered yes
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
    void setCurrentEntry(int row) { notes().SetCurrentEntry(row); }
    void keep(UnsavedNotes& keeper) { keeper.Attach(&notes()); }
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
        w.setCurrentEntry(row);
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
    w.setCurrentEntry(kLong / 2);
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
    w.setCurrentEntry(kLong / 2);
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
    w.keep(keeper);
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
BENCHMARK(BM_ReadAll100k)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    VelkaroApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
