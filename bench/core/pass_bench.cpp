// Cost of one pass of the keyboard loop with every key at rest and with a
// chord held.
#include <benchmark/benchmark.h>

#include "performance/KeyLights.h"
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

}  // namespace

BENCHMARK_MAIN();
