// Reads arpeggiated notes out of rendered audio the way a listener hears them: where each note starts
// and where it falls to half its level. Meant for a plain, steady tone (one saw, sustain full, short
// release) whose notes are separated by silence.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace arpeggio_measure {

struct Note {
    double onset = 0.0; // samples: first sample at 1 % of the peak after a quiet gap
    double fall = -1.0; // samples: where the level stays below half the note's level (-1: never)
};

// `quiet` is the shortest gap (samples) that separates two notes, `period` at least one period of the
// tone (samples): a fall is the first sample from which a whole period stays below half the level.
inline std::vector<Note> FindNotes(const std::vector<float>& x, std::size_t quiet, std::size_t period) {
    double peak = 0.0;
    for (float s : x)
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
    const double threshold = 0.01 * peak;
    std::vector<Note> notes;
    std::size_t quietRun = quiet;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) < threshold) {
            ++quietRun;
            continue;
        }
        if (quietRun >= quiet)
            notes.push_back({static_cast<double>(i), -1.0});
        quietRun = 0;
    }
    auto maxOver = [&](std::size_t from, std::size_t count) {
        double m = 0.0;
        for (std::size_t k = from; k < from + count && k < x.size(); ++k)
            m = std::max(m, static_cast<double>(std::fabs(x[k])));
        return m;
    };
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const auto start = static_cast<std::size_t>(notes[n].onset);
        const std::size_t end =
            n + 1 < notes.size() ? static_cast<std::size_t>(notes[n + 1].onset) : x.size();
        // The note's level, taken a little after its attack has settled.
        const std::size_t settled = start + 4 * period;
        if (settled + period >= end)
            continue;
        const double half = 0.5 * maxOver(settled, period);
        for (std::size_t i = settled; i + period <= end; ++i) {
            if (maxOver(i, period) < half) {
                notes[n].fall = static_cast<double>(i);
                break;
            }
        }
    }
    return notes;
}

} // namespace arpeggio_measure
