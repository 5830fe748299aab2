#pragma once
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "midi/FluidSynthEngine.h"
#include "midi/MidiSystem.h"
#include "midi/RtMidiOutputs.h"

namespace velkaro {

inline constexpr const char* kSynthProductName = "FluidSynth Synthesizer";
inline constexpr const char* kMapperProductName = "Velkaro MIDI Mapper";

// Device 0 and the mapper (-1) play on one built-in synthesizer, created at
// the first open and kept while the system lives; devices 1.. are the
// external ports, found on another thread while the program starts and read
// anew by rescan(); the program's own port, when there is one, comes last.
//
// With `prewarm` the synthesizer and its audio stream are set up on another
// thread right away, so that the first open of device 0 or the mapper only
// collects the result.
//
// firstUse, when given, runs once, on the thread that first asks the system
// anything (its devices, their names, an open, a rescan), or else in the
// destructor. CreatePlatformMidiSystem makes the synth and reads the sound
// font only then: a program asks once its window is built, so that building
// it does not share the processor with them, while the audio stream is
// opened beside it all the same. The members are called from one thread at
// a time.
class PlatformMidiSystem final : public MidiSystem {
public:
    using EngineFactory = std::function<std::shared_ptr<FluidSynthEngine>()>;
    using PortReader = std::function<std::shared_ptr<ExternalPorts>()>;

    // reread: how rescan() reads the external ports (without it they stay
    // as first found); ownPort: the program's own port, made elsewhere.
    PlatformMidiSystem(EngineFactory engineFactory,
                       std::shared_future<std::shared_ptr<ExternalPorts>> externalPorts,
                       bool prewarm = false, PortReader reread = {},
                       std::shared_future<std::shared_ptr<MidiPort>> ownPort = {},
                       std::function<void()> firstUse = {});
    ~PlatformMidiSystem() override;

    int deviceCount() override;
    std::optional<std::string> productName(int id) override;
    std::unique_ptr<MidiPort> open(int id) override;
    void rescan() override;
    std::string deviceKey(int id) override;
    bool isOwnPort(int id) override;
    bool devicesAtHand() override;

private:
    void used();
    ExternalPorts* external();
    size_t externalCount();
    std::shared_ptr<MidiPort> ownPort();
    std::shared_ptr<FluidSynthEngine> engine();

    EngineFactory engineFactory_;
    std::shared_future<std::shared_ptr<ExternalPorts>> externalPorts_;
    PortReader reread_;
    std::shared_future<std::shared_ptr<MidiPort>> ownPort_;
    std::function<void()> firstUse_;
    std::once_flag used_;
    std::mutex engineMutex_;
    std::shared_ptr<FluidSynthEngine> engine_;
    // The prewarmed audio stream: true when it holds an acquireAudio() that
    // the first synthesizer port takes over.
    std::future<bool> prewarmed_;
};

}  // namespace velkaro
