#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"

namespace velkaro {

class BufferSteps;
class FluidSettings;
class Retirer;

// The synthesizer's audio outputs, one file each under midi/audio/: our own
// native PipeWire stream (PipeWireOutput.cpp), our own PulseAudio stream
// (PulseOutput.cpp) and FluidSynth's drivers (FluidDriverOutput.cpp). All
// stop by the same IdleRule and close their streams through the owner's
// Retirer; our own streams size their buffers by the owner's BufferSteps,
// which outlive them.

// The format and pacing of the synthesizer's audio stream.
struct AudioParams {
    double sampleRate = 48000;
    int periodFrames = 256;  // frames the device asks for at a time
    int periods = 3;         // periods in the device buffer
    int64_t idleFrames = 3 * 48000;  // silence after which the stream stops
};

// What an output plays. Called on the output's audio thread: none of these
// may lock or allocate.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Renders stereo frames; true when the block is audible.
    virtual bool renderInterleaved(float* out, int frames) = 0;
    virtual bool renderPlanar(float* left, float* right, int frames) = 0;
    // The output has been silent for idleFrames. The owner then calls, on
    // its own thread, pauseIfIdle() or, if it knows of sound still to come,
    // wake().
    virtual void outputIdle() = 0;
};

// Timings of the last resume, on the SteadyNowNs() scale.
struct AudioOutputStats {
    uint64_t resumes = 0;
    uint64_t underflows = 0;
    int64_t lastWakeNs = 0;      // wake() of the last resume began
    int64_t lastRenderedNs = 0;  // its first block was rendered and handed to the device
    int64_t lastAudibleNs = 0;   // the device reported that playback started
    bool paused = true;
    int bufferFrames = 0;        // the buffer the server granted (PipeWire: the graph's quantum)
    int bufferSteps = 0;         // the step of the owner's BufferSteps it asks for
};

// An audio output fed by an AudioSource. It reports idleFrames of silence,
// stops at the pauseIfIdle() that follows and resumes at the next wake().
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // A note is about to sound: resume the stream if it stopped.
    virtual void wake() = 0;
    // Stop now if the stream reported itself idle and nothing woke it since.
    virtual void pauseIfIdle() = 0;
    // Renders nothing from now on; the stream is about to be handed to the
    // Retirer it was opened with, which destroys it.
    virtual void mute() = 0;
    // The connection to the audio server is lost; the stream is dead.
    virtual bool failed() const = 0;
    virtual std::string name() const = 0;
    // The audio server's own name ("PulseAudio (on PipeWire 0.3.65)",
    // "PipeWire 0.3.65"); "" when not known.
    virtual std::string server() const { return {}; }
    virtual AudioOutputStats stats() const = 0;
};

// The outputs below close their idle streams through `retirer`. What they
// hand it refers to them, so they are destroyed through the same retirer,
// after it.

// Native PipeWire playback of our own: the connection and the stream stay,
// the stream is active only while something sounds. `steps` are quanta
// (node.latency), the smallest asked for first. Nothing when no PipeWire
// server answers on its own socket or it refuses a stream; `why` then says
// which.
std::unique_ptr<AudioOutput> OpenPipeWireOutput(AudioSource& source, const AudioParams& params, BufferSteps& steps,
                                                Retirer& retirer, std::string* why = nullptr);

// PulseAudio playback of our own (pipewire-pulse serves it too): the
// connection stays open, the stream exists only while something sounds.
// `steps` are the stream's whole buffer, from our write to the sink's
// output, in frames. Nothing when no server answers or it refuses a stream.
std::unique_ptr<AudioOutput> OpenPulseOutput(AudioSource& source, const AudioParams& params, BufferSteps& steps,
                                             Retirer& retirer);

// One of FluidSynth's audio drivers ("alsa", "jack", "sdl2", ...), made from
// `settings` (which must outlive it), deleted while idle and created again at
// the next note. Nothing when it won't open.
std::unique_ptr<AudioOutput> OpenFluidDriverOutput(FluidSettings& settings, const std::string& driver,
                                                   AudioSource& source, const AudioParams& params,
                                                   Retirer& retirer);

}  // namespace velkaro
