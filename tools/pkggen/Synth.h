// Building blocks of the multisample generator: a deterministic random source, additive partials with
// analytic envelopes, band-limited wavetables and simple filters. Everything is double precision and
// depends on nothing but its arguments, so two runs give the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::tools::pkggen {

inline constexpr double kSampleRate = 44100.0;
inline constexpr double kPi = 3.14159265358979323846;
// Highest frequency any generated component may have (Hz): below Nyquist with room for the tone
// generator pitching a zone up by a couple of semitones.
inline constexpr double kBandLimitHz = 17500.0;

// xorshift64* generator: fixed seeds give fixed sequences on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        if (state_ == 0) {
            state_ = 1;
        }
    }
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform in [-1, 1).
    double Bipolar() { return 2.0 * Uniform() - 1.0; }

private:
    std::uint64_t state_;
};

// Amplitude of a partial over time t (seconds): gain × attack × (Σ w_i e^{-t/τ_i} + sustain), with t
// held at `freezeSeconds` from then on so the looped part of a recording is steady.
struct Envelope {
    double gain = 1.0;
    double attackSeconds = 0.0; // raised-cosine rise time; 0 starts at full level
    double weight[3] = {0.0, 0.0, 0.0};
    double tau[3] = {1.0, 1.0, 1.0}; // decay time constants in seconds
    double sustain = 1.0;
    double freezeSeconds = 1e9;

    double At(double t) const;
};

struct Partial {
    double frequencyHz = 0.0;
    double phase = 0.0; // radians at t = 0
    Envelope envelope;
};

// Adds the partials (sines) into `out`, dropping any above the band limit.
void RenderPartials(const std::vector<Partial>& partials, std::vector<double>& out);

// One cycle of a band-limited periodic wave, sampled at kTableSize points plus one wrap point.
class WaveTable {
public:
    static constexpr std::size_t kTableSize = 4096;

    // Sum of harmonics k = 1..count of sin(k·φ) with the given amplitudes (amplitudes[k-1]).
    explicit WaveTable(const std::vector<double>& amplitudes);

    // Linear interpolation at phase in cycles [0, 1).
    double At(double phaseCycles) const {
        const double position = phaseCycles * static_cast<double>(kTableSize);
        const std::size_t index = static_cast<std::size_t>(position);
        const double fraction = position - static_cast<double>(index);
        return values_[index] + fraction * (values_[index + 1] - values_[index]);
    }

private:
    std::vector<double> values_;
};

// Harmonic amplitudes of a sawtooth (1/k) or square (odd 1/k) wave at fundamental f0, shaped by a
// second-order low-pass magnitude at cutoffHz, band-limited for pitch ratios up to maxRatio.
std::vector<double> ShapedHarmonics(double f0, bool square, double cutoffHz, double maxRatio);

// RBJ biquad (direct form I).
class Biquad {
public:
    static Biquad LowPass(double cutoffHz, double q);
    static Biquad BandPass(double centreHz, double q);
    static Biquad HighPass(double cutoffHz, double q);
    double Process(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Adds a noise burst: white noise through `filter`, shaped by a fast rise and an exponential decay.
void AddNoiseBurst(std::vector<double>& out, Rng& rng, Biquad filter, double level, double riseSeconds,
                   double decaySeconds, double startSeconds = 0.0);

} // namespace orvane::tools::pkggen
