#include "midi/FluidSynthEngine.h"

#include <unistd.h>

#include <bitset>
#include <cstdio>
#include <cstring>
#include <optional>

#include "midi/ChannelMessage.h"
#include "midi/audio/BufferSteps.h"
#include "midi/audio/FluidLibrary.h"
#include "midi/audio/FluidSettings.h"
#include "midi/audio/IdleRule.h"
#include "midi/audio/Realtime.h"
#include "midi/audio/Retirer.h"

namespace velkaro {

namespace {

constexpr const char* kFluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kDefaultGM = "/usr/share/sounds/sf2/default-GM.sf2";

// A server that is gone refuses a connection at once, so a note tries
// again; one that takes long to answer is asked at most once a second.
constexpr int64_t kReopenIntervalNs = 1'000'000'000;
constexpr int64_t kSlowReopenNs = 20'000'000;
constexpr uint32_t kAllSoundOff = 0x78B0;  // controller 120 on channel 0

// The worker takes the synth's lock for every message, and the audio
// thread waits for that lock to render: preempted while holding it by
// ordinary programs, the worker would stall the audio thread too. So once
// the sound font is in, it runs at real-time priority, below the audio
// thread's; without the right to, as it was.
constexpr int kWorkerPriority = 5;

}  // namespace

std::vector<std::string> AudioDriversFor(const char* chosen) {
    const std::string name = chosen ? chosen : "";
    if (name.empty()) return {"pipewire", "pulseaudio", "alsa", "jack", "sdl2"};
    return {name};
}

std::string DefaultSoundFont() {
    if (access(kFluidR3, R_OK) == 0) return kFluidR3;
    if (access(kDefaultGM, R_OK) == 0) return kDefaultGM;
    return {};
}

// Applies decoded messages to the synth on the worker thread. A channel's
// preset is selected (and its samples loaded) only when the channel first
// plays, so the drum kit of channel 10 costs nothing unless it is used.
class FluidSynthEngine::Control final : public SynthControl {
public:
    Control(FluidSynthEngine& engine, const FluidLibrary& fluid, fluid_synth_t* synth)
        : engine_(engine), fluid_(fluid), synth_(synth) {}

    void select(int channel) {
        if (selected_.test(channel)) return;
        selected_.set(channel);
        int font = 0, bank = 0, program = 0;
        if (fluid_.get_program(synth_, channel, &font, &bank, &program) == FLUID_OK)
            fluid_.program_change(synth_, channel, program);
    }

    void noteOn(int channel, int key, int velocity) override {
        select(channel);
        fluid_.noteon(synth_, channel, key, velocity);
        engine_.wakeAudio();
    }
    void noteOff(int channel, int key) override { fluid_.noteoff(synth_, channel, key); }
    void keyPressure(int channel, int key, int value) override {
        fluid_.key_pressure(synth_, channel, key, value);
    }
    void controlChange(int channel, int controller, int value) override {
        fluid_.cc(synth_, channel, controller, value);
    }
    void programChange(int channel, int program) override {
        selected_.set(channel);
        fluid_.program_change(synth_, channel, program);
    }
    void channelPressure(int channel, int value) override {
        fluid_.channel_pressure(synth_, channel, value);
    }
    void pitchBend(int channel, int value) override { fluid_.pitch_bend(synth_, channel, value); }

private:
    FluidSynthEngine& engine_;
    const FluidLibrary& fluid_;
    fluid_synth_t* synth_;
    std::bitset<16> selected_;
};

FluidSynthEngine::FluidSynthEngine(SynthOptions options)
    : options_(std::move(options)), retirer_(std::make_unique<Retirer>()) {
    if (options_.soundFont.empty()) options_.soundFont = DefaultSoundFont();
    params_.sampleRate = options_.sampleRate;
    params_.periodFrames = options_.periodFrames;
    params_.periods = options_.periods;
    params_.idleFrames = static_cast<int64_t>(options_.sampleRate * options_.idleTimeout.count() / 1000.0);
    streamParams_ = params_;
    streamParams_.periodFrames = options_.streamPeriodFrames;
    streamSteps_ = std::make_unique<BufferSteps>(options_.streamBufferFrames,
                                                 options_.periodFrames * options_.periods);
    pipewireSteps_ = std::make_unique<BufferSteps>(options_.pipewireQuanta, options_.streamPeriodFrames);

    worker_ = std::thread(&FluidSynthEngine::run, this);
}

FluidSettings* FluidSynthEngine::settings() {
    std::call_once(settingsMade_, [this] {
        const FluidLibrary* fluid = LoadFluidSynth();
        if (!fluid) return;
        auto made = std::make_unique<FluidSettings>(*fluid);
        if (fluid_settings_t* settings = made->get()) {
            SetSynthSound(*fluid, settings, options_.sampleRate, options_.effects);
            fluid->settings_setint(settings, "synth.dynamic-sample-loading", 1);
            fluid->settings_setint(settings, "audio.period-size", options_.periodFrames);
            fluid->settings_setint(settings, "audio.periods", std::max(2, options_.periods));
            fluid->settings_setstr(settings, "audio.jack.id", "Velkaro");
            fluid->settings_setint(settings, "audio.jack.autoconnect", 1);
            settings_ = std::move(made);
        }
    });
    return settings_.get();
}

FluidSynthEngine::~FluidSynthEngine() {
    {
        std::lock_guard<std::mutex> lock(outputMutex_);
        audioUsers_ = 0;
        closeOutput();
    }
    retirer_.reset();
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
    }
    signalWorker();
    worker_.join();
    if (fluid_synth_t* synth = synth_.load()) fluid_->delete_synth(synth);
    // Whoever started the program from a terminal, or a benchmark, learns
    // how often the sound broke up over the run; nothing when it never did.
    if (closedUnderruns_ > 0)
        std::fprintf(stderr, "velkaro: audio underruns: %llu (buffer %d frames at the end)\n",
                     static_cast<unsigned long long>(closedUnderruns_), lastBufferFrames_);
}

