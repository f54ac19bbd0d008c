// Design of the first-order shelving filters of the equalizers, at the engine rate: a low shelf and a
// high shelf whose cut is the exact inverse of the boost of the same size.
#pragma once

#include "effects/units/InstrumentFxConstants.h"

#include <cmath>
#include <numbers>

namespace vesk::bramel::effect {

/// Coefficients of y[n] = b0 x[n] + b1 x[n-1] - a1 y[n-1], in double for the callers' own rounding.
struct FirstOrderShelfCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double a1 = 0.0;
};

class FirstOrderShelf {
public:
    /// Low shelf at `cornerHz` with `gainDb` below the corner.
    static FirstOrderShelfCoefficients Low(double cornerHz, double gainDb) {
        const double k = K_(cornerHz);
        const double a = Amplitude_(gainDb);
        if (gainDb > 0)
            return {(1 + k * a) / (1 + k), (k * a - 1) / (1 + k), (k - 1) / (k + 1)};
        return {(1 + k) / (1 + k * a), (k - 1) / (1 + k * a), (k * a - 1) / (1 + k * a)};
    }

    /// High shelf at `cornerHz` with `gainDb` above the corner.
    static FirstOrderShelfCoefficients High(double cornerHz, double gainDb) {
        const double k = K_(cornerHz);
        const double a = Amplitude_(gainDb);
        if (gainDb > 0)
            return {(a + k) / (1 + k), (k - a) / (1 + k), (k - 1) / (k + 1)};
        return {(1 + k) / (k + a), (k - 1) / (k + a), (k - a) / (k + a)};
    }

private:
    static double K_(double cornerHz) {
        return std::tan(std::numbers::pi * cornerHz / instrumentfx::kEngineSampleRateHz);
    }
    /// The linear size of the boost or cut.
    static double Amplitude_(double gainDb) { return std::pow(10.0, std::fabs(gainDb) / 20.0); }
};

} // namespace vesk::bramel::effect
