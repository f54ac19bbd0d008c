// A view that takes mouse-wheel turns itself (a value control turns), before the scroll views it lies
// in see them.
#pragma once

namespace orvane::platform::ui {

class WheelTarget {
public:
    virtual ~WheelTarget() = default;
    // A wheel turn over the view (points, as Window::dispatchWheel gives them); true when it was taken,
    // false to pass it on to the views the view lies in.
    virtual bool wheelTurned(double dx, double dy) = 0;
};

} // namespace orvane::platform::ui
