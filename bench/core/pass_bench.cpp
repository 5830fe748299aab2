// Cost of one pass of the keyboard loop with every key at rest and with a
// chord held; and of a key pressed and released (two passes) with recording
// off, without and with what is played being kept for "Добавить сыгранное".
#include <benchmark/benchmark.h>

#include "performance/KeyLights.h"
#include "performance/PlayedNotes.h"
#include "performance/PollingLoop.h"
#include "performance/Recorder.h"
#include "tests/fakes/Fakes.h"

namespace {

class NullHost final : public velkaro::LoopWindow, public velkaro::OwnUi, public velkaro::RecordedMelody {
public:
    bool EditorsFocused() override { return false; }
    bool NotesFocused() override { return false; }
    void FocusOctaveSlider() override {}
    void FocusNotes() override {}
    void RequestClose() override {}
    bool HasKeyboard() override { return false; }
    void AppendEntry(const std::string&) override {}
    void SelectLastEntry() override {}
    void MakeLastEntryCurrent() override {}
    void DeleteCurrent() override {}
};

void BM_Pass(benchmark::State& st) {
    velkaro::RunSignal run;
    velkaro::KeyStateTable keys;
    velkaro::testing::RecordingMidiSystem sys;
    velkaro::MidiOutput out(sys);
    velkaro::testing::FakeKeySource source;
    velkaro::testing::FakeClock clock;
    NullHost host;
    velkaro::Recorder recorder(host);
    velkaro::KeyLights lights(keys);
    velkaro::PollingLoop loop(run, keys, out, source, clock, host, host, host, lights, recorder);
    velkaro::BuildKeyMap(keys, 5);
    out.Open(0);
    for (int i = 0; i < st.range(0); ++i) source.Press(velkaro::kKeyBindings[i * 4].vk);
    loop.Pass();
    for (auto _ : st) loop.Pass();
    st.counters["sent"] = static_cast<double>(sys.sent.size());
}
BENCHMARK(BM_Pass)->Arg(0)->Arg(3);

void BM_PressAndRelease(benchmark::State& st) {
    velkaro::RunSignal run;
    velkaro::KeyStateTable keys;
    velkaro::testing::RecordingMidiSystem sys;
    velkaro::MidiOutput out(sys);
    velkaro::testing::FakeKeySource source;
    velkaro::testing::FakeClock clock;
    NullHost host;
    velkaro::PlayedNotes played(clock);
    velkaro::Recorder recorder(host, st.range(0) ? &played : nullptr);
    velkaro::KeyLights lights(keys);
    velkaro::PollingLoop loop(run, keys, out, source, clock, host, host, host, lights, recorder);
    velkaro::BuildKeyMap(keys, 5);
    out.Open(0);
    loop.Pass();
    const int vk = velkaro::kKeyBindings[12].vk;
    for (auto _ : st) {
        source.Press(vk);
        loop.Pass();
        clock.AdvanceMs(100);
        source.Release(vk);
        loop.Pass();
        if (sys.sent.size() > 100000) sys.sent.clear();
    }
    st.counters["kept"] = static_cast<double>(played.Size());
}
BENCHMARK(BM_PressAndRelease)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
