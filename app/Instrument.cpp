#include "app/Instrument.h"

namespace velkaro {

Instrument::Instrument(MidiSystem& midi, Clock& clock, KeyStateSource& source, LoopHost& host,
                       NoteListView& notes)
    : source_(source),
      out_(midi),
      devices_(out_),
      recorder_(host),
      pump_(clock),
      waiter_(run_, clock, pump_, out_),
      loop_(run_, keys_, out_, source, clock, host, recorder_),
      driver_(run_, loop_, source),
      mouse_(keys_, out_, clock, host, recorder_),
      player_(waiter_),
      editor_(notes, player_),
      demo_(waiter_, [this] { return keys_.CurrentOctave; }) {
    waiter_.SetNoteListener([this](int32_t note, bool on) { lights_.Playing(note, on); });
}

Instrument::~Instrument() {
    // The key source may outlive the instrument; it must not call into the
    // loop.
    source_.SetChangeCallback({});
}

}  // namespace velkaro
