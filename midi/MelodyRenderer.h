#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velkaro {

// A note of a melody as it is played: its onset and length in milliseconds
// from the melody's start.
struct TimedNote {
    int32_t note;
    int64_t startMs;
    int64_t lengthMs;
    bool operator==(const TimedNote&) const = default;
};

// The audio files a melody can be rendered to: 16-bit stereo at the
// synthesizer's rate, as WAV, FLAC or Ogg Vorbis.
enum class AudioFileType { Wav, Flac, Ogg };

struct RenderRequest {
    std::vector<TimedNote> notes;  // in order of onset
    int64_t lengthMs = 0;          // the melody's playing time (its last rest included)
    int32_t program = 0;           // the General MIDI instrument, 0..127
    std::string path;              // the file written (created or replaced)
    AudioFileType type = AudioFileType::Wav;
};

// What a render came to. On anything but Ok the file at `path` may hold a
// part of the audio: the caller renders to a file of its own and keeps the
// user's file until it succeeded.
struct RenderOutcome {
    enum class Kind {
        Ok,
        Cancelled,       // progress said stop
        NoSynthesizer,   // FluidSynth's library does not load or makes no synth
        NoSoundFont,     // the sound font does not load (detail: its path)
        CannotWrite,     // the file renderer did not open the file or a block failed
    };
    Kind kind = Kind::Ok;
    std::string detail;
    int64_t frames = 0;       // frames written
    double sampleRate = 0;    // their rate
};

// Renders a melody with the built-in synthesizer into an audio file, much
// faster than real time, on the caller's thread: every note on at its
// onset and off at its end, each event at the synthesizer's block nearest
// its time (blocks of 64 frames, 1.33 ms at 48 kHz, so no onset is more
// than 0.67 ms off and none drifts), channel 1 at the request's
// program; then the release until no voice sounds, at most kTailMs.
// progress(done 0..1) is called every few hundred milliseconds of audio and
// ends the render when it returns false.
class MelodyRenderer {
public:
    static constexpr int64_t kTailMs = 3000;
    virtual ~MelodyRenderer() = default;
    virtual RenderOutcome Render(const RenderRequest& request,
                                 const std::function<bool(double done)>& progress) = 0;
};

}  // namespace velkaro
