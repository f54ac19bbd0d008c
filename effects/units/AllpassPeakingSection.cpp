/*
 * Turns a centre frequency, gain and width into second-order peaking coefficients, with DesignHz
 * converting its units and handing over to Design.
 */
#include "effects/units/AllpassPeakingSection.h"

#include <cmath>
#include <numbers>

#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

BiquadCoefficients AllpassPeakingSection::Design(double sinW, double cosW, double amplitude, double width) {
    const double l = amplitude >= 1.0 ? width : width * amplitude;
    const double g = 2.0 * l + sinW;
    const double d = (sinW - 2.0 * l) / g;
    const double c = 4.0 * cosW * l / g;
    // With sinW 1, cosW 0, amplitude 2 and width 0.5, d and c are 0 and e is 0.5, so b0 is 1.5 and
    // b2 is -0.5: a gain of 2 at the centre.
    const double e = (amplitude - 1.0) / 2.0 * (1.0 + d);
    BiquadCoefficients k;
    k.b0 = static_cast<float>(1.0 + e);
    k.b1 = static_cast<float>(-c);
    k.b2 = static_cast<float>(-(e + d));
    k.a1 = static_cast<float>(-c);
    k.a2 = static_cast<float>(-d);
    return k;
}

BiquadCoefficients AllpassPeakingSection::DesignHz(double frequencyHz, double gainDb, double width) {
    if (gainDb == 0.0)
        return Identity();
    const double w = 2.0 * std::numbers::pi * frequencyHz / instrumentfx::kEngineSampleRateHz;
    return Design(std::sin(w), std::cos(w), std::pow(10.0, gainDb / 20.0), width);
}

} // namespace vesk::bramel::effect
