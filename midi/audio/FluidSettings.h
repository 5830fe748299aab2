#pragma once
#include <memory>

#include "midi/audio/FluidLibrary.h"

namespace velkaro {

// FluidSynth's settings, owned. The synthesizer is made from them and so is
// every FluidSynth audio driver; the headers elsewhere name only this class,
// so FluidSynth's own headers stay with the files that call it.
// What makes the synthesizer sound as it does, the same for the played
// instrument and for a rendered file: the sample rate, the gain, reverb and
// chorus, memory not locked.
inline void SetSynthSound(const FluidLibrary& fluid, fluid_settings_t* settings, double sampleRate, bool effects) {
    fluid.settings_setnum(settings, "synth.sample-rate", sampleRate);
    fluid.settings_setint(settings, "synth.lock-memory", 0);
    fluid.settings_setnum(settings, "synth.gain", 0.5);
    fluid.settings_setint(settings, "synth.reverb.active", effects ? 1 : 0);
    fluid.settings_setint(settings, "synth.chorus.active", effects ? 1 : 0);
}

class FluidSettings {
public:
    // Made by FluidSynth's library, which must have loaded.
    explicit FluidSettings(const FluidLibrary& fluid)
        : fluid_(fluid), settings_(fluid.new_settings(), Delete{&fluid}) {}

    // Null when FluidSynth could not make them.
    fluid_settings_t* get() const { return settings_.get(); }
    const FluidLibrary& fluid() const { return fluid_; }

private:
    struct Delete {
        const FluidLibrary* fluid;
        void operator()(fluid_settings_t* settings) const { fluid->delete_settings(settings); }
    };
    const FluidLibrary& fluid_;
    std::unique_ptr<fluid_settings_t, Delete> settings_;
};

}  // namespace velkaro
