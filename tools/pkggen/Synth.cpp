/*
 * Generates tones and noise for the recipes by adding into buffers the caller owns. Partials are
 * filtered, then drawn in groups of eight by rotating phasors, with envelopes evaluated at block
 * ends and joined by straight lines. WaveTable sums a list of harmonic amplitudes such as
 * ShapedHarmonics returns, and noise bursts run random values through a biquad. The render
 * functions keep what the buffer already holds and do not resize it, so it must have its final
 * length beforehand.
 */
#include "tools/pkggen/Synth.h"

#include <algorithm>
#include <cmath>

namespace orvane::tools::pkggen {

// Clamping t first freezes an unfinished attack as well as the decays. With gain 1, no attack,
// sustain 0.2 and one weight of 1 at tau 0.5, the level at 0.5 s is 0.2 + e^-1, about 0.568.
double Envelope::At(double t) const {
    t = std::min(t, freezeSeconds);
    double rise = 1.0;
    if (attackSeconds > 0.0 && t < attackSeconds) {
        rise = 0.5 - 0.5 * std::cos(kPi * t / attackSeconds);
    }
    double level = sustain;
    for (int i = 0; i < 3; ++i) {
        if (weight[i] != 0.0) {
            level += weight[i] * std::exp(-t / tau[i]);
        }
    }
    return gain * rise * level;
}

namespace {

constexpr std::size_t kBlock = 32; // samples between envelope evaluations
constexpr std::size_t kGroup = 8;  // partials rendered side by side

// Rotates (c, s) by a fixed angle per sample, which avoids a sine call in the inner loop. Lanes
// past count hold a unit phasor at zero amplitude, so the loops can run over all eight lanes and
// the normalisation does not divide by zero.
void RenderGroup(const Partial* group, std::size_t count, std::vector<double>& out) {
    double c[kGroup], s[kGroup], cr[kGroup], sr[kGroup], amp[kGroup], step[kGroup];
    for (std::size_t i = 0; i < kGroup; ++i) {
        const bool used = i < count;
        const double w = used ? 2.0 * kPi * group[i].frequencyHz / kSampleRate : 0.0;
        c[i] = used ? std::cos(group[i].phase) : 1.0;
        s[i] = used ? std::sin(group[i].phase) : 0.0;
        cr[i] = std::cos(w);
        sr[i] = std::sin(w);
        amp[i] = used ? group[i].envelope.At(0.0) : 0.0;
    }
    const std::size_t total = out.size();
    for (std::size_t begin = 0; begin < total; begin += kBlock) {
        const std::size_t end = std::min(total, begin + kBlock);
        const double tEnd = static_cast<double>(end) / kSampleRate;
        for (std::size_t i = 0; i < kGroup; ++i) {
            const double target = i < count ? group[i].envelope.At(tEnd) : 0.0;
            // Starts from the amplitude actually reached, so rounding errors do not pile up from
            // block to block. The last block may be short: 100 samples end with one of 4.
            step[i] = (target - amp[i]) / static_cast<double>(end - begin);
            // Keep the rotating phasor on the unit circle.
            const double norm = 1.0 / std::sqrt(c[i] * c[i] + s[i] * s[i]);
            c[i] *= norm;
            s[i] *= norm;
        }
        for (std::size_t n = begin; n < end; ++n) {
            double sum = 0.0;
            for (std::size_t i = 0; i < kGroup; ++i) {
                sum += amp[i] * s[i];
                // The new cosine waits in nc because the sine update still needs the old one.
                const double nc = c[i] * cr[i] - s[i] * sr[i];
                s[i] = c[i] * sr[i] + s[i] * cr[i];
                c[i] = nc;
                amp[i] += step[i];
            }
            out[n] += sum;
        }
    }
}

} // namespace

void RenderPartials(const std::vector<Partial>& partials, std::vector<double>& out) {
    std::vector<Partial> audible;
    audible.reserve(partials.size());
    for (const Partial& p : partials) {
        if (p.frequencyHz > 0.0 && p.frequencyHz < kBandLimitHz && p.envelope.gain != 0.0) {
            audible.push_back(p);
        }
    }
    for (std::size_t i = 0; i < audible.size(); i += kGroup) {
        RenderGroup(audible.data() + i, std::min(kGroup, audible.size() - i), out);
    }
}

WaveTable::WaveTable(const std::vector<double>& amplitudes) : values_(kTableSize + 1, 0.0) {
    for (std::size_t k = 1; k <= amplitudes.size(); ++k) {
        const double a = amplitudes[k - 1];
        if (a == 0.0) {
            continue;
        }
        const double w = 2.0 * kPi * static_cast<double>(k) / static_cast<double>(kTableSize);
        const double cr = std::cos(w), sr = std::sin(w);
        double c = 1.0, s = 0.0;
        for (std::size_t n = 0; n < kTableSize; ++n) {
            values_[n] += a * s;
            const double nc = c * cr - s * sr;
            s = c * sr + s * cr;
            c = nc;
        }
    }
    // At() reads index + 1, so index 4095 needs this copy of the first point to close the cycle.
    values_[kTableSize] = values_[0];
}

// The growth of k·f0 ends the loop, so f0 and maxRatio must be above zero. With f0 at 5000 Hz and
// maxRatio 1, three harmonics remain, since 20000 Hz passes the limit.
std::vector<double> ShapedHarmonics(double f0, bool square, double cutoffHz, double maxRatio) {
    std::vector<double> amplitudes;
    for (std::size_t k = 1;; ++k) {
        const double f = static_cast<double>(k) * f0;
        if (f * maxRatio >= kBandLimitHz) {
            break;
        }
        // Even harmonics of a square stay in the list as zeros, so entry k - 1 still belongs to
        // harmonic k.
        double a = (square && k % 2 == 0) ? 0.0 : 1.0 / static_cast<double>(k);
        const double r = f / cutoffHz;
        a /= std::sqrt(1.0 + r * r * r * r);
        amplitudes.push_back(a);
    }
    return amplitudes;
}

// Dividing by a0 here lets Process do without that term. The gain is 1 at 0 Hz and q at the
// cutoff.
Biquad Biquad::LowPass(double cutoffHz, double q) {
    Biquad b;
    const double w = 2.0 * kPi * cutoffHz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q), cw = std::cos(w), a0 = 1.0 + alpha;
    b.b0_ = (1.0 - cw) / 2.0 / a0;
    b.b1_ = (1.0 - cw) / a0;
    b.b2_ = b.b0_;
    b.a1_ = -2.0 * cw / a0;
    b.a2_ = (1.0 - alpha) / a0;
    return b;
}

