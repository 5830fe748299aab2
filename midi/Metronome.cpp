#include "midi/Metronome.h"

#include <algorithm>

namespace velkaro {

void Metronome::Start(int32_t tempo) {
    tempo_ = std::clamp(tempo, 1, 1000);
    on_ = true;
    Restart();
}

void Metronome::Stop() {
    if (sounding_ >= 0) out_.SendPercussion(sounding_, 0);
    sounding_ = -1;
    on_ = false;
}

void Metronome::Restart() {
    originNs_ = clock_.NowNs();
    originBeat_ = next_;
    barStart_ = next_;
}

void Metronome::SetTempo(int32_t tempo) {
    tempo = std::clamp(tempo, 1, 1000);
    if (tempo == tempo_) return;
    // The last click (or the origin, when none came since) anchors the grid.
    const int64_t anchor = std::max(originBeat_, next_ - 1);
    originNs_ = BeatNs(anchor);
    originBeat_ = anchor;
    tempo_ = tempo;
}

void Metronome::SetBeatsPerBar(int32_t beats) {
    beatsPerBar_ = std::clamp(beats, 1, 64);
    barStart_ = next_;
}

int64_t Metronome::BeatNs(int64_t k) const {
    return originNs_ + (k - originBeat_) * 60'000'000'000 / tempo_;
}

int64_t Metronome::Service() {
    if (!on_) return kNever;
    const int64_t now = clock_.NowNs();
    while (BeatNs(next_) <= now) {
        if (now - BeatNs(next_) <= kLateNs) Click(next_);
        ++next_;
    }
    return BeatNs(next_);
}

void Metronome::Click(int64_t beat) {
    if (sounding_ >= 0) out_.SendPercussion(sounding_, 0);
    const int64_t inBar = ((beat - barStart_) % beatsPerBar_ + beatsPerBar_) % beatsPerBar_;
    sounding_ = inBar == 0 ? kAccentNote : kBeatNote;
    out_.SendPercussion(sounding_, inBar == 0 ? kAccentVelocity : kBeatVelocity);
}

}  // namespace velkaro
