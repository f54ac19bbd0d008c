// The control gallery: one root view holding every shared control with sample values, used by the
// gallery program and by the offscreen render tests.
#pragma once

#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvane::tools::gallery {

struct Gallery {
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::View> knob; // the film-strip knob the window test drags
    std::shared_ptr<void> tooltips;           // the knob's value pop-ups, alive with the gallery
    std::shared_ptr<void> ledRow;             // lights the LEDs of the switch, alive with the gallery
    std::shared_ptr<void> listSource;         // rows of the list, alive with the gallery
    // Every control by the name its events carry, in the order they are shown.
    std::vector<std::pair<std::string, std::shared_ptr<platform::ui::View>>> controls;
};

// Builds the gallery; `onEvent` hears "name event value" lines of every control's value changes.
Gallery buildGallery(const std::function<void(const std::string&)>& onEvent);

} // namespace orvane::tools::gallery