// The gain peaks at 1 at the centre whatever q is; a higher q narrows the band.
Biquad Biquad::BandPass(double centreHz, double q) {
    Biquad b;
    const double w = 2.0 * kPi * centreHz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q), cw = std::cos(w), a0 = 1.0 + alpha;
    b.b0_ = alpha / a0;
    b.b1_ = 0.0;
    b.b2_ = -alpha / a0;
    b.a1_ = -2.0 * cw / a0;
    b.a2_ = (1.0 - alpha) / a0;
    return b;
}

// Mirror of LowPass: the gain is 0 at 0 Hz and 1 at Nyquist.
Biquad Biquad::HighPass(double cutoffHz, double q) {
    Biquad b;
    const double w = 2.0 * kPi * cutoffHz / kSampleRate;
    const double alpha = std::sin(w) / (2.0 * q), cw = std::cos(w), a0 = 1.0 + alpha;
    b.b0_ = (1.0 + cw) / 2.0 / a0;
    b.b1_ = -(1.0 + cw) / a0;
    b.b2_ = b.b0_;
    b.a1_ = -2.0 * cw / a0;
    b.a2_ = (1.0 - alpha) / a0;
    return b;
}

// The filter is a copy, so the caller's keeps its state, while rng advances by one draw per sample
// written and so affects whatever is drawn from it next.
void AddNoiseBurst(std::vector<double>& out, Rng& rng, Biquad filter, double level, double riseSeconds,
                   double decaySeconds, double startSeconds) {
    const std::size_t first = static_cast<std::size_t>(startSeconds * kSampleRate);
    // A start past the end gives length 0 instead of a wrapped subtraction. Twelve decay constants
    // bring the tail down to e^-12, about 0.000006 of its peak.
    const std::size_t length =
        std::min(out.size() - std::min(out.size(), first),
                 static_cast<std::size_t>((riseSeconds + 12.0 * decaySeconds) * kSampleRate));
    const double decay = std::exp(-1.0 / (decaySeconds * kSampleRate));
    double tail = 1.0;
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / kSampleRate;
        double shape = 1.0;
        if (t < riseSeconds) {
            shape = 0.5 - 0.5 * std::cos(kPi * t / riseSeconds);
        } else {
            tail *= decay;
            shape = tail;
        }
        out[first + n] += level * shape * filter.Process(rng.Bipolar());
    }
}

} // namespace orvane::tools::pkggen
