/*
 * Paints a view tree into an image, writes images to disk and measures how far two images differ.
 * Painting lays the view out first, then draws its layer through a painter whose transform cancels
 * the layer's own placement. Comparison goes pixel by pixel, so sizes are checked first.
 */
#include "platform/ui/HeadlessHost.h"

#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"

#include <QPainter>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace orvane::platform::ui {

QImage renderView(View& view, double scale, const Color& background) {
    ensureGuiApplication();
    view.prepareForDisplay();
    const Rect b = view.bounds();
    // Rounding up keeps a partly covered last pixel: 33.3 points at scale 1.5 give 49.95, so 50
    // pixels. The minimum of 1 avoids a null image, which a painter cannot draw on.
    const int w = std::max(1, static_cast<int>(std::ceil(b.width() * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(b.height() * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    applyImageDpi(image);
    image.fill(background.toQColor());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.scale(scale, scale);
    // Draw the view's layer as if it sat at the origin with no transform of its own.
    Layer& layer = view.layer();
    p.translate(-b.minX(), -b.minY());
    // Passing true combines the inverse with the scale and translation set above instead of
    // replacing them.
    p.setTransform(layer.transformToSuperlayer().inverted().qt(), true);
    layer.render(p, uiClock().now(), scale);
    p.end();
    layer.pruneAnimations(uiClock().now());
    return image;
}

bool savePng(const QImage& image, const std::string& path) {
    const std::filesystem::path target(path);
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    // The format is named because the .tmp suffix does not tell Qt to write PNG.
    if (!image.save(QString::fromStdString(tmp.string()), "PNG")) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, target, ec);
    if (ec)
        std::filesystem::remove(tmp, ec);
    return !ec;
}

ImageDifference compareImages(const QImage& a0, const QImage& b0, int tolerance) {
    ImageDifference d;
    if (a0.size() != b0.size()) {
        d.maxChannelDelta = 255;
        d.pixelsOverTolerance = std::max<long>(1, long(a0.width()) * a0.height());
        return d;
    }
    const QImage a = a0.convertToFormat(QImage::Format_ARGB32);
    const QImage b = b0.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts by its worst channel: differences of 3, 0, 7 and 0 give 7, which a
            // tolerance of 7 still accepts.
            const int delta =
                std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                          std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            d.maxChannelDelta = std::max(d.maxChannelDelta, delta);
            if (delta > tolerance)
                ++d.pixelsOverTolerance;
        }
    }
    return d;
}

} // namespace orvane::platform::ui
