// A second-order section y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 with its own two samples of history,
// as the amplifier and DI units run them (one object per section and channel).
#pragma once

#include "effects/units/AmbienceFxConstants.h"

namespace vesk::bramel::effect::ambiencefx {

struct SectionCoefficients {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

struct SectionState {
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    float Run(const SectionCoefficients& c, float x) {
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void Flush() {
        FlushTinyInPlace(x1);
        FlushTinyInPlace(x2);
        FlushTinyInPlace(y1);
        FlushTinyInPlace(y2);
    }
};

} // namespace vesk::bramel::effect::ambiencefx
