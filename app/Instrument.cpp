#include "app/Instrument.h"

namespace velkaro {

Instrument::Instrument(MidiSystem& midi, Clock& clock, KeyStateSource& source, LoopWindow& window,
                       NoteList& notes, MidiInputSystem* inputs)
    : source_(source),
      out_(midi),
      devices_(out_),
      melody_(notes, editor_),  // the editor is used only once built
      played_(clock),
      recorder_(melody_, &played_),
      pump_(clock),
      waiter_(run_, clock, pump_, out_),
      loop_(run_, keys_, out_, source, clock, window, ownUi_, melody_, lights_, recorder_),
      driver_(run_, loop_, source),
      mouse_(keys_, out_, clock, lights_, melody_, recorder_),
      player_(waiter_),
      history_(notes),
      editor_(notes, player_, &history_),
      demo_(waiter_, [this] { return keys_.CurrentOctave; }),
      input_(inputs ? *inputs : noInputs_, out_, keys_, lights_, recorder_, clock),
      inputDevices_(input_) {
    waiter_.SetNoteListener([this](int32_t note, bool on) { lights_.Playing(note, on); });
    input_.DrainOnEventLoop();
    inputWatch_.setInterval(1000);
    QObject::connect(&inputWatch_, &QTimer::timeout, [this] {
        input_.CloseIfGone();
        if (input_.port().empty()) inputWatch_.stop();
    });
}

bool Instrument::ChooseInput(size_t index) {
    const bool opened = inputDevices_.Choose(index);
    if (input_.port().empty())
        inputWatch_.stop();
    else
        inputWatch_.start();
    return opened;
}

Instrument::~Instrument() {
    // The key source may outlive the instrument; it must not call into the
    // loop.
    source_.SetChangeCallback({});
}

}  // namespace velkaro
