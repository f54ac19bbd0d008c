// Draws a view tree without a screen (Qt's offscreen platform): a whole tree or one view into an image,
// and images to PNG files. Tests and screenshots use it.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <QImage>
#include <string>

namespace orvane::platform::ui {

// Runs layouts and drawing of `view` (as the root of what is drawn: its own frame origin and transform
// are left out) into an image of its bounds times `scale`, on `background`.
QImage renderView(View& view, double scale = 1.0, const Color& background = Color::clear());
// Writes a PNG file through a temporary file renamed into place; false when it cannot be written.
bool savePng(const QImage& image, const std::string& path);
// Largest difference of any channel between two images of the same size (255 when sizes differ), and
// the number of pixels whose difference exceeds `tolerance`.
struct ImageDifference {
    int maxChannelDelta = 0;
    long pixelsOverTolerance = 0;
};
ImageDifference compareImages(const QImage& a, const QImage& b, int tolerance);

} // namespace orvane::platform::ui
