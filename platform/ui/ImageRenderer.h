// Draws a picture in code: a transparent image of a size in points at a scale, drawn through a
// graphics context (for pictures made at run time, such as switch titles and arrows).
#pragma once

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <functional>

namespace orvane::platform::ui {

Image renderImage(Size size, double scale, const std::function<void(GraphicsContext&)>& draw);

} // namespace orvane::platform::ui
