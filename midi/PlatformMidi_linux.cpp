#include "midi/PlatformMidi.h"

#include <chrono>
#include <cstdlib>

#include "midi/FluidSynthOutput.h"
#include "midi/PlatformMidiSystem.h"
#include "midi/audio/FileRenderer.h"

namespace velkaro {

PlatformMidiSystem::PlatformMidiSystem(EngineFactory engineFactory,
                                       std::shared_ptr<PortsReading> externalPorts, bool prewarm,
                                       PortReader reread, std::shared_ptr<OwnPortMaking> ownPort,
                                       std::function<void()> firstUse)
    : engineFactory_(std::move(engineFactory)),
      firstPorts_(std::move(externalPorts)),
      reread_(std::move(reread)),
      ownPort_(std::move(ownPort)),
      firstUse_(std::move(firstUse)) {
    if (prewarm)
        prewarmed_ = std::async(std::launch::async, [this] {
            std::shared_ptr<FluidSynthEngine> synth = engine();
            return synth && synth->acquireAudio();
        });
}

PlatformMidiSystem::~PlatformMidiSystem() {
    // Before the engine goes: its end may wait for what waits for this.
    used();
    if (prewarmed_.valid() && prewarmed_.get()) engine_->releaseAudio();
}

void PlatformMidiSystem::used() {
    std::call_once(used_, [this] {
        if (firstUse_) firstUse_();
    });
}

std::shared_ptr<FluidSynthEngine> PlatformMidiSystem::engine() {
    std::lock_guard<std::mutex> lock(engineMutex_);
    if (!engine_) engine_ = engineFactory_();
    return engine_;
}

namespace {

constexpr const char* kMapperKey = "mapper";
constexpr const char* kSynthKey = "synth";
constexpr const char* kOwnPortKey = "own port";

// The program's own port, shared by every open of it: closing one leaves
// the port to the system.
class OwnPortUse final : public MidiPort {
public:
    explicit OwnPortUse(std::shared_ptr<MidiPort> port) : port_(std::move(port)) {}
    void sendShort(uint32_t word) override { port_->sendShort(word); }

private:
    std::shared_ptr<MidiPort> port_;
};

}  // namespace

ExternalPorts* PlatformMidiSystem::external() {
    if (rescanned_) return rescanned_->get();
    return firstPorts_ ? firstPorts_->get().get() : nullptr;
}

size_t PlatformMidiSystem::externalCount() {
    ExternalPorts* ports = external();
    return ports ? ports->names().size() : 0;
}

std::shared_ptr<MidiPort> PlatformMidiSystem::ownPort() { return ownPort_ ? ownPort_->get() : nullptr; }

bool PlatformMidiSystem::devicesAtHand() {
    return (rescanned_ || !firstPorts_ || firstPorts_->ready()) && (!ownPort_ || ownPort_->ready());
}

int PlatformMidiSystem::deviceCount() {
    used();
    return 1 + static_cast<int>(externalCount()) + (ownPort() ? 1 : 0);
}

bool PlatformMidiSystem::isOwnPort(int id) {
    used();
    return id >= 1 && static_cast<size_t>(id) == externalCount() + 1 && ownPort();
}

std::optional<std::string> PlatformMidiSystem::productName(int id) {
    used();
    if (id == kMapper) return std::string(kMapperProductName);
    if (id == 0) return std::string(kSynthProductName);
    if (isOwnPort(id)) return std::string(kOwnPortName);
    if (id < 0 || static_cast<size_t>(id) > externalCount()) return std::nullopt;
    return PortCaptions(external()->names())[static_cast<size_t>(id) - 1];
}

std::string PlatformMidiSystem::deviceKey(int id) {
    used();
    if (id == kMapper) return kMapperKey;
    if (id == 0) return kSynthKey;
    if (isOwnPort(id)) return kOwnPortKey;
    if (id < 0 || static_cast<size_t>(id) > externalCount()) return {};
    // The full name: captions may change as other ports come and go.
    return "port " + external()->names()[static_cast<size_t>(id) - 1];
}

std::unique_ptr<MidiPort> PlatformMidiSystem::open(int id) {
    used();
    if (id == kMapper || id == 0) {
        // The prewarmed stream goes to the first port; when it failed, the
        // open below tries again.
        const bool warm = prewarmed_.valid() && prewarmed_.get();
        std::shared_ptr<FluidSynthEngine> synth = engine();
        if (!synth || (!warm && !synth->acquireAudio())) return nullptr;
        return std::make_unique<FluidSynthOutput>(std::move(synth));
    }
    if (isOwnPort(id)) return std::make_unique<OwnPortUse>(ownPort());
    if (id < 0 || static_cast<size_t>(id) > externalCount()) return nullptr;
    return external()->open(static_cast<size_t>(id) - 1);
}

void PlatformMidiSystem::rescan() {
    used();
    if (!reread_) return;
    rescanned_ = reread_();
}

std::unique_ptr<MidiSystem> CreatePlatformMidiSystem(std::shared_future<void> synthMayStart) {
    // Let no JACK client we make start a server of its own.
    setenv("JACK_NO_START_SERVER", "1", 0);
    const auto read = [] { return std::shared_ptr<ExternalPorts>(EnumerateRtMidiPorts()); };
    // The port scan and the program's own port each ask the sequencer or a
    // JACK server (tens of milliseconds of the processor where there is
    // none): they start once the window has been seen, unless the program
    // asks for them before.
    auto ports = std::make_shared<PlatformMidiSystem::PortsReading>(read, synthMayStart);
    auto own = std::make_shared<PlatformMidiSystem::OwnPortMaking>([] { return CreateOwnOutputPort(); },
                                                                  synthMayStart);
    // The synthesizer's worker makes the synth and reads the sound font once
    // the system is first used and synthMayStart is ready (a promise that is
    // let go unkept releases it too).
    auto firstUse = std::make_shared<std::promise<void>>();
    std::shared_future<void> used = firstUse->get_future().share();
    auto engine = [used, synthMayStart] {
        SynthOptions options;
        options.beforeSynthMade = [used, synthMayStart] {
            used.wait();
            if (synthMayStart.valid()) synthMayStart.wait();
        };
        return std::make_shared<FluidSynthEngine>(std::move(options));
    };
    return std::make_unique<PlatformMidiSystem>(std::move(engine), std::move(ports), /*prewarm=*/true,
                                                read, std::move(own),
                                                [firstUse] { firstUse->set_value(); });
}

std::unique_ptr<MelodyRenderer> CreatePlatformMelodyRenderer() { return CreateFluidFileRenderer(); }

}  // namespace velkaro
