#pragma once
#include <fluidsynth.h>

#include <memory>

namespace velkaro {

// FluidSynth's settings, owned. The synthesizer is made from them and so is
// every FluidSynth audio driver; the headers elsewhere name only this class,
// so FluidSynth's own headers stay with the files that call it.
class FluidSettings {
public:
    FluidSettings() : settings_(new_fluid_settings()) {}

    // Null when FluidSynth could not make them.
    fluid_settings_t* get() const { return settings_.get(); }

private:
    struct Delete {
        void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
    };
    std::unique_ptr<fluid_settings_t, Delete> settings_;
};

}  // namespace velkaro
