// The machine's real outputs failing while a melody plays: the built-in
// synthesizer's audio server goes away, an external port vanishes, the JACK
// server under it stops. The melody runs to its end with every message
// handed on, and the next device switch works. Private PulseAudio and JACK
// servers (null sink, dummy backend) stand in for the machine's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/RunSignal.h"
#include "midi/DeviceMenu.h"
#include "midi/FluidSynthOutput.h"
#include "midi/MidiOutput.h"
#include "midi/PlatformMidi.h"
#include "midi/ShortMessage.h"
#include "midi/Wait.h"
#include "notes/NoteEntry.h"
#include "notes/Playback.h"
#include "tests/synth/JackServer.h"
#include "tests/synth/MonitorRecorder.h"
#include "tests/synth/PulseServer.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

// The platform's outputs, noting every word handed to an open port.
class Tap final : public MidiSystem {
public:
    explicit Tap(MidiSystem& inner) : inner_(inner) {}
    std::vector<uint32_t> words;

    int deviceCount() override { return inner_.deviceCount(); }
    std::optional<std::string> productName(int id) override { return inner_.productName(id); }
    std::unique_ptr<MidiPort> open(int id) override {
        auto port = inner_.open(id);
        if (!port) return nullptr;
        struct Port final : MidiPort {
            Tap& tap;
            std::unique_ptr<MidiPort> inner;
            Port(Tap& t, std::unique_ptr<MidiPort> p) : tap(t), inner(std::move(p)) {}
            void sendShort(uint32_t word) override {
                tap.words.push_back(word);
                inner->sendShort(word);
            }
        };
        return std::make_unique<Port>(*this, std::move(port));
    }

private:
    MidiSystem& inner_;
};

// Waits in real time, running a hook at every dispatch.
class SleepingPump final : public EventPump {
public:
    explicit SleepingPump(Clock& clock) : clock_(clock) {}
    std::function<void()> hook;
    void ProcessPending() override {
        if (hook) hook();
    }
    void SleepUntil(int64_t deadlineNs) override {
        const int64_t left = deadlineNs - clock_.NowNs();
        if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(left, 2'000'000)));
    }

private:
    Clock& clock_;
};

struct Player {
    RunSignal run;
    SteadyClock clock;
    SleepingPump pump{clock};
    MidiOutput& out;
    Waiter waiter{run, clock, pump, out};
    MelodyPlayer player{waiter};

    explicit Player(MidiOutput& o) : out(o) {}
    // Plays notes of 100 ms; `fault` runs once, 300 ms in.
    void Play(int notes, const std::function<void()>& fault) {
        std::vector<std::string> entries;
        for (int k = 0; k < notes; ++k) entries.push_back(MakeNoteEntry(60 + k % 12, 100));
        const int64_t at = clock.NowNs() + 300'000'000;
        bool done = false;
        pump.hook = [&] {
            if (!done && clock.NowNs() >= at) {
                done = true;
                fault();
            }
        };
        EXPECT_NO_THROW(player.PlayMelody(MelodyText(entries)));
        pump.hook = nullptr;
        EXPECT_TRUE(done);
        EXPECT_FALSE(waiter.PlaybackBusy());
    }
};

// The note-ons and note-offs of notes of 60 + k % 12, in order.
std::vector<uint32_t> MelodyWords(int notes) {
    std::vector<uint32_t> words;
    for (int k = 0; k < notes; ++k) {
        words.push_back(PackShortMessage(127, 60 + k % 12, kNoteOn));
        words.push_back(PackShortMessage(0, 60 + k % 12, kNoteOn));
    }
    return words;
}

bool HaveFont() { return !DefaultSoundFont().empty(); }

// The machine's outputs behind the tap, opened as at start-up.
struct Devices {
    std::unique_ptr<MidiSystem> platform = CreatePlatformMidiSystem();
    Tap tap{*platform};
    MidiOutput out{tap};
    DeviceMenu menu{out};

    bool open() {
        if (!menu.BuildAndOpenDefault()) return false;
        menu.FillDeviceNames();
        return true;
    }
};

