#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/Clock.h"

// fluid_settings_t without pulling in the FluidSynth headers.
struct _fluid_hashtable_t;

namespace velkaro {

// The synthesizer's audio outputs, one file each under midi/audio/: our own
// PulseAudio stream (PulseOutput.cpp) and FluidSynth's drivers
// (FluidDriverOutput.cpp).

// The format and pacing of the synthesizer's audio stream.
struct AudioParams {
    double sampleRate = 48000;
    int periodFrames = 256;  // frames the device asks for at a time
    int periods = 3;         // periods in the device buffer
    int64_t idleFrames = 3 * 48000;  // silence after which the stream stops
};

// What an output plays. Called on the output's own thread.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Renders stereo frames; true while anything is sounding.
    virtual bool renderInterleaved(float* out, int frames) = 0;
    virtual bool renderPlanar(float* left, float* right, int frames) = 0;
    // An output that cannot stop itself reports that it has been silent for
    // idleFrames; the owner then calls pauseIfIdle() on its own thread.
    virtual void outputIdle() = 0;
};

// Timings of the last resume, on the steady_clock scale (ns).
struct AudioOutputStats {
    uint64_t resumes = 0;
    uint64_t underflows = 0;
    int64_t lastWakeNs = 0;      // wake() of the last resume began
    int64_t lastRenderedNs = 0;  // its first block was rendered and handed to the device
    int64_t lastAudibleNs = 0;   // the device reported that playback started
    bool paused = true;
    int bufferFrames = 0;        // the device buffer the server granted
};

// An audio output fed by an AudioSource. It stops rendering after
// idleFrames of silence and resumes at the next wake().
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // A note is about to sound: resume the stream if it stopped.
    virtual void wake() = 0;
    // Stop now if the stream reported itself idle and nothing woke it since.
    virtual void pauseIfIdle() {}
    // Renders nothing from now on; the stream is about to be destroyed
    // (possibly on another thread, as closing it may take a while).
    virtual void mute() = 0;
    // The connection to the audio server is lost; the stream is dead.
    virtual bool failed() const = 0;
    virtual std::string name() const = 0;
    virtual AudioOutputStats stats() const = 0;
};

// Steady-clock now in ns, the time base of AudioOutputStats.
inline int64_t AudioClockNs() { return SteadyNowNs(); }

// PulseAudio playback of our own (PipeWire serves it too): the connection
// stays open, the stream exists only while something sounds. Nothing when no
// server answers or it refuses a stream.
std::unique_ptr<AudioOutput> OpenPulseOutput(AudioSource& source, const AudioParams& params);

// One of FluidSynth's audio drivers ("alsa", "jack", "sdl2", ...), deleted
// while idle and created again at the next note. Nothing when it won't open.
std::unique_ptr<AudioOutput> OpenFluidDriverOutput(_fluid_hashtable_t* settings,
                                                   const std::string& driver,
                                                   AudioSource& source,
                                                   const AudioParams& params);

}  // namespace velkaro
