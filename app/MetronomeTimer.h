#pragma once
#include <QObject>
#include <QTimer>
#include <cstdint>

namespace velkaro {

class Metronome;

// Wakes the metronome at its clicks on the window's thread: one precise
// timer, armed anew for each click on the metronome's grid a moment (kLeadNs)
// before it is due; the rest, under two milliseconds, is slept, so that the
// click leaves at its time rather than a timer's granularity late. Nothing
// is armed while the metronome is off. The timer's events are dispatched by
// every event loop of the thread (the waits of playback, modal dialogs), so
// the clicks go on inside them too.
class MetronomeTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t kLeadNs = 1'500'000;

    explicit MetronomeTimer(Metronome& metronome, QObject* parent = nullptr);
    // The metronome was started, restarted or changed: the due click goes
    // now, and the timer is armed for the next.
    void Due();
    // Arms the timer for the next click (stops it while the metronome is off).
    void Arm();

private:
    Metronome& metronome_;
    QTimer timer_;
};

}  // namespace velkaro
