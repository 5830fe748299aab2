#pragma once
#include <memory>
#include <string>

#include "midi/MelodyRenderer.h"

namespace velkaro {

// The MelodyRenderer of the built-in synthesizer: FluidSynth's own file
// renderer (through libsndfile), the synthesizer's sample rate, gain and
// effects, and the sound font (empty: DefaultSoundFont()).
std::unique_ptr<MelodyRenderer> CreateFluidFileRenderer(std::string soundFont = {});

}  // namespace velkaro