void FluidSynthEngine::signalWorker() {
    signals_.fetch_add(1);
    signals_.notify_one();
}

void FluidSynthEngine::send(uint32_t word) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(word);
        ++sent_;
    }
    signalWorker();
}

bool FluidSynthEngine::waitUntilApplied(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    const uint64_t target = sent_;
    return appliedCv_.wait_for(lock, timeout, [&] { return ready_.load() && applied_ >= target; });
}

void FluidSynthEngine::run() {
    if (options_.beforeSynthMade) options_.beforeSynthMade();
    {
        // Ended before it was let start (a program that ends before its
        // window was seen): no synth and no sound font to read for nothing.
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (stopping_) return;
    }
    // FluidSynth's library is loaded here, not with the program.
    FluidSettings* settings = this->settings();
    const FluidLibrary* fluid = settings ? &settings->fluid() : nullptr;
    fluid_synth_t* synth = fluid ? fluid->new_synth(settings->get()) : nullptr;
    if (synth) {
        if (!options_.soundFont.empty())
            fontLoaded_.store(fluid->sfload(synth, options_.soundFont.c_str(), 0) != FLUID_FAILED);
        fluid_ = fluid;
    }
    synth_.store(synth);

    std::optional<Control> control;
    if (synth) control.emplace(*this, *fluid, synth);
    std::vector<uint32_t> batch;
    bool backlog = true;
    for (;;) {
        // Read before looking for work: a signal given after the look
        // changes it, so the wait below cannot sleep through that work.
        const uint32_t seen = signals_.load();
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (stopping_) break;
            batch.swap(queue_);
        }
        const bool idle = idleReported_.exchange(false);
        if (!backlog && batch.empty() && !idle) {
            signals_.wait(seen);
            continue;
        }
        if (synth) {
            if (backlog) {
                applyBacklog(batch, *control);
                control->select(0);  // the channel everything plays on: load its samples now
                RaiseThisThreadToRealtime(kWorkerPriority);
            } else {
                for (uint32_t word : batch) ApplyShortMessage(word, *control);
            }
        }
        if (idle) pauseIdleAudio();
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            applied_ += batch.size();
            ready_.store(true);
        }
        appliedCv_.notify_all();
        batch.clear();
        backlog = false;
    }
}

// Messages that waited for the font: everything in order, except note-ons
// whose note was released later in the backlog (they would only blip).
void FluidSynthEngine::applyBacklog(const std::vector<uint32_t>& backlog, Control& control) {
    std::vector<bool> skip(backlog.size(), false);
    std::bitset<16 * 128> released;
    for (size_t i = backlog.size(); i-- > 0;) {
        const auto m = DecodeShortMessage(backlog[i]);
        if (!m) continue;
        const size_t key = static_cast<size_t>(m->channel * 128 + m->data1);
        if (m->kind == ChannelMessage::kNoteOff)
            released.set(key);
        else if (m->kind == ChannelMessage::kNoteOn && released.test(key))
            skip[i] = true;
    }
    for (size_t i = 0; i < backlog.size(); ++i)
        if (!skip[i]) ApplyShortMessage(backlog[i], control);
}

void FluidSynthEngine::render(float* interleaved, int frames) { renderInterleaved(interleaved, frames); }

int FluidSynthEngine::activeVoices() {
    fluid_synth_t* synth = synth_.load();
    return synth ? fluid_->active_voice_count(synth) : 0;
}

