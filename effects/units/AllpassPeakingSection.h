// Design of the allpass-based peaking section used by the equalizers, the electric-piano cabinet and
// the reverb's equalizers: H = 1 + (A - 1)/2 * (1 - allpass), a second-order section whose gain is A
// at the centre frequency and exactly 1 at DC and at Nyquist.
#pragma once

namespace vesk::bramel::effect {

/// Coefficients of y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct BiquadCoefficients {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

class AllpassPeakingSection {
public:
    /// The identity section (b0 = 1, the rest 0).
    static BiquadCoefficients Identity() { return {}; }

    /// From the sine and cosine of the centre frequency (radians per sample), the linear gain A and
    /// the width factor q. The allpass bandwidth term is tan(B/2) = sin w / (2L), with L = q for a boost
    /// and L = q*A for a cut so that cut and boost of the same size are mirror images.
    static BiquadCoefficients Design(double sinW, double cosW, double amplitude, double width);

    /// Same, from a frequency in Hz at the engine rate and a gain in dB; a gain of exactly 0 dB gives
    /// the identity section.
    static BiquadCoefficients DesignHz(double frequencyHz, double gainDb, double width);
};

} // namespace vesk::bramel::effect
