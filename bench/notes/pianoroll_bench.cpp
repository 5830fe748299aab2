// The note roll over long melodies: opening it on 1,000,000 entries, a
// repaint of its whole view at scales from the largest to the whole melody,
// appending to the melody with the roll's index following (against the list
// alone), a load with the roll open, and a recorded note on the real window
// with the roll open and without it, and key to SendNote while recording
// with the roll open and without it. Shown on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QSlider>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Instrument.h"
#include "app/LoopDriver.h"
#include "app/MainForm.h"
#include "app/PianoRollView.h"
#include "app/PianoRollWindow.h"
#include "app/Startup.h"
#include "bench/notes/NotesBench.h"
#include "notes/NoteTimeIndex.h"
#include "tests/fakes/Fakes.h"

namespace {

using namespace velkaro;

constexpr int kHuge = 1000000;

const std::vector<std::string>& HugeList() {
    static const std::vector<std::string> list = bench::MakeList(kHuge);
    return list;
}

using bench::Settle;

// A player and a clock for the roll to listen to.
struct Playback : testing::FakeTimedOutput {
    MelodyPlayer player{waiter};
};

// The roll made, shown and painted once over a melody of 1,000,000 entries
// that the list holds already: what "Нотная лента" costs the first time.
void BM_OpenOnAMillion(benchmark::State& st) {
    NoteList list;
    list.SetAll(HugeList());
    Playback playback;
    for (auto _ : st) {
        auto roll = std::make_unique<PianoRollWindow>(list, playback.player, playback.clock);
        roll->ShowInFront();
        roll->view()->viewport()->repaint();
        Settle();
        st.PauseTiming();
        roll.reset();
        Settle();
        st.ResumeTiming();
    }
}

// One repaint of the whole view, 760 x 420, in the middle of a melody of
// 1,000,000 entries (1,016 s long), at a scale (pixels per ms: the largest,
// the default, ever smaller ones, and the whole melody across the view).
struct RepaintRig {
    NoteList list;
    Playback playback;
    std::unique_ptr<PianoRollWindow> roll;
    RepaintRig() {
        list.SetAll(HugeList());
        roll = std::make_unique<PianoRollWindow>(list, playback.player, playback.clock);
        roll->resize(760, 420);
        roll->ShowInFront();
        Settle();
    }
};
std::unique_ptr<RepaintRig> repaintRig;

void BM_RepaintAtScale(benchmark::State& st) {
    if (!repaintRig) repaintRig = std::make_unique<RepaintRig>();
    PianoRollView* view = repaintRig->roll->view();
    const double scales[] = {PianoRollView::kLargestScale, PianoRollView::kDefaultScale, 0.01, 0.001,
                             0.0001, 0.0};
    const double scale = scales[st.range(0)];
    if (scale == 0)
        view->FitAll();
    else
        view->SetScale(scale, PianoRollView::kKeysWidth);
    if (scale != 0) view->ScrollToTime(static_cast<double>(view->index().TotalLength()) / 2);
    Settle();
    for (auto _ : st) view->viewport()->repaint();
    const NoteTimeIndex& index = view->index();
    const int first = index.FirstEndingFrom(static_cast<int64_t>(view->TimeAt(PianoRollView::kKeysWidth)));
    const int last = index.FirstStartingAfter(static_cast<int64_t>(view->TimeAt(view->viewport()->width())));
    st.counters["entries_in_view"] = last - first;
    st.counters["px_per_ms"] = view->Scale();
}

// An entry appended to a list of `range(0)` entries, with (range(1) 1) or
// without the roll's index following it.
void BM_Append(benchmark::State& st) {
    NoteList list;
    std::vector<std::string> entries = HugeList();
    entries.resize(static_cast<size_t>(st.range(0)));
    list.SetAll(std::move(entries));
    std::unique_ptr<NoteTimeIndex> index;
    if (st.range(1) != 0) index = std::make_unique<NoteTimeIndex>(list);
    for (auto _ : st) list.Append("60(250)");
    st.counters["entries_after"] = list.Count();
}

// A load of 1,000,000 entries into a list that the roll shows (range 1) or
// that nothing shows (range 0).
void BM_LoadAMillion(benchmark::State& st) {
    NoteList list;
    Playback playback;
    std::unique_ptr<PianoRollWindow> roll;
    if (st.range(0) != 0) {
        roll = std::make_unique<PianoRollWindow>(list, playback.player, playback.clock);
        roll->ShowInFront();
        Settle();
    }
    for (auto _ : st) {
        st.PauseTiming();
        list.SetAll({});
        Settle();
        std::vector<std::string> copy = HugeList();
        st.ResumeTiming();
        list.SetAll(std::move(copy));
        Settle();
    }
}

// A recorded note on the real window (appended to a list of 1,000,000
// entries, selected, and the event loop turned, the list box and the roll
// repainting) with the roll open (range 1) or not (range 0): what the key's
// release costs after its note-off.
void BM_RecordedNote(benchmark::State& st) {
    testing::RecordingMidiSystem midi;
    SteadyClock clock;
    testing::FakeKeySource source;
    bench::YesPrompts prompts;
    NoteList melody;
    auto form = std::make_unique<TForm1>(melody, nullptr, &prompts);
    auto instrument = std::make_unique<Instrument>(midi, clock, source, *form, form->notes());
    StartInstrument(*form, *instrument, nullptr);
    form->show();
    form->notes().SetAll(HugeList());
    if (st.range(0) != 0) form->roll1Click();
    for (int i = 0; i < 10; ++i) Settle();
    for (auto _ : st) {
        instrument->melody().AppendEntry("60(250)");
        instrument->melody().SelectLastEntry();
        Settle();
    }
    instrument.reset();
    form.reset();
}

// Runs the event loop (blocking between turns, so the keyboard loop makes
// its passes as in the program) until `done` holds.
void RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start();
    if (!done()) loop.exec();
}

