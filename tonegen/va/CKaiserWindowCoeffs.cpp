/*
 * Evaluates a Kaiser window as a ratio of two Bessel series. The attenuation sets the shape and
 * the denominator, the length sets the tap positions, and either can change without redoing the
 * other.
 */
#include "tonegen/va/CKaiserWindowCoeffs.h"

#include "tonegen/va/VaConstants.h"

#include <cmath>

namespace vesk::bramel::plugin::va {
namespace {

// 1 + Σ_{k=1..terms} (y^k / k!)^2: the series of the zeroth-order modified Bessel function at 2y.
double besselSeries(double y, int terms) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= terms; ++k) {
        // Builds y^k / k! from the previous term, without separate powers or factorials; for y = 1
        // two terms give 1 + 1 + 0.25.
        term *= y / k;
        sum += term * term;
    }
    return sum;
}

} // namespace

// seriesTerms_ must be set before SetSideLobeAttenuation, which uses it for the normalisation.
CKaiserWindowCoeffs::CKaiserWindowCoeffs() : seriesTerms_(kKaiserSeriesTerms) {
    SetFilterLength(kKaiserDefaultLength);
    SetSideLobeAttenuation(kKaiserDefaultSideLobeDb);
}

void CKaiserWindowCoeffs::SetFilterLength(int length) {
    length_ = length;
    centre_ = (length - 1) * 0.5;
    inverseLengthMinusOne_ = 1.0 / (length - 1);
}

void CKaiserWindowCoeffs::SetSideLobeAttenuation(double attenuationDb) {
    sideLobeAttenuationDb_ = attenuationDb;
    // Kaiser's empirical fit: up to 21 dB the window is rectangular, and 120 dB gives a beta of
    // about 12.265.
    if (attenuationDb <= 21.0) {
        beta_ = 0.0;
    } else if (attenuationDb < 50.0) {
        beta_ = 0.5842 * std::pow(attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
    } else {
        beta_ = 0.1102 * attenuationDb - 0.95874;
    }
    normalisation_ = seriesTerms_ > 0 ? 1.0 / besselSeries(beta_ * 0.5, seriesTerms_) : 1.0;
}

double CKaiserWindowCoeffs::GetFilterCoeff(int index) const {
    if (index < 0 || index >= length_) {
        return 0.0;
    }
    return Window_(index);
}

double CKaiserWindowCoeffs::Window_(int index) const {
    // A one-tap window has no span: its only tap sits at the centre.
    const double t = length_ > 1 ? (index - centre_) * 2.0 * inverseLengthMinusOne_ : 0.0;
    // At the end taps rounding can push t * t just past 1; fmax keeps the square root from
    // returning NaN.
    const double y = beta_ * 0.5 * std::sqrt(std::fmax(0.0, 1.0 - t * t));
    return normalisation_ * besselSeries(y, seriesTerms_);
}

} // namespace vesk::bramel::plugin::va