TEST(RealDeviceFaults, SynthesizerAudioServerGoesAwayMidMelody) {
    if (!HaveFont()) GTEST_SKIP() << "no General MIDI sound font installed";
    testing::PulseServer server;
    if (!server.start()) GTEST_SKIP() << "pulseaudio could not be started";
    testing::ScopedEnv pulse("PULSE_SERVER", server.address());
    testing::ScopedEnv noJack("JACK_DEFAULT_SERVER", "velkaro-no-such-server");
    Devices d;
    ASSERT_TRUE(d.open());
    auto& [platform, tap, out, menu] = d;

    Player player(out);
    player.Play(12, [&] { server.stop(); });
    EXPECT_EQ(tap.words, MelodyWords(12));
    EXPECT_FALSE(out.AnySounding());

    // The server is back: switching to the synthesizer opens a new stream,
    // and it sounds.
    ASSERT_TRUE(server.start());
    tap.words.clear();
    ASSERT_TRUE(menu.Switch(1, 73));  // device 0, the flute
    out.SendNote(69, 127);
    testing::MonitorRecorder recorder(server);
    ASSERT_TRUE(recorder.ok());
    EXPECT_GT(recorder.peakOver(0.5), 0.01);
    out.SendNote(69, 0);
    EXPECT_EQ(tap.words, (std::vector<uint32_t>{PackShortMessage(0, 73, kProgramChange),
                                                PackShortMessage(127, 69, kNoteOn),
                                                PackShortMessage(0, 69, kNoteOn)}));
}

class ExternalPortFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
        if (!HaveFont()) GTEST_SKIP() << "no General MIDI sound font installed";
        if (!pulse_.start()) GTEST_SKIP() << "pulseaudio could not be started";
        jack_ = std::make_unique<testing::JackServer>();
        if (!jack_->start()) GTEST_SKIP() << "no private JACK server (is jackd installed?)";
        pulseEnv_ = std::make_unique<testing::ScopedEnv>("PULSE_SERVER", pulse_.address());
        jackEnv_ = std::make_unique<testing::ScopedEnv>("JACK_DEFAULT_SERVER", jack_->name());
    }
    void TearDown() override {
        jackEnv_.reset();
        pulseEnv_.reset();
        jack_.reset();
    }

    testing::PulseServer pulse_;
    std::unique_ptr<testing::JackServer> jack_;
    std::unique_ptr<testing::ScopedEnv> pulseEnv_, jackEnv_;
};

TEST_F(ExternalPortFaults, PortVanishesMidMelodyAndOpensAgainWhenBack) {
    auto sink = std::make_unique<testing::MidiSink>(jack_->name(), "velkaro-keys");
    ASSERT_TRUE(sink->ok());
    Devices d;
    ASSERT_TRUE(d.open());
    auto& [platform, tap, out, menu] = d;
    ASSERT_EQ(menu.items().size(), 4u);  // mapper, synthesizer, the port, the own port
    ASSERT_TRUE(menu.Switch(2, 0));  // the port
    tap.words.clear();

    Player player(out);
    player.Play(12, [&] { sink.reset(); });
    EXPECT_EQ(tap.words, MelodyWords(12));

    // Gone: the switch says so. Back: the switch opens it again by its name.
    EXPECT_FALSE(menu.Switch(2, 0));
    sink = std::make_unique<testing::MidiSink>(jack_->name(), "velkaro-keys");
    ASSERT_TRUE(sink->ok());
    ASSERT_TRUE(menu.Switch(2, 5));
    out.SendNote(64, 127);
    EXPECT_EQ(sink->waitFor(2), (std::vector<std::vector<unsigned char>>{{0xC0, 0x05}, {0x90, 0x40, 0x7F}}));
    out.Close();
}

TEST_F(ExternalPortFaults, JackServerStopsMidMelodyAndTheSynthesizerTakesOver) {
    testing::MidiSink sink(jack_->name(), "velkaro-keys");
    ASSERT_TRUE(sink.ok());
    Devices d;
    ASSERT_TRUE(d.open());
    auto& [platform, tap, out, menu] = d;
    ASSERT_TRUE(menu.Switch(2, 0));
    tap.words.clear();

    Player player(out);
    player.Play(12, [&] {
        sink.close();
        jack_->stop();
    });
    EXPECT_EQ(tap.words, MelodyWords(12));

    EXPECT_FALSE(menu.Switch(2, 0));
    ASSERT_TRUE(menu.Switch(1, 73));  // the synthesizer, on PulseAudio
    out.SendNote(69, 127);
    testing::MonitorRecorder recorder(pulse_);
    ASSERT_TRUE(recorder.ok());
    EXPECT_GT(recorder.peakOver(0.5), 0.01);
    out.SendNote(69, 0);
}

}  // namespace
}  // namespace velkaro
