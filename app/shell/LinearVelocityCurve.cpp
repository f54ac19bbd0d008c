#include "app/shell/LinearVelocityCurve.h"

namespace vesk::bramel {

void LinearVelocityCurve::SetControlPoint(float x, float y) {
    x_ = x;
    y_ = y;
    lowerSlope_ = x == 0.0f ? 0.0f : y / x;
    upperSlope_ = x == 1.0f ? 0.0f : (1.0f - y) / (1.0f - x);
}

void LinearVelocityCurve::Apply(float* velocities, int count) {
    if (velocities == nullptr) return;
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
