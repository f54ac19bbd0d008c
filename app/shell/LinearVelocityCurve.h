// The velocity curve the settings install into the engine: a straight line from (0, 0) to a control
// point and on to (1, 1). A new curve goes through (0.5, 0.5) and leaves velocities unchanged.
#pragma once

#include "app/engine/VelocityCurveBase.h"

namespace vesk::bramel {

class LinearVelocityCurve : public VelocityCurveBase {
public:
    LinearVelocityCurve() = default;
    ~LinearVelocityCurve() override = default;

    // Stores the point (each coordinate brought into 0..1, NaN to 0.5) and recomputes both slopes; an x
    // of 0 (or 1) gives the lower (or upper) segment a slope of 0.
    void SetControlPoint(float x, float y);

    // Rewrites each normalised velocity in place; results are kept within 0..1 (NaN becomes 0).
    void Apply(float* velocities, int count) override;

    float GetX() const { return x_; }
    float GetY() const { return y_; }
    float GetLowerSlope() const { return lowerSlope_; }
    float GetUpperSlope() const { return upperSlope_; }

private:
    float x_ = 0.5f;
    float y_ = 0.5f;
    float lowerSlope_ = 1.0f;
    float upperSlope_ = 1.0f;
};

} // namespace vesk::bramel
