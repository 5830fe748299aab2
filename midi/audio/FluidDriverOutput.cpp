#include <fluidsynth.h>

#include <atomic>
#include <memory>
#include <string>

#include "midi/JackProbe.h"
#include "midi/SynthAudio.h"
#include "midi/audio/FluidSettings.h"
#include "midi/audio/IdleRule.h"
#include "midi/audio/Retirer.h"

namespace velkaro {

namespace {

// A FluidSynth audio driver rendering through our callback. Going idle
// deletes the driver (on the retirer, since some drivers take long to
// close); the next wake() creates a new one.
class FluidDriverOutput final : public AudioOutput {
public:
    FluidDriverOutput(FluidSettings& settings, std::string driver, AudioSource& source,
                      const AudioParams& params, Retirer& retirer)
        : settings_(settings), driver_(std::move(driver)), source_(source), params_(params),
          retirer_(retirer), idle_(params.idleFrames) {}

    // Destroyed on the retirer (see SynthAudio.h), after every driver handed
    // to it before: the last one can be deleted right here.
    ~FluidDriverOutput() override {
        generation_.fetch_add(1);
        close(current_);
    }

    bool open() {
        create();
        return current_.driver != nullptr;
    }

    void wake() override {
        idle_.reset();
        if (current_.driver) return;
        wakeNs_.store(SteadyNowNs());
        resumes_.fetch_add(1);
        create();
        if (!current_.driver) failed_.store(true);
    }

    void pauseIfIdle() override {
        if (!current_.driver || !idle_.idle()) return;
        retire();
        paused_.store(true);
    }

    void mute() override { generation_.fetch_add(1); }

    bool failed() const override { return failed_.load(); }
    std::string name() const override { return driver_; }

    AudioOutputStats stats() const override {
        AudioOutputStats s;
        s.resumes = resumes_.load();
        s.lastWakeNs = wakeNs_.load();
        // The driver's own thread renders and writes: both at its first callback.
        s.lastRenderedNs = s.lastAudibleNs = audibleNs_.load();
        s.paused = paused_.load();
        s.bufferFrames = params_.periodFrames * params_.periods;
        return s;
    }

private:
    // What a driver's callback gets: the output and the generation it was
    // created in; callbacks of older generations render nothing.
    struct Slot {
        FluidDriverOutput* self;
        unsigned generation;
    };
    struct Running {
        fluid_audio_driver_t* driver = nullptr;
        std::unique_ptr<Slot> slot;
    };

    void create() {
        Running next;
        next.slot = std::make_unique<Slot>(Slot{this, generation_.load()});
        const FluidLibrary& fluid = settings_.fluid();
        fluid.settings_setstr(settings_.get(), "audio.driver", driver_.c_str());
        next.driver = fluid.new_audio_driver2(settings_.get(), &FluidDriverOutput::render, next.slot.get());
        if (!next.driver) return;
        current_ = std::move(next);
        paused_.store(false);
    }

    // Hands the running driver to the retirer; its callbacks render nothing
    // from now on.
    void retire() {
        generation_.fetch_add(1);
        auto old = std::make_shared<Running>(std::move(current_));
        current_ = Running{};
        retirer_.run([this, old] { close(*old); });
    }

    void close(Running& running) {
        if (!running.driver) return;
        if (driver_ == "jack" && !JackServerPeriodMs()) {
            // libjack crashes closing a client whose server has gone: leave
            // the dead driver be (it is called no more).
            failed_.store(true);
        } else {
            settings_.fluid().delete_audio_driver(running.driver);
        }
        running = Running{};
    }

    // The driver's audio thread.
    static int render(void* data, int len, int, float*[], int nout, float* out[]) {
        const Slot* slot = static_cast<Slot*>(data);
        FluidDriverOutput* self = slot->self;
        if (slot->generation != self->generation_.load() || nout < 2) return FLUID_OK;  // zeroed by the driver
        const bool sounding = self->source_.renderPlanar(out[0], out[1], len);
        if (self->audibleNs_.load() < self->wakeNs_.load()) self->audibleNs_.store(SteadyNowNs());
        if (self->idle_.feed(sounding, len)) self->source_.outputIdle();
        return FLUID_OK;
    }

    FluidSettings& settings_;
    const std::string driver_;
    AudioSource& source_;
    const AudioParams params_;
    Retirer& retirer_;
    Running current_;  // touched by the owner's thread only
    IdleRule idle_;

    std::atomic<unsigned> generation_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> paused_{true};
    std::atomic<int64_t> wakeNs_{0};
    std::atomic<int64_t> audibleNs_{0};
    std::atomic<uint64_t> resumes_{0};
};

}  // namespace

std::unique_ptr<AudioOutput> OpenFluidDriverOutput(FluidSettings& settings, const std::string& driver,
                                                   AudioSource& source, const AudioParams& params,
                                                   Retirer& retirer) {
    auto out = std::make_unique<FluidDriverOutput>(settings, driver, source, params, retirer);
    if (!out->open()) return nullptr;
    return out;
}

}  // namespace velkaro