// Presses Z the moment a recorded note is appended, as a player's next key
// may come while the window still has the append's repaints before it.
struct PressOnAppend final : NoteListWatcher {
    testing::FakeKeySource& source;
    int64_t pressedNs = 0;
    explicit PressOnAppend(testing::FakeKeySource& s) : source(s) {}
    void Changed(const NoteListChange& change) override {
        if (change.kind != NoteListChange::Kind::Inserted) return;
        source.Press(kVkZ);
        pressedNs = SteadyNowNs();
    }
    static constexpr int kVkZ = 90;
};

// Key to SendNote while recording on the real window: Z pressed right as
// the note before it was appended to a list of 1,000,000 entries, until its
// note-on is sent by the keyboard loop's next pass, with the roll open
// (range 1) or not (range 0), or with the roll closed and the metronome
// clicking at tempo 120 (range 2) or 500 (range 3: a click every 120 ms),
// on the window's thread as the keys are; "clicks" counts them. What lies between is what
// the event loop does first: the list box's and the roll's repaints of the
// append, and a click that falls due.
void BM_KeyToSendNoteWhileRecording(benchmark::State& st) {
    testing::RecordingMidiSystem midi;
    SteadyClock clock;
    testing::FakeKeySource source;
    bench::YesPrompts prompts;
    NoteList melody;
    auto form = std::make_unique<TForm1>(melody, nullptr, &prompts);
    auto instrument = std::make_unique<Instrument>(midi, clock, source, *form, form->notes());
    StartInstrument(*form, *instrument, nullptr);
    form->show();
    form->notes().SetAll(HugeList());
    if (st.range(0) == 1) form->roll1Click();
    RunUntil([&] { return instrument->driver().active(); });
    instrument->recorder().SetRecordingOn(true);
    if (st.range(0) >= 2) {
        form->findChild<QSlider*>(QStringLiteral("TrackBar2"))->setValue(st.range(0) == 2 ? 120 : 500);
        form->findChild<QAction*>(QStringLiteral("metronome1"))->trigger();
    }
    constexpr uint32_t kOn60 = 0x7F3C90u;
    bool sounded = false;
    int64_t soundedNs = 0;
    int64_t clicks = 0;
    midi.onSend = [&](uint32_t word) {
        if ((word & 0xFF) == 0x99 && (word >> 16) != 0) ++clicks;
        if (word != kOn60) return;
        sounded = true;
        soundedNs = SteadyNowNs();
    };
    PressOnAppend presser(source);
    source.Press(PressOnAppend::kVkZ);
    RunUntil([&] { return sounded; });
    form->notes().AddWatcher(&presser);
    for (auto _ : st) {
        sounded = false;
        source.Release(PressOnAppend::kVkZ);  // recorded, and Z pressed again at once
        RunUntil([&] { return sounded; });
        st.SetIterationTime(static_cast<double>(soundedNs - presser.pressedNs) / 1e9);
    }
    st.counters["clicks"] = static_cast<double>(clicks);
    form->notes().RemoveWatcher(&presser);
    instrument->recorder().SetRecordingOn(false);
    source.Release(PressOnAppend::kVkZ);
    instrument.reset();
    form.reset();
}

BENCHMARK(BM_OpenOnAMillion)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintAtScale)->DenseRange(0, 5)->Iterations(50)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append)->Args({1000, 0})->Args({1000, 1})->Args({kHuge, 0})->Args({kHuge, 1})
    ->Iterations(100000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LoadAMillion)->Arg(0)->Arg(1)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordedNote)->Arg(0)->Arg(1)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyToSendNoteWhileRecording)->DenseRange(0, 3)->Iterations(2000)->Repetitions(5)->UseManualTime()
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return velkaro::bench::RunBenchmarks(argc, argv, [] { repaintRig.reset(); });
}
