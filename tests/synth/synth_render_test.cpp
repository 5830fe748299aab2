// The built-in synthesizer rendered offline: words go through the engine's
// queue to FluidSynth and the result is measured in the rendered samples.
#include <gtest/gtest.h>

#include <future>
#include <initializer_list>
#include <vector>

#include "midi/FluidSynthEngine.h"
#include "midi/ShortMessage.h"
#include "tests/support/MidiWords.h"
#include "tests/synth/Signal.h"

namespace velkaro {
namespace {

using testing::EstimatePitch;
using testing::NoteOn;
using testing::NoteHz;
using testing::Rms;

constexpr auto kLoadTimeout = std::chrono::seconds(30);

uint32_t Program(int program) { return PackShortMessage(0, program, kProgramChange); }
uint32_t Controller(int controller, int value) { return PackShortMessage(value, controller, kControlChange); }

class SynthRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (DefaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    }

    // A test with two engines starts the second once the first has read the
    // font (Send waits for that): two synthesizers loading the same samples
    // side by side on a busy machine once in a while left one of them deaf
    // to the volume controller (FluidSynth's dynamic sample loading).
    static std::unique_ptr<FluidSynthEngine> Start(SynthOptions options = {}) {
        return std::make_unique<FluidSynthEngine>(std::move(options));
    }

    static void Send(FluidSynthEngine& engine, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) engine.send(w);
        ASSERT_TRUE(engine.waitUntilApplied(kLoadTimeout));
    }

    // Renders `seconds` and returns the mono mix (L + R) / 2.
    static std::vector<float> Render(FluidSynthEngine& engine, double seconds) {
        const int frames = static_cast<int>(seconds * engine.sampleRate());
        std::vector<float> stereo(2 * static_cast<size_t>(frames));
        engine.render(stereo.data(), frames);
        std::vector<float> mono(static_cast<size_t>(frames));
        for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        return mono;
    }

    static size_t At(const FluidSynthEngine& engine, double seconds) {
        return static_cast<size_t>(seconds * engine.sampleRate());
    }

    // Pitch over 0.15 .. 0.65 s, past the attack.
    static double PitchOf(FluidSynthEngine& engine, const std::vector<float>& x) {
        const std::vector<float> part(x.begin() + static_cast<long>(At(engine, 0.15)),
                                      x.begin() + static_cast<long>(At(engine, 0.65)));
        return EstimatePitch(part, engine.sampleRate());
    }

    // Level late in a held note relative to early in it: a plucked or
    // struck sound decays, a blown one holds.
    static double Sustain(FluidSynthEngine& engine, const std::vector<float>& x) {
        return Rms(x, At(engine, 1.5), At(engine, 2.0)) / Rms(x, At(engine, 0.1), At(engine, 0.5));
    }
};

struct PitchCase {
    int program;
    int note;
};

class SynthPitch : public SynthRender, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(SynthPitch, NoteSoundsAtItsEqualTemperedFrequency) {
    const PitchCase c = GetParam();
    auto engine = Start();
    Send(*engine, {Program(c.program), NoteOn(c.note)});
    const auto x = Render(*engine, 1.0);
    EXPECT_NEAR(PitchOf(*engine, x), NoteHz(c.note), 0.02 * NoteHz(c.note));
}

INSTANTIATE_TEST_SUITE_P(PianoAndFlute, SynthPitch,
                         ::testing::Values(PitchCase{0, 60}, PitchCase{0, 69}, PitchCase{73, 60},
                                           PitchCase{73, 69}));

TEST_F(SynthRender, ProgramChangeSwitchesFromDecayingPianoToSustainedFlute) {
    auto piano = Start();
    Send(*piano, {NoteOn(69)});  // program 0 by default
    auto flute = Start();
    Send(*flute, {Program(73), NoteOn(69)});
    const double pianoSustain = Sustain(*piano, Render(*piano, 2.0));
    const double fluteSustain = Sustain(*flute, Render(*flute, 2.0));
    EXPECT_LT(pianoSustain, 0.4);
    EXPECT_GT(fluteSustain, 0.6);
}

TEST_F(SynthRender, ProgramChangeAppliesToLaterNotesOnly) {
    auto engine = Start();
    Send(*engine, {NoteOn(69)});
    Send(*engine, {Program(73)});
    // The piano note keeps decaying: a program change does not touch it.
    EXPECT_LT(Sustain(*engine, Render(*engine, 2.0)), 0.4);
}

