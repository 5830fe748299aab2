#include "midi/PlatformMidi.h"

#include <cstdlib>

#include "midi/FluidSynthOutput.h"
#include "midi/PlatformMidiSystem.h"

namespace velkaro {

PlatformMidiSystem::PlatformMidiSystem(EngineFactory engineFactory,
                                       std::shared_future<std::shared_ptr<ExternalPorts>> externalPorts,
                                       bool prewarm)
    : engineFactory_(std::move(engineFactory)), externalPorts_(std::move(externalPorts)) {
    if (prewarm)
        prewarmed_ = std::async(std::launch::async, [this] {
            std::shared_ptr<FluidSynthEngine> synth = engine();
            return synth && synth->acquireAudio();
        });
}

PlatformMidiSystem::~PlatformMidiSystem() {
    if (prewarmed_.valid() && prewarmed_.get()) engine_->releaseAudio();
}

std::shared_ptr<FluidSynthEngine> PlatformMidiSystem::engine() {
    std::lock_guard<std::mutex> lock(engineMutex_);
    if (!engine_) engine_ = engineFactory_();
    return engine_;
}

ExternalPorts* PlatformMidiSystem::external() {
    return externalPorts_.valid() ? externalPorts_.get().get() : nullptr;
}

int PlatformMidiSystem::deviceCount() {
    ExternalPorts* ports = external();
    return 1 + (ports ? static_cast<int>(ports->names().size()) : 0);
}

std::optional<std::string> PlatformMidiSystem::productName(int id) {
    if (id == kMapper) return std::string(kMapperProductName);
    if (id == 0) return std::string(kSynthProductName);
    ExternalPorts* ports = external();
    if (id < 0 || !ports || static_cast<size_t>(id) > ports->names().size()) return std::nullopt;
    return PortCaptions(ports->names())[static_cast<size_t>(id) - 1];
}

std::unique_ptr<MidiPort> PlatformMidiSystem::open(int id) {
    if (id == kMapper || id == 0) {
        // The prewarmed stream goes to the first port; when it failed, the
        // open below tries again.
        const bool warm = prewarmed_.valid() && prewarmed_.get();
        std::shared_ptr<FluidSynthEngine> synth = engine();
        if (!synth || (!warm && !synth->acquireAudio())) return nullptr;
        return std::make_unique<FluidSynthOutput>(std::move(synth));
    }
    ExternalPorts* ports = external();
    if (id < 0 || !ports || static_cast<size_t>(id) > ports->names().size()) return nullptr;
    return ports->open(static_cast<size_t>(id) - 1);
}

std::unique_ptr<MidiSystem> CreatePlatformMidiSystem() {
    // Let no JACK client we make start a server of its own.
    setenv("JACK_NO_START_SERVER", "1", 0);
    auto ports = std::async(std::launch::async, [] {
                     return std::shared_ptr<ExternalPorts>(EnumerateRtMidiPorts());
                 }).share();
    return std::make_unique<PlatformMidiSystem>([] { return std::make_shared<FluidSynthEngine>(); },
                                                std::move(ports), /*prewarm=*/true);
}

}  // namespace velkaro
