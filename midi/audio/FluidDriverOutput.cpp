#include "midi/SynthAudio.h"

#include <fluidsynth.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/JackProbe.h"

namespace velkaro {

namespace {

// A FluidSynth audio driver rendering through our callback. Going idle
// deletes the driver (on a helper thread, since some drivers take long to
// close); the next wake() creates a new one.
class FluidDriverOutput final : public AudioOutput {
public:
    FluidDriverOutput(fluid_settings_t* settings, std::string driver, AudioSource& source,
                      const AudioParams& params)
        : settings_(settings), driver_(std::move(driver)), source_(source), params_(params) {}

    ~FluidDriverOutput() override {
        if (current_.driver) retire();
        {
            std::lock_guard<std::mutex> lock(reaperMutex_);
            stopReaper_ = true;
        }
        reaperCv_.notify_all();
        if (reaper_.joinable()) reaper_.join();
    }

    bool open() {
        create();
        return current_.driver != nullptr;
    }

    void wake() override {
        silentFrames_.store(0);
        idleReported_.store(false);
        if (current_.driver) return;
        wakeNs_.store(AudioClockNs());
        resumes_.fetch_add(1);
        create();
        if (!current_.driver) failed_.store(true);
    }

    void pauseIfIdle() override {
        if (!current_.driver || !idleReported_.load() || silentFrames_.load() < params_.idleFrames) return;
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
        fluid_settings_setstr(settings_, "audio.driver", driver_.c_str());
        next.driver = new_fluid_audio_driver2(settings_, &FluidDriverOutput::render, next.slot.get());
        if (!next.driver) return;
        current_ = std::move(next);
        paused_.store(false);
    }

    // Hands the running driver to the reaper thread.
    void retire() {
        generation_.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(reaperMutex_);
            retired_.push_back(std::move(current_));
            if (!reaper_.joinable()) reaper_ = std::thread(&FluidDriverOutput::reap, this);
        }
        current_ = Running{};
        reaperCv_.notify_all();
    }

    void reap() {
        std::unique_lock<std::mutex> lock(reaperMutex_);
        for (;;) {
            reaperCv_.wait(lock, [&] { return stopReaper_ || !retired_.empty(); });
            if (retired_.empty()) return;  // stopping, nothing left
            Running old = std::move(retired_.front());
            retired_.erase(retired_.begin());
            lock.unlock();
            if (driver_ == "jack" && !JackServerPeriodMs()) {
                // libjack crashes closing a client whose server has gone:
                // leave the dead driver be (it is called no more).
                failed_.store(true);
            } else {
                delete_fluid_audio_driver(old.driver);
            }
            old.slot.reset();
            lock.lock();
        }
    }

    static int render(void* data, int len, int, float*[], int nout, float* out[]) {
        const Slot* slot = static_cast<Slot*>(data);
        FluidDriverOutput* self = slot->self;
        if (slot->generation != self->generation_.load() || nout < 2) return FLUID_OK;  // zeroed by the driver
        const bool sounding = self->source_.renderPlanar(out[0], out[1], len);
        if (self->audibleNs_.load() < self->wakeNs_.load()) self->audibleNs_.store(AudioClockNs());
        if (sounding) {
            self->silentFrames_.store(0);
        } else if (self->silentFrames_.fetch_add(len) + len >= self->params_.idleFrames &&
                   !self->idleReported_.exchange(true)) {
            self->source_.outputIdle();
        }
        return FLUID_OK;
    }

    fluid_settings_t* settings_;
    const std::string driver_;
    AudioSource& source_;
    const AudioParams params_;
    Running current_;  // touched by the owner's thread only

    std::mutex reaperMutex_;
    std::condition_variable reaperCv_;
    std::vector<Running> retired_;
    bool stopReaper_ = false;
    std::thread reaper_;

    std::atomic<unsigned> generation_{0};
    std::atomic<int64_t> silentFrames_{0};
    std::atomic<bool> idleReported_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> paused_{true};
    std::atomic<int64_t> wakeNs_{0};
    std::atomic<int64_t> audibleNs_{0};
    std::atomic<uint64_t> resumes_{0};
};


}  // namespace

std::unique_ptr<AudioOutput> OpenFluidDriverOutput(fluid_settings_t* settings, const std::string& driver,
                                                   AudioSource& source, const AudioParams& params) {
    auto out = std::make_unique<FluidDriverOutput>(settings, driver, source, params);
    if (!out->open()) return nullptr;
    return out;
}

}  // namespace velkaro