bool FluidSynthEngine::renderInterleaved(float* out, int frames) {
    fluid_synth_t* synth = synth_.load();
    if (!synth) {
        std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
        return false;
    }
    fluid_->write_float(synth, frames, out, 0, 2, out, 1, 2);
    return IdleRule::Audible(out, 2 * frames);
}

bool FluidSynthEngine::renderPlanar(float* left, float* right, int frames) {
    fluid_synth_t* synth = synth_.load();
    if (!synth) return false;  // the driver hands us zeroed buffers
    fluid_->write_float(synth, frames, left, 0, 1, right, 0, 1);
    return IdleRule::Audible(left, frames) || IdleRule::Audible(right, frames);
}

void FluidSynthEngine::outputIdle() {
    idleReported_.store(true);
    signalWorker();
}

std::unique_ptr<AudioOutput> FluidSynthEngine::openOutput() {
    std::string pipewireRefused;
    for (const std::string& driver : options_.drivers) {
        std::unique_ptr<AudioOutput> out;
        if (driver == "pipewire") {
            out = OpenPipeWireOutput(*this, streamParams_, *pipewireSteps_, *retirer_, &pipewireRefused);
        } else if (driver == "pulseaudio") {
            out = OpenPulseOutput(*this, streamParams_, *streamSteps_, *retirer_);
            // PipeWire answers through its PulseAudio service but not on its
            // own socket (a sandbox, PIPEWIRE_REMOTE elsewhere): it plays,
            // later than it could. Said once, since the user can mend it.
            if (out && !pipewireRefused.empty() && !fallbackSaid_ &&
                out->server().find("PipeWire") != std::string::npos) {
                fallbackSaid_ = true;
                std::fprintf(stderr,
                             "velkaro: %s answers only through its PulseAudio service (%s); the synthesizer "
                             "plays through that, with more delay\n",
                             out->server().c_str(), pipewireRefused.c_str());
            }
        } else if (FluidSettings* settings = this->settings())
            out = OpenFluidDriverOutput(*settings, driver.rfind("fluid:", 0) == 0 ? driver.substr(6) : driver,
                                        *this, params_, *retirer_);
        if (out) return out;
    }
    return nullptr;
}

bool FluidSynthEngine::acquireAudio() {
    std::lock_guard<std::mutex> lock(outputMutex_);
    if (!output_ || output_->failed()) {
        closeOutput();
        output_ = openOutput();
        if (!output_) return false;
    }
    ++audioUsers_;
    return true;
}

void FluidSynthEngine::releaseAudio() {
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(outputMutex_);
        if (audioUsers_ > 0 && --audioUsers_ == 0) {
            closeOutput();
            closed = true;
        }
    }
    if (closed)
        for (uint32_t channel = 0; channel < 16; ++channel) send(kAllSoundOff | channel);
}

void FluidSynthEngine::closeOutput() {
    if (!output_) return;
    const AudioOutputStats stats = output_->stats();
    closedUnderruns_ += stats.underflows;
    if (stats.bufferFrames > 0) lastBufferFrames_ = stats.bufferFrames;
    output_->mute();
    retirer_->retire(std::move(output_));
}

void FluidSynthEngine::wakeAudio() {
    std::lock_guard<std::mutex> lock(outputMutex_);
    if (audioUsers_ == 0) return;
    if (!output_ || output_->failed()) {
        // The server went away: try again at this note, unless the last try
        // took long and was less than a second ago.
        const int64_t now = SteadyNowNs();
        if (reopenWasSlow_ && now - lastReopenNs_ < kReopenIntervalNs) return;
        lastReopenNs_ = now;
        closeOutput();
        output_ = openOutput();
        reopenWasSlow_ = !output_ && SteadyNowNs() - now > kSlowReopenNs;
        if (!output_) return;
    }
    output_->wake();
}

void FluidSynthEngine::pauseIdleAudio() {
    // Voices still on keep the stream even when inaudible (a note held at
    // volume 0 is heard once the volume comes up). The audio thread cannot
    // ask: counting voices takes the synth's lock.
    const bool voices = activeVoices() > 0;
    std::lock_guard<std::mutex> lock(outputMutex_);
    if (!output_) return;
    if (voices)
        output_->wake();
    else
        output_->pauseIfIdle();
}

std::string FluidSynthEngine::audioDriver() {
    std::lock_guard<std::mutex> lock(outputMutex_);
    return output_ ? output_->name() : std::string();
}

AudioOutputStats FluidSynthEngine::audioStats() {
    std::lock_guard<std::mutex> lock(outputMutex_);
    return output_ ? output_->stats() : AudioOutputStats{};
}

}  // namespace velkaro
