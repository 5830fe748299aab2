#pragma once
// Measurements on rendered audio for the synthesizer tests.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velkaro::testing {

// Fundamental frequency of a mono signal by YIN (cumulative mean normalised
// difference): the first lag whose normalised difference dips under the
// threshold, refined by parabolic interpolation. Harmonics do not fool it
// the way a plain spectrum peak can. 0 when nothing periodic is found.
inline double EstimatePitch(const std::vector<float>& x, double rate, double minHz = 50,
                            double maxHz = 2000) {
    const size_t maxLag = static_cast<size_t>(rate / minHz);
    const size_t minLag = std::max<size_t>(2, static_cast<size_t>(rate / maxHz));
    if (x.size() < 2 * maxLag + 2) return 0;
    const size_t window = x.size() - maxLag - 1;
    std::vector<double> d(maxLag + 2, 0.0);
    for (size_t lag = 1; lag <= maxLag + 1; ++lag) {
        double sum = 0;
        for (size_t j = 0; j < window; ++j) {
            const double diff = static_cast<double>(x[j]) - x[j + lag];
            sum += diff * diff;
        }
        d[lag] = sum;
    }
    std::vector<double> cmnd(maxLag + 2, 1.0);
    double running = 0;
    for (size_t lag = 1; lag <= maxLag + 1; ++lag) {
        running += d[lag];
        cmnd[lag] = running > 0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
    }
    size_t best = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        if (cmnd[lag] < 0.15) {
            while (lag + 1 <= maxLag && cmnd[lag + 1] < cmnd[lag]) ++lag;
            best = lag;
            break;
        }
    }
    if (best == 0) {
        best = minLag;
        for (size_t lag = minLag; lag <= maxLag; ++lag)
            if (cmnd[lag] < cmnd[best]) best = lag;
        if (cmnd[best] > 0.5) return 0;
    }
    double lag = static_cast<double>(best);
    const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
    const double denom = a - 2 * b + c;
    if (denom > 0) lag += 0.5 * (a - c) / denom;
    return rate / lag;
}

// Root mean square of samples [begin, end) of a signal.
inline double Rms(const std::vector<float>& x, size_t begin, size_t end) {
    end = std::min(end, x.size());
    if (begin >= end) return 0;
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

inline double Peak(const std::vector<float>& x) {
    double peak = 0;
    for (float v : x) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    return peak;
}

// Equal-tempered frequency of a MIDI note.
inline double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace velkaro::testing