// Releases of a note: velocity 0 on the note-on status, and the note-off status.
class SynthRelease : public SynthRender, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SynthRelease, ReleasedNoteFadesWhileHeldNoteRings) {
    auto held = Start();
    Send(*held, {Program(73), NoteOn(60)});
    auto released = Start();
    Send(*released, {Program(73), NoteOn(60)});
    Render(*held, 0.3);
    Render(*released, 0.3);
    Send(*released, {GetParam()});
    const auto h = Render(*held, 1.5);
    const auto r = Render(*released, 1.5);
    const double late = Rms(r, At(*released, 1.0), At(*released, 1.5));
    EXPECT_LT(late, 0.05 * Rms(h, At(*held, 1.0), At(*held, 1.5)));
    EXPECT_EQ(released->activeVoices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Words, SynthRelease,
                         ::testing::Values(PackShortMessage(0, 60, kNoteOn),   // 0x003C90
                                           PackShortMessage(64, 60, 0x80)));    // 0x403C80

TEST_F(SynthRender, ReleaseOfAnotherNoteLeavesTheNoteSounding) {
    auto engine = Start();
    Send(*engine, {Program(73), NoteOn(60), PackShortMessage(0, 61, kNoteOn)});
    const auto x = Render(*engine, 2.0);
    EXPECT_GT(Sustain(*engine, x), 0.6);
}

TEST_F(SynthRender, VolumeControllerScalesTheOutput) {
    auto loud = Start();
    Send(*loud, {Controller(7, 127), NoteOn(60)});
    auto silent = Start();
    Send(*silent, {Controller(7, 0), NoteOn(60)});
    const auto l = Render(*loud, 0.5);
    const auto s = Render(*silent, 0.5);
    EXPECT_LT(Rms(s, 0, s.size()), 1e-3 * Rms(l, 0, l.size()));
}

TEST_F(SynthRender, PitchBendTakesBothDataBytes) {
    auto engine = Start();
    // Bend 16383 (data1 = LSB 0x7F, data2 = MSB 0x7F): two semitones up.
    Send(*engine, {Program(73), PackShortMessage(0x7F, 0x7F, 0xE0), NoteOn(60)});
    const auto x = Render(*engine, 1.0);
    EXPECT_NEAR(PitchOf(*engine, x), NoteHz(62), 0.02 * NoteHz(62));
}

TEST_F(SynthRender, WordsOnOtherChannelsDoNotTouchChannelOne) {
    auto engine = Start();
    // Flute on the second channel, volume 0 on the third: channel 1 keeps its piano.
    Send(*engine, {PackShortMessage(0, 73, 0xC1), PackShortMessage(0, 7, 0xB2), NoteOn(69)});
    const auto x = Render(*engine, 2.0);
    EXPECT_LT(Sustain(*engine, x), 0.4);
    EXPECT_GT(Rms(x, 0, At(*engine, 0.5)), 0.01);
}

// Messages sent while the sound font is still loading.
class SynthBeforeLoad : public SynthRender {
protected:
    void SetUp() override {
        SynthRender::SetUp();
        if (IsSkipped()) return;
        SynthOptions options;
        options.beforeSynthMade = [this] { gate_.get_future().wait(); };
        engine_ = Start(std::move(options));
    }
    void TearDown() override {
        if (engine_ && !opened_) gate_.set_value();
    }
    void SendWhileLoading(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) engine_->send(w);
        EXPECT_FALSE(engine_->ready());
        opened_ = true;
        gate_.set_value();
        ASSERT_TRUE(engine_->waitUntilApplied(kLoadTimeout));
    }

    std::promise<void> gate_;
    bool opened_ = false;
    std::unique_ptr<FluidSynthEngine> engine_;
};

TEST_F(SynthBeforeLoad, ProgramAndControllerTakeEffectOnceLoaded) {
    SendWhileLoading({Program(73), Controller(7, 127), NoteOn(69)});
    const auto x = Render(*engine_, 2.0);
    EXPECT_GT(Sustain(*engine_, x), 0.6);
    EXPECT_NEAR(PitchOf(*engine_, x), NoteHz(69), 0.02 * NoteHz(69));
}

TEST_F(SynthBeforeLoad, HeldNoteSoundsAndReleasedNoteIsDropped) {
    SendWhileLoading({Program(73), NoteOn(60), NoteOn(64), NoteOn(60, 0), NoteOn(67), NoteOn(67, 0)});
    auto reference = Start();
    Send(*reference, {Program(73), NoteOn(64)});
    // Only note 64 was started: the released notes left no voices behind.
    EXPECT_EQ(engine_->activeVoices(), reference->activeVoices());
    const auto x = Render(*engine_, 1.0);
    EXPECT_NEAR(PitchOf(*engine_, x), NoteHz(64), 0.02 * NoteHz(64));
}

TEST_F(SynthBeforeLoad, NoteStruckAgainAfterItsReleaseSounds) {
    SendWhileLoading({Program(73), NoteOn(64), NoteOn(64, 0), NoteOn(64)});
    const auto x = Render(*engine_, 1.0);
    EXPECT_NEAR(PitchOf(*engine_, x), NoteHz(64), 0.02 * NoteHz(64));
}

TEST(SynthWithoutFont, MissingSoundFontRendersSilence) {
    SynthOptions options;
    options.soundFont = "/nonexistent/velkaro-test.sf2";
    FluidSynthEngine engine(options);
    engine.send(NoteOn(60));
    ASSERT_TRUE(engine.waitUntilApplied(kLoadTimeout));
    EXPECT_FALSE(engine.fontLoaded());
    std::vector<float> out(2 * 4800, 1.0f);
    engine.render(out.data(), 4800);
    EXPECT_LT(testing::Peak(out), 1e-6);
}

}  // namespace
}  // namespace velkaro
