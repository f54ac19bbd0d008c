// The three-point curve of a knob assignment: one knob position (0..1) moves a destination parameter
// through the assignment's Min, Mid and Max values (normalised), rising or falling.
#pragma once

namespace vesk::bramel::plugin::QTG {

struct KnobAssign {
    // Value of the curve at knob position x for the stored Min (lo), Mid and Max (hi).
    static float Curve(float x, float lo, float mid, float hi);
};

} // namespace vesk::bramel::plugin::QTG
