/*
 * Sets up a transparent pixel buffer, lets the callback draw on it in points, and returns it with
 * its scale so it shows at the requested size.
 */
#include "platform/ui/ImageRenderer.h"

#include "platform/ui/Application.h"

#include <QPainter>
#include <cmath>

namespace orvane::platform::ui {

Image renderImage(Size size, double scale, const std::function<void(GraphicsContext&)>& draw) {
    ensureGuiApplication();
    if (scale <= 0)
        scale = 1;
    // Rounded up, at least 1: 10.2 points at scale 2 need 21 pixels.
    const int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    applyImageDpi(image);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(scale, scale);
    GraphicsContext ctx(p);
    draw(ctx);
    p.end();
    return Image(image, scale);
}

} // namespace orvane::platform::ui
