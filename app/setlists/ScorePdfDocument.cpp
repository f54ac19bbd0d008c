/*
 * Opens PDFs with Poppler, renders page regions to images, assembles tiles with Qt's painter and
 * writes sample files. Opening builds the hidden Impl and fixes the page count; afterwards the
 * size and region calls check the page number, take the lock and fetch the page anew. Whole-page
 * rendering goes through both of them. Composing tiles and writing samples touch no opened
 * document, so they take no lock.
 */
#include "app/setlists/ScorePdfDocument.h"

#include <poppler-qt6.h>

#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

using orvane::platform::ui::Image;
using orvane::platform::ui::Rect;
using orvane::platform::ui::Size;

namespace {
// A page picture larger than this many pixels on a side is not drawn (a broken media box would ask
// for gigabytes).
constexpr double kMaxPixelsPerSide = 16384.0;
} // namespace

// Keeps the Poppler types out of the header. `lock` guards both the document and `renders`; these
// two are mutable so that const methods can lock and count.
struct ScorePdfDocument::Impl {
    std::unique_ptr<Poppler::Document> document;
    mutable std::mutex lock;
    mutable std::uint64_t renders = 0;
};

ScorePdfDocument::ScorePdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
ScorePdfDocument::~ScorePdfDocument() = default;

std::shared_ptr<ScorePdfDocument> ScorePdfDocument::open(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error code overload a failed file check gives false instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->document = Poppler::Document::load(QString::fromStdString(path.string()));
    // A document that still needs its password loads but stays locked, so it is refused like one
    // that failed to load.
    if (!impl->document || impl->document->isLocked())
        return nullptr;
    impl->document->setRenderHint(Poppler::Document::Antialiasing, true);
    impl->document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    const int pages = impl->document->numPages();
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<ScorePdfDocument> doc(new ScorePdfDocument(std::move(impl)));
    // Set before the document is handed out and not changed later, which lets the other methods
    // read `pages_` without the lock.
    doc->pages_ = pages > 0 ? std::uint64_t(pages) : 0;
    return doc;
}

std::uint64_t ScorePdfDocument::countPages(const std::filesystem::path& path) {
    auto doc = open(path);
    return doc ? doc->numberOfPages() : 0;
}

Size ScorePdfDocument::pageSize(std::uint64_t pageNumber) const {
    if (pageNumber < 1 || pageNumber > pages_)
        return {};
    std::lock_guard<std::mutex> hold(impl_->lock);
    // Poppler counts pages from 0, so page 1 is index 0.
    std::unique_ptr<Poppler::Page> page = impl_->document->page(int(pageNumber - 1));
    if (!page)
        return {};
    const QSizeF size = page->pageSizeF();
    // Written as negated comparisons so that NaN is rejected along with zero and negative sides.
    if (!(size.width() > 0) || !(size.height() > 0))
        return {};
    return {size.width(), size.height()};
}

Image ScorePdfDocument::renderRegion(std::uint64_t pageNumber, double scale, const Rect& region,
                                     double pixelScale) const {
    if (pageNumber < 1 || pageNumber > pages_ || !(scale > 0) || !(pixelScale > 0))
        return {};
    const double px = region.width() * pixelScale;
    const double py = region.height() * pixelScale;
    // The limit applies to the region, not the page: at `pixelScale` 2 a region may be up to 8192
    // points on a side. NaN fails the first two tests.
    if (!(px >= 1) || !(py >= 1) || px > kMaxPixelsPerSide || py > kMaxPixelsPerSide)
        return {};
    std::lock_guard<std::mutex> hold(impl_->lock);
    std::unique_ptr<Poppler::Page> page = impl_->document->page(int(pageNumber - 1));
    if (!page)
        return {};
    // A PDF unit is 1/72 inch, so 72 dpi gives one pixel per unit. Scale 1.5 at `pixelScale` 2
    // gives 216 dpi, or 3 pixels per unit.
    const double dpi = 72.0 * scale * pixelScale;
    // The origin is rounded down and the size up to whole pixels: a region starting at 10.3 points
    // and 100.3 wide at `pixelScale` 2 starts at pixel 20 and is 201 wide.
    QImage pixels = page->renderToImage(dpi, dpi, int(std::floor(region.minX() * pixelScale)),
                                        int(std::floor(region.minY() * pixelScale)), int(std::ceil(px)),
                                        int(std::ceil(py)));
    // Counted before the null check, so a failed drawing counts too.
    ++impl_->renders;
    if (pixels.isNull())
        return {};
    return Image(std::move(pixels), pixelScale);
}

Image ScorePdfDocument::renderPage(std::uint64_t pageNumber, double scale, double pixelScale) const {
    // pageSize releases the lock before renderRegion takes it; the mutex is not recursive, so
    // holding it across both calls would deadlock.
    const Size size = pageSize(pageNumber);
    if (!(size.width > 0))
        return {};
    return renderRegion(pageNumber, scale, Rect{0, 0, size.width * scale, size.height * scale}, pixelScale);
}

