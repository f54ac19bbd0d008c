/*
 * Computes low-pass taps on demand from a sinc, the inherited window and a gain. The rate and
 * cutoff setters each refresh the derived ratios, so the setters may be called in any order before
 * taps are read.
 */
#include "tonegen/va/CFirLpfCoeffs.h"

#include "tonegen/va/VaConstants.h"

#include <cmath>
#include <numbers>

namespace vesk::bramel::plugin::va {

CFirLpfCoeffs::CFirLpfCoeffs() : sampleRateHz_(kFirDefaultSampleRateHz), cutoffHz_(kFirDefaultCutoffHz) {
    inverseSampleRate_ = 1.0 / sampleRateHz_;
    UpdateRatios_();
}

void CFirLpfCoeffs::SetSampleRate(int sampleRateHz) {
    sampleRateHz_ = sampleRateHz;
    inverseSampleRate_ = 1.0 / sampleRateHz;
    UpdateRatios_();
}

void CFirLpfCoeffs::SetCutoffFreq(int cutoffHz) {
    cutoffHz_ = cutoffHz;
    UpdateRatios_();
}

void CFirLpfCoeffs::SetGain(double gainDb) {
    // Amplitude decibels: 0 dB gives 1 and 20 dB gives 10.
    linearGain_ = std::pow(10.0, gainDb * 0.05);
}

int CFirLpfCoeffs::GetDelayOffsetInputSamples() const {
    return length_ >> 1;
}

void CFirLpfCoeffs::UpdateRatios_() {
    normalisedCutoff_ = 2.0 * cutoffHz_ * inverseSampleRate_;
    omega_ = 2.0 * std::numbers::pi * cutoffHz_ * inverseSampleRate_;
}

double CFirLpfCoeffs::GetFilterCoeff(int index) const {
    if (index < 0 || index >= length_) {
        return 0.0;
    }
    const double scale = normalisedCutoff_ * linearGain_;
    // Here the sinc would be 0/0, while its limit and the window are both 1. The centre is a
    // multiple of 0.5, so exact comparison works; even lengths never match.
    if (static_cast<double>(index) == centre_) {
        return scale;
    }
    const double phase = omega_ * (index - centre_);
    return scale * Window_(index) * std::sin(phase) / phase;
}

} // namespace vesk::bramel::plugin::va
