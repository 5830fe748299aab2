#pragma once
#include <functional>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "midi/MelodyRenderer.h"
#include "midi/MidiInputs.h"
#include "midi/MidiSystem.h"

namespace velkaro {

// The machine's MIDI outputs.
// Linux: device 0 is the built-in synthesizer (FluidSynth), devices 1.. are
// the external ports RtMidi reports, and the mapper (-1) is the built-in
// synthesizer under a name of its own.
// Windows: WinMM's devices as they are (the system's GS synthesizer among
// them) and its MIDI mapper.
// synthMayStart (Linux): when valid, the built-in synthesizer makes its
// synth and reads its sound font only once it is ready, not at the system's
// first use, so that a program can keep those tens of milliseconds of the
// processor off its window's way to the screen; notes sent meanwhile wait,
// as they wait for the font. Invalid: at the first use.
std::unique_ptr<MidiSystem> CreatePlatformMidiSystem(std::shared_future<void> synthMayStart = {});

// The machine's MIDI inputs.
// Linux: the input ports RtMidi reports (ALSA sequencer, else JACK).
// Windows: WinMM's input devices.
std::unique_ptr<MidiInputSystem> CreatePlatformMidiInputs();

// Linux: the built-in synthesizer's file renderer. Windows: none.
std::unique_ptr<MelodyRenderer> CreatePlatformMelodyRenderer();

// Why the machine's MIDI could not be had: the module that carries it is
// missing (path: every place looked at, ", " between them), did not load
// (loaderMessage: what the system's loader said), or is of another build.
struct MidiModuleFailure {
    enum class Kind { Missing, NotLoaded, OtherBuild };
    Kind kind;
    std::string path;
    std::string loaderMessage;
};

// The machine's MIDI as the program gets it.
struct PlatformMidi {
    std::unique_ptr<MidiSystem> outputs;
    std::unique_ptr<MidiInputSystem> inputs;
    // Renders melodies into audio files with the built-in synthesizer;
    // none on Windows (no built-in synthesizer) or when the module did not
    // load.
    std::unique_ptr<MelodyRenderer> renderer;
    // Set when the module did not load: then `outputs` has no device and
    // `inputs` no port, and the program goes on as on a machine without
    // MIDI (it warns that no device opens).
    std::optional<MidiModuleFailure> failure;
    // Lets the built-in synthesizer make its synth and read its sound font
    // (see CreatePlatformMidiSystem): the program calls it once its window
    // has been seen. Any thread, any number of times; letting PlatformMidi
    // go lets the synthesizer start too. (Last, so that it goes first.)
    std::function<void()> windowSeen = [] {};
};

// Linux: the platform's MIDI, and the libraries it plays through (RtMidi,
// ALSA, JACK, the sound servers' clients; FluidSynth's own is loaded later
// still, when the synth is made), live in a module of their own,
// kMidiModuleName, so that starting the program does not wait for the
// system's loader to map them before main. LoadPlatformMidi loads the first
// of `candidates` that exists (a path that does not exist is skipped; one
// that exists but does not load is the failure, as is a list with none that
// exists) and makes the outputs (their synthesizer waiting for windowSeen)
// and the inputs from it. The module stays loaded for the rest of the run.
// Windows: WinMM is part of the system; the candidates are not used.
// Any thread; the program calls it on a thread of its own
// (StartPlatformMidi) while the window is being built.
PlatformMidi LoadPlatformMidi(const std::vector<std::string>& candidates);

inline constexpr const char* kMidiModuleName = "velkaro-midi.so";

// Where the program looks for its MIDI module: beside the program (a build
// tree), then in the private library folder of an installed program
// (<libdir>/velkaro, found from the program's own place).
std::vector<std::string> MidiModuleCandidates();

// LoadPlatformMidi(MidiModuleCandidates()) on a thread of its own.
std::future<PlatformMidi> StartPlatformMidi();

}  // namespace velkaro