Image ScorePdfDocument::composeTile(Size size, double pixelScale, const std::vector<TilePart>& parts) {
    const double px = std::ceil(size.width * pixelScale), py = std::ceil(size.height * pixelScale);
    if (!(px >= 1) || !(py >= 1) || px > kMaxPixelsPerSide || py > kMaxPixelsPerSide)
        return {};
    QImage tile(int(px), int(py), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised memory, so the fill also defines the areas that no part
    // covers.
    tile.fill(Qt::white);
    // Drawn in pixels: a picture that already has the size of its place is copied as it is, which
    // keeps the work on this thread (scaled drawing would hand it to the image library's own pool).
    QPainter painter(&tile);
    for (const TilePart& part : parts) {
        // Part rectangles are in points, while the painter works in the tile's pixels.
        const QRectF box(part.rect.minX() * pixelScale, part.rect.minY() * pixelScale,
                         part.rect.width() * pixelScale, part.rect.height() * pixelScale);
        const QImage& pixels = part.image.pixels();
        if (!pixels.isNull()) {
            // Rendered sides are rounded up, so a picture can be slightly larger than its place:
            // 201 pixels for a box of 200.4 is copied at the rounded origin, while 210 is scaled.
            if (std::fabs(pixels.width() - box.width()) <= 1.5 &&
                std::fabs(pixels.height() - box.height()) <= 1.5)
                painter.drawImage(QPoint(qRound(box.x()), qRound(box.y())), pixels);
            else
                painter.drawImage(box, pixels);
        }
        // Outside the picture test, so a part with an empty image still gets its frame.
        if (part.framed) {
            painter.setPen(QPen(QColor(0, 0, 0), pixelScale));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
        }
    }
    // The painter has to let go of the tile before the tile is moved into the result.
    painter.end();
    return Image(std::move(tile), pixelScale);
}

bool ScorePdfDocument::writeNumberedPdf(const std::filesystem::path& path, int pages, Size pageSize) {
    if (pages < 1 || !(pageSize.width > 0) || !(pageSize.height > 0))
        return false;
    {
        // The writer lives in this inner block so that it is destroyed, and the file finished,
        // before the size is measured below.
        QPdfWriter writer(QString::fromStdString(path.string()));
        // At 72 dpi one painter unit equals one PDF unit, so the coordinates below are page units.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageSize.width, pageSize.height), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter p;
        if (!p.begin(&writer))
            return false;
        for (int i = 1; i <= pages; ++i) {
            // The writer starts on its first page; a call for page 1 would leave a blank page in
            // front.
            if (i > 1)
                writer.newPage();
            p.fillRect(QRectF(0, 0, pageSize.width, pageSize.height), Qt::white);
            p.setPen(QPen(QColor(40, 40, 40), 1.2));
            // Five staves of five lines.
            for (int staff = 0; staff < 5; ++staff)
                for (int line = 0; line < 5; ++line) {
                    // Staves start 120 units apart from 150, so the last line lies at 150 + 480 +
                    // 36 = 666; shorter pages lose the lower lines.
                    const double y = 150 + staff * 120 + line * 9;
                    p.drawLine(QPointF(48, y), QPointF(pageSize.width - 48, y));
                }
            QFont font("DejaVu Sans");
            font.setPixelSize(int(pageSize.height * 0.12));
            font.setBold(true);
            p.setFont(font);
            p.setPen(QColor(0, 0, 0));
            p.drawText(QRectF(0, 20, pageSize.width, pageSize.height * 0.14), Qt::AlignCenter,
                       QString::number(i));
        }
        p.end();
    }
    std::error_code ec;
    // On failure file_size returns the largest value, which passes the first test, so `ec` has to
    // be checked as well.
    return std::filesystem::file_size(path, ec) > 0 && !ec;
}

bool ScorePdfDocument::writeSamplePicture(const std::filesystem::path& path, int width, int height) {
    if (width < 1 || height < 1 || width > 20000 || height > 20000)
        return false;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(250, 246, 236));
    QPainter p(&image);
    p.setPen(QPen(QColor(30, 30, 30), std::max(1.0, height / 400.0)));
    for (int staff = 0; staff < 4; ++staff)
        for (int line = 0; line < 5; ++line) {
            const double y = height * (0.18 + staff * 0.2) + line * height * 0.018;
            p.drawLine(QPointF(width * 0.06, y), QPointF(width * 0.94, y));
        }
    p.setBrush(QColor(30, 30, 30));
    for (int note = 0; note < 24; ++note) {
        const double x = width * (0.1 + (note % 12) * 0.07);
        // Integer division puts notes 0 to 11 on the first staff and 12 to 23 on the second. The
        // remainder steps through nine heights half a line gap apart: note 12 gives 60 % 9 = 6,
        // three gaps below the top line.
        const double y = height * (0.18 + (note / 12) * 0.2) + ((note * 5) % 9) * height * 0.009;
        p.drawEllipse(QPointF(x, y), height * 0.012, height * 0.009);
    }
    p.end();
    return image.save(QString::fromStdString(path.string()), "PNG");
}

std::uint64_t ScorePdfDocument::renderCount() const {
    // Workers may be rendering meanwhile, and `renders` changes under this lock.
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->renders;
}

} // namespace vesk::bramel
