#include "app/shell/LinearVelocityCurve.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

namespace {

// A coordinate of the control point, kept inside the unit square (one that is not a number is the
// identity curve's 0.5).
float UnitCoordinate(float value) {
    return std::isnan(value) ? 0.5f : std::clamp(value, 0.0f, 1.0f);
}

} // namespace

void LinearVelocityCurve::SetControlPoint(float x, float y) {
    x = UnitCoordinate(x);
    y = UnitCoordinate(y);
    x_ = x;
    y_ = y;
    lowerSlope_ = x == 0.0f ? 0.0f : y / x;
    upperSlope_ = x == 1.0f ? 0.0f : (1.0f - y) / (1.0f - x);
}

void LinearVelocityCurve::Apply(float* velocities, int count) {
    if (velocities == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const float v = velocities[i];
        float out = v > x_ ? upperSlope_ * (v - x_) + y_ : lowerSlope_ * v;
        // Written so that a NaN fails the first test and lands on the lower bound.
        if (!(out >= 0.0f)) {
            out = 0.0f;
        } else if (out > 1.0f) {
            out = 1.0f;
        }
        velocities[i] = out;
    }
}

} // namespace vesk::bramel
