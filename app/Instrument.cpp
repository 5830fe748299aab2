#include "app/Instrument.h"

namespace velkaro {

Instrument::Instrument(AppState& state, KeyStateTable& keys, MidiOutput& out, Clock& clock,
                       KeyStateSource& source, LoopHost& host, NoteListView& notes)
    : state_(state),
      keys_(keys),
      out_(out),
      source_(source),
      devices_(out),
      pump_(clock),
      waiter_(state, clock, pump_, out),
      loop_(state, keys, out, source, clock, host),
      driver_(state, loop_, source),
      mouse_(state, keys, out, clock, host),
      player_(state, waiter_),
      editor_(state, notes, player_),
      demo_(state, waiter_) {}

Instrument::~Instrument() {
    // The key source may outlive the instrument; it must not call into the
    // loop.
    source_.SetChangeCallback({});
}

void Instrument::SetOctave(int32_t octave) {
    state_.CurrentOctave = octave;
    BuildKeyMap(keys_, octave);
}

}  // namespace velkaro
