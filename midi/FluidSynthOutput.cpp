#include "midi/FluidSynthOutput.h"

namespace velkaro {

FluidSynthOutput::~FluidSynthOutput() { engine_->releaseAudio(); }

void FluidSynthOutput::sendShort(uint32_t word) { engine_->send(word); }

}  // namespace velkaro
