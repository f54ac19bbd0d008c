// Touches: one finger (or the mouse) from touch-down to its end, with its location in window
// coordinates and the time stamp (seconds on the layer's clock) of its last change.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace orvane::platform::ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch {
public:
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    double timestamp = 0;
    Point windowLocation;
    Point previousWindowLocation;
    int tapCount = 1;
    std::weak_ptr<View> view;  // the view the touch began in; it gets every later phase

    // The location in `view`'s coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

struct TouchEvent {
    double timestamp = 0;
    TouchSet allTouches;  // every touch alive in this batch
};

}  // namespace orvane::platform::ui
