/*
 * Loads pictures from files, encoded bytes or the bundle and cuts pieces out of them. The loaders
 * convert to premultiplied ARGB and return an empty image on failure, so callers test isNull
 * instead of catching errors. Named lookups go through one process-wide cache in front of the file
 * loader.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <limits>
#include <map>

namespace orvane::platform::ui {

namespace {
std::map<std::string, Image>& namedCache() {
    static std::map<std::string, Image> cache;
    return cache;
}
} // namespace

Image Image::fromFile(const std::string& path, double scale) {
    QImage pixels;
    if (!pixels.load(QString::fromStdString(path), "PNG"))
        return {};
    return Image(pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied), scale);
}

Image Image::fromEncodedData(const std::string& bytes, int maxDimension) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    // The array borrows the caller's bytes without copying; that holds because decoding ends
    // before this function returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "gif")
        return {};
    // The size comes from the reader before read() allocates pixels; a picture whose size cannot
    // be told this way is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > maxDimension ||
        size.height() > maxDimension) {
        return {};
    }
    QImage pixels;
    if (!reader.read(&pixels) || pixels.isNull())
        return {};
    return Image(pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied), 1.0);
}

Image Image::named(const std::string& name) {
    auto& cache = namedCache();
    if (auto it = cache.find(name); it != cache.end())
        return it->second;
    // "name@2x" files carry scale 2; the plain file scale 1.
    Image image;
    // The denser file is tried first: 40 pixels wide at scale 2 shows as 20 points. If it is
    // absent or does not load, the plain file gets its turn.
    for (const auto& [suffix, scale] : {std::pair{"@2x", 2.0}, std::pair{"", 1.0}}) {
        if (auto path = foundation::Bundle::pathForResource(name + suffix, "png", "ui")) {
            image = fromFile(path->string(), scale);
            if (!image.isNull())
                break;
        }
    }
    // Failures are not remembered, so a later call for the same name searches the bundle again.
    if (!image.isNull())
        cache.emplace(name, image);
    return image;
}

Image Image::cropped(const Rect& r) const {
    if (isNull() || r.isEmpty())
        return {};
    // QImage::copy would pad an area beyond the edge with transparent pixels, so such rectangles
    // are turned away first: x 90 with width 20 ends at 110 and fails on a picture 100 wide.
    const Rect whole(0, 0, pixelWidth(), pixelHeight());
    if (r.minX() < 0 || r.minY() < 0 || r.maxX() > whole.maxX() || r.maxY() > whole.maxY())
        return {};
    return Image(m_pixels.copy(static_cast<int>(r.minX()), static_cast<int>(r.minY()),
                               static_cast<int>(r.width()), static_cast<int>(r.height())),
                 m_scale);
}

void clearNamedImageCache() {
    namedCache().clear();
}

} // namespace orvane::platform::ui
