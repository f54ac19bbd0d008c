// A velocity curve: maps normalised note velocities (0..1) in place. The base curve leaves them as
// they are; the settings install their own curves through the engine.
#pragma once

namespace vesk::bramel {

class VelocityCurveBase {
public:
    virtual ~VelocityCurveBase() = default;
    virtual void Apply(float* velocities, int count) {
        (void)velocities;
        (void)count;
    }
};

} // namespace vesk::bramel
