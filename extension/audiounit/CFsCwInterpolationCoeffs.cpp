/*
 * Computes the coefficients of a Kaiser-windowed sinc low-pass one tap at a time. The setters
 * store a design value and at once refresh what is derived from it (centre, window normalisation,
 * cutoff-to-rate ratios), so GetFilterCoeff only reads ready values and taps can be asked for in
 * any order. The low-pass shapes its sinc with Window_, and the oversampling class multiplies that
 * result by its rate. Base rate and oversampling rate can be set in either order, as each setter
 * rebuilds the design rate from both.
 */
#include "extension/audiounit/CFsCwInterpolationCoeffs.h"

#include <cmath>
#include <numbers>

namespace OrvaneAUv3 {

CKaiserWindowCoeffs::CKaiserWindowCoeffs() {
    SetFilterLength(kDefaultFilterLength);
    SetSideLobeAttenuation(kDefaultSideLobeAttenuationDb);
}

double CKaiserWindowCoeffs::BetaForAttenuation(double attenuationDb) {
    if (attenuationDb >= 50.0) {
        // At 80 dB this gives 0.1102 × 71.3, about 7.86.
        return 0.1102 * (attenuationDb - 8.7);
    }
    if (attenuationDb > 21.0) {
        return 0.5842 * std::pow(attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
    }
    return 0.0;
}

void CKaiserWindowCoeffs::SetFilterLength(std::uint32_t length) {
    m_filterLength = length;
    // With 48 taps the centre is 23.5, between two taps; only an odd length has a tap exactly on
    // it.
    m_centre = (static_cast<double>(length) - 1.0) / 2.0;
    // A one-tap window is its centre only.
    m_inverseLengthMinus1 = length > 1 ? 1.0 / (static_cast<double>(length) - 1.0) : 0.0;
}

void CKaiserWindowCoeffs::SetSideLobeAttenuation(double attenuationDb) {
    m_sideLobeAttenuationDb = attenuationDb;
    m_beta = BetaForAttenuation(attenuationDb);
    UpdateNormalisation_();
}

void CKaiserWindowCoeffs::SetBesselFunctionLength(std::uint32_t terms) {
    m_besselFunctionLength = terms;
    UpdateNormalisation_();
}

// 1 + Σ_{k=1..L} (z^k / k!)^2: the zeroth-order modified Bessel function of 2z cut after L terms.
double CKaiserWindowCoeffs::BesselSeries_(double halfArgument) const {
    double sum = 1.0;
    double term = 1.0;
    for (std::uint32_t k = 1; k <= m_besselFunctionLength; ++k) {
        const double factor = halfArgument / static_cast<double>(k);
        // Each term is made from the one before, so no power or factorial is formed that could
        // overflow on its own.
        term *= factor * factor;
        sum += term;
    }
    return sum;
}

void CKaiserWindowCoeffs::UpdateNormalisation_() {
    m_normalisation = m_besselFunctionLength == 0 ? 1.0 : 1.0 / BesselSeries_(m_beta / 2.0);
}

double CKaiserWindowCoeffs::Window_(std::int64_t n) const {
    if (n < 0 || n >= static_cast<std::int64_t>(m_filterLength)) {
        return 0.0;
    }
    const double x = (static_cast<double>(n) - m_centre) * 2.0 * m_inverseLengthMinus1;
    // x runs from -1 at the first tap to 1 at the last. Rounding can take x * x just above 1, and
    // the clamp then keeps the root from giving NaN.
    const double z = (m_beta / 2.0) * std::sqrt(std::fmax(0.0, 1.0 - x * x));
    return BesselSeries_(z) * m_normalisation;
}

double CKaiserWindowCoeffs::GetFilterCoeff(std::int64_t n) const {
    return Window_(n);
}

CFirLpfCoeffs::CFirLpfCoeffs() {
    CFirLpfCoeffs::SetFilterLength(kDefaultFilterLength);
    UpdateRatios_();
}

void CFirLpfCoeffs::SetFilterLength(std::uint32_t length) {
    CKaiserWindowCoeffs::SetFilterLength(length);
}

void CFirLpfCoeffs::UpdateRatios_() {
    m_inverseSampleRate = m_sampleRate != 0 ? 1.0 / m_sampleRate : 0.0;
    m_twoCutoffOverRate = 2.0 * m_cutoff * m_inverseSampleRate;
    m_omegaCutoff = 2.0 * std::numbers::pi * m_cutoff * m_inverseSampleRate;
}

void CFirLpfCoeffs::SetSampleRate(int sampleRateHz) {
    m_sampleRate = sampleRateHz;
    UpdateRatios_();
}

void CFirLpfCoeffs::SetCutoffFreq(int cutoffHz) {
    m_cutoff = cutoffHz;
    UpdateRatios_();
}

void CFirLpfCoeffs::SetGain(double gainDb) {
    m_gain = std::pow(10.0, gainDb / 20.0);
}

double CFirLpfCoeffs::GetFilterCoeff(std::int64_t n) const {
    if (n < 0 || n >= static_cast<std::int64_t>(m_filterLength)) {
        return 0.0;
    }
    const double d = static_cast<double>(n) - m_centre;
    // sin(phase) / phase would be 0 / 0 here. Its limit is 1 and the window is 1 at the centre, so
    // both factors drop out.
    if (d == 0.0) {
        return m_twoCutoffOverRate * m_gain;
    }
    const double phase = m_omegaCutoff * d;
    return m_twoCutoffOverRate * m_gain * Window_(n) * std::sin(phase) / phase;
}

double CFirLpfCoeffs::GetDelayOffsetInputSamples() const {
    return static_cast<double>(m_filterLength / 2);
}

double COversamplingFilterCoeffs::GetFilterCoeff(std::int64_t n) const {
    return CFirLpfCoeffs::GetFilterCoeff(n) * m_oversamplingRate;
}

void COversamplingFilterCoeffs::SetSampleRate(int sampleRateHz) {
    m_baseSampleRate = sampleRateHz;
    CFirLpfCoeffs::SetSampleRate(static_cast<int>(sampleRateHz * m_oversamplingRate));
}

void COversamplingFilterCoeffs::SetOversamplingRate(double rate) {
    m_oversamplingRate = rate;
    // The base version is called because this class's own SetSampleRate would store the multiplied
    // rate as the base rate and multiply it again.
    CFirLpfCoeffs::SetSampleRate(static_cast<int>(rate * m_baseSampleRate));
}

double COversamplingFilterCoeffs::GetDelayOffsetInputSamples() const {
    return m_oversamplingRate == 0.0 ? 0.0 : CFirLpfCoeffs::GetDelayOffsetInputSamples() / m_oversamplingRate;
}

} // namespace OrvaneAUv3
