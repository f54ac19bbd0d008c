// Touches: one finger (or the mouse) from touch-down to its end, with its location in window
// coordinates and the time stamp (seconds on the layer's clock) of its last change.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };
// A finger on a touch screen, or the mouse pointer with its button held (a window's mouse is one touch).
enum class TouchType { Direct, Pointer };

class Touch {
public:
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    double timestamp = 0;
    Point windowLocation;
    Point previousWindowLocation;
    int tapCount = 1;
    TouchType type = TouchType::Direct;
    std::weak_ptr<View> view; // the view the touch began in; it gets every later phase

    // The location in `view`'s coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// A key typed into a window: text for printable keys, or an editing key.
struct KeyInput {
    enum class Key { Character, Backspace, Delete, Return, Escape, Tab, Left, Right, Home, End, SelectAll };
    Key key = Key::Character;
    std::string text; // UTF-8, for Character
};

struct TouchEvent {
    double timestamp = 0;
    TouchSet allTouches; // every touch alive in this batch
};

} // namespace orvane::platform::ui
