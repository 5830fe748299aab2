#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/SynthAudio.h"

// The tag FluidSynth's public types.h gives fluid_synth_t.
struct _fluid_synth_t;

namespace velkaro {

class BufferSteps;
struct FluidLibrary;

// The audio outputs tried in order, by the value of VELKARO_AUDIO (nullptr
// or "": unset). Unset: our native PipeWire stream, then our PulseAudio
// stream (PulseAudio itself, or a PipeWire whose own socket is out of reach),
// then FluidSynth's ALSA, JACK and SDL drivers. "pipewire" and "pulseaudio"
// force that stream alone (for tests and benchmarks); any other value is the
// one output it names ("alsa", "fluid:pulseaudio", ...).
std::vector<std::string> AudioDriversFor(const char* chosen);

struct SynthOptions {
    // The General MIDI sound font; empty: DefaultSoundFont().
    std::string soundFont;
    double sampleRate = 48000;
    // FluidSynth's audio drivers: `periods` periods of periodFrames.
    int periodFrames = 256;
    int periods = 3;
    // Our own PulseAudio stream: asked for streamPeriodFrames at a time (a
    // block of FluidSynth's), with a whole buffer of the first of
    // streamBufferFrames (6.7 ms at 48 kHz), taking the next one after each
    // underrun. The largest is what the stream always had before it started
    // small: where a machine stalls longer than that, a larger buffer only
    // makes every note late.
    int streamPeriodFrames = 64;
    std::vector<int> streamBufferFrames{320, 448, 576, 768};
    // Our own PipeWire stream: the quantum it asks the graph for, a
    // FluidSynth block at first, the next after each underrun. A note sounds
    // after about one quantum, so the largest stays well under the
    // PulseAudio stream's largest buffer.
    std::vector<int> pipewireQuanta{64, 128, 256};
    // Reverb and chorus.
    bool effects = true;
    // Silence after which the audio stream stops rendering.
    std::chrono::milliseconds idleTimeout{3000};
    // Audio outputs tried in order. "pipewire" and "pulseaudio" are our own
    // streams; any other name is a FluidSynth driver ("fluid:pulseaudio" is
    // FluidSynth's own PulseAudio driver). By default as VELKARO_AUDIO says.
    std::vector<std::string> drivers = AudioDriversFor(std::getenv("VELKARO_AUDIO"));
    // Runs on the worker thread before it makes the synth and reads the
    // sound font (both take tens of milliseconds of the processor).
    std::function<void()> beforeSynthMade;
};

// FluidR3_GM.sf2 when installed, else the system's default-GM.sf2, else "".
std::string DefaultSoundFont();

// The built-in synthesizer: a FluidSynth synth fed through a message queue.
//
// send() only queues the word, so the caller never waits for the synth. A
// worker thread creates the synth, loads the sound font (samples are loaded
// per preset when first used) and then applies the queued messages in
// order; messages sent while the font was loading take effect once it is
// loaded, except notes that were released meanwhile.
//
// The audio stream is opened by acquireAudio(); it stops rendering after
// idleTimeout of silence with no voice on and is woken by the worker at the
// next note-on. A stream whose server went away is opened again at the next
// note-on, keeping the buffer size it had grown to. The underruns of the
// whole run are said once on standard error, when the engine goes, and
// only if there were any. The stream's audio thread only renders and raises a flag;
// everything that locks (the queue, the synth's own API, the output) is
// done by the worker.
class FluidSynthEngine final : private AudioSource {
public:
    explicit FluidSynthEngine(SynthOptions options = {});
    ~FluidSynthEngine() override;
    FluidSynthEngine(const FluidSynthEngine&) = delete;
    FluidSynthEngine& operator=(const FluidSynthEngine&) = delete;

    // Queues one short-message word. Any thread; never blocks on the synth.
    void send(uint32_t word);
    // Waits until the sound font is loaded and everything sent so far has
    // been applied; false on timeout.
    bool waitUntilApplied(std::chrono::milliseconds timeout);
    // True once the font load has finished and its backlog is applied.
    bool ready() const { return ready_.load(); }
    // True when the sound font was read successfully.
    bool fontLoaded() const { return fontLoaded_.load(); }

    // Renders interleaved stereo at the engine's rate, for use without an
    // audio output (silence until the synth exists).
    void render(float* interleaved, int frames);
    int activeVoices();
    double sampleRate() const { return options_.sampleRate; }

    // Opens the audio output for one user (the first user opens the stream);
    // false when no audio driver opens.
    bool acquireAudio();
    // The last user closes the stream; sounding notes are cut.
    void releaseAudio();
    // The running output's name ("" when none) and timings.
    std::string audioDriver();
    AudioOutputStats audioStats();

private:
    class Control;

    void run();
    void applyBacklog(const std::vector<uint32_t>& backlog, Control& control);
    void wakeAudio();
    void pauseIdleAudio();
    std::unique_ptr<AudioOutput> openOutput();
    void closeOutput();  // outputMutex_ held
    void signalWorker();

    bool renderInterleaved(float* out, int frames) override;
    bool renderPlanar(float* left, float* right, int frames) override;
    void outputIdle() override;

    SynthOptions options_;
    AudioParams params_;          // FluidSynth's drivers
    AudioParams streamParams_;    // our own PulseAudio stream
    std::unique_ptr<BufferSteps> streamSteps_;    // ... its buffer, for the run
    std::unique_ptr<BufferSteps> pipewireSteps_;  // our own PipeWire stream's quantum, for the run
    // FluidSynth's library and settings, made at the first need: the worker
    // making the synth, or an output of FluidSynth's own drivers.
    FluidSettings* settings();
    std::once_flag settingsMade_;
    std::unique_ptr<FluidSettings> settings_;
    // Set with synth_ (before it), and only then read.
    const FluidLibrary* fluid_ = nullptr;
    std::atomic<_fluid_synth_t*> synth_{nullptr};
    std::atomic<bool> ready_{false};
    std::atomic<bool> fontLoaded_{false};

    // Message queue, guarded by queueMutex_.
    std::mutex queueMutex_;
    std::condition_variable appliedCv_;
    std::vector<uint32_t> queue_;
    uint64_t sent_ = 0;
    uint64_t applied_ = 0;
    bool stopping_ = false;
    // The worker sleeps on this counter and anyone with work for it bumps
    // it: waking through an atomic needs no lock, so the audio thread can.
    std::atomic<uint32_t> signals_{0};
    std::atomic<bool> idleReported_{false};

    // Audio output, guarded by outputMutex_ (GUI thread opens and closes it,
    // the worker wakes and pauses it).
    std::mutex outputMutex_;
    std::unique_ptr<AudioOutput> output_;
    int audioUsers_ = 0;
    int64_t lastReopenNs_ = 0;
    bool reopenWasSlow_ = false;
    bool fallbackSaid_ = false;
    // Of the outputs closed so far, for the line at the end.
    uint64_t closedUnderruns_ = 0;
    int lastBufferFrames_ = 0;
    // Closes outputs and their streams, so that closing never waits for the
    // server. Emptied in the destructor before the synth the outputs render
    // from is deleted.
    std::unique_ptr<Retirer> retirer_;

    std::thread worker_;
};

}  // namespace velkaro
