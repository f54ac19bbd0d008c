// An image of the view tree: pixels plus a scale (pixels per point), so a picture drawn at scale 2
// shows at half its pixel size in points. Named images are the PNG files that our asset tool writes into
// the bundle's "ui" folder at build time, looked up by name (without extension) and kept once loaded.
#pragma once

#include "platform/ui/Geometry.h"

#include <QImage>
#include <string>

namespace orvane::platform::ui {

class Image {
public:
    Image() = default;
    explicit Image(QImage pixels, double scale = 1.0)
        : m_pixels(std::move(pixels)), m_scale(scale > 0 ? scale : 1.0) {}

    // A named image of the bundle; an empty image when there is none.
    static Image named(const std::string& name);
    // Reads a PNG file; an empty image when it cannot be read.
    static Image fromFile(const std::string& path, double scale = 1.0);
    // Decodes PNG, JPEG or GIF bytes from outside (a downloaded picture): the header is read first and
    // a picture wider or higher than `maxDimension` pixels is refused before any pixels are decoded;
    // an empty image when the bytes are no picture.
    static Image fromEncodedData(const std::string& bytes, int maxDimension = 2048);

    bool isNull() const { return m_pixels.isNull(); }
    int pixelWidth() const { return m_pixels.width(); }
    int pixelHeight() const { return m_pixels.height(); }
    double scale() const { return m_scale; }
    Size size() const { return {pixelWidth() / m_scale, pixelHeight() / m_scale}; }
    const QImage& pixels() const { return m_pixels; }

    // The part of the picture inside `pixelRect` (in pixels), with the same scale; empty when the
    // rectangle does not lie inside the picture.
    Image cropped(const Rect& pixelRect) const;

    // Same object: two images that share their pixels (the film strip checks for "another image").
    bool sameAs(const Image& other) const {
        return m_pixels.cacheKey() == other.m_pixels.cacheKey() && m_scale == other.m_scale;
    }

private:
    QImage m_pixels;
    double m_scale = 1.0;
};

// Forgets the loaded named images (tests that generate assets into a fresh folder).
void clearNamedImageCache();

} // namespace orvane::platform::ui
