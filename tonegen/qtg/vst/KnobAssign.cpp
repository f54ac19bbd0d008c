/*
 * Maps a knob position to a value along two straight lines that meet at mid when x is 0.5.
 */
#include "tonegen/qtg/vst/KnobAssign.h"

#include <algorithm>

namespace vesk::bramel::plugin::QTG {

// A mid outside lo..hi flattens one half instead of reversing it: lo 0.5, mid 0.2, hi 1 stays at
// 0.2 up to x = 0.5. Equal lo and hi take the falling branch.
float KnobAssign::Curve(float x, float lo, float mid, float hi) {
    if (lo < hi) {
        if (x < 0.5f) {
            const float m = std::min(lo, mid);
            return m + (mid - m) * 2.0f * x;
        }
        return mid + (std::max(hi, mid) - mid) * (2.0f * x - 1.0f);
    }
    if (x < 0.5f) {
        return mid + (std::max(lo, mid) - mid) * (1.0f - 2.0f * x);
    }
    const float c = std::min(mid, hi);
    return c + (mid - c) * (2.0f - 2.0f * x);
}

} // namespace vesk::bramel::plugin::QTG
