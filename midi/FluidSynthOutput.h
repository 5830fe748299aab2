#pragma once
#include <cstdint>
#include <memory>

#include "midi/FluidSynthEngine.h"
#include "midi/MidiSystem.h"

namespace velkaro {

// A MIDI output on the built-in synthesizer. It takes over one
// acquireAudio() of the engine, made by whoever opened it, and gives it back
// when closed.
class FluidSynthOutput final : public MidiPort {
public:
    explicit FluidSynthOutput(std::shared_ptr<FluidSynthEngine> engine) : engine_(std::move(engine)) {}
    ~FluidSynthOutput() override;
    FluidSynthOutput(const FluidSynthOutput&) = delete;
    FluidSynthOutput& operator=(const FluidSynthOutput&) = delete;

    void sendShort(uint32_t word) override;

private:
    std::shared_ptr<FluidSynthEngine> engine_;
};

}  // namespace velkaro
