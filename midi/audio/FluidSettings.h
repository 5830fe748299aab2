#pragma once
#include <memory>

#include "midi/audio/FluidLibrary.h"

namespace velkaro {

// FluidSynth's settings, owned. The synthesizer is made from them and so is
// every FluidSynth audio driver; the headers elsewhere name only this class,
// so FluidSynth's own headers stay with the files that call it.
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
