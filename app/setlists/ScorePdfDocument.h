// A PDF score opened from a file: its page count, the media-box size of each page and pictures of its
// pages. Safe to use from any thread: the calls into the PDF library take turns on one lock per
// document, because that library's documents may not be used by two threads at once.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk::bramel {

class ScorePdfDocument {
public:
    // Null when the file is missing, unreadable, not a PDF or locked.
    static std::shared_ptr<ScorePdfDocument> open(const std::filesystem::path& path);
    // The page count of the file; 0 when it cannot be opened.
    static std::uint64_t countPages(const std::filesystem::path& path);

    ~ScorePdfDocument();
    ScorePdfDocument(const ScorePdfDocument&) = delete;
    ScorePdfDocument& operator=(const ScorePdfDocument&) = delete;

    std::uint64_t numberOfPages() const { return pages_; }
    // The media box of a page (1-based), in PDF units; (0, 0) for a page that does not exist.
    orvane::platform::ui::Size pageSize(std::uint64_t pageNumber) const;
    // Page `pageNumber` (1-based) drawn at `scale` points per PDF unit into a picture of `pixelScale`
    // pixels per point; an empty image for a page that does not exist or cannot be drawn.
    orvane::platform::ui::Image renderPage(std::uint64_t pageNumber, double scale, double pixelScale) const;
    // The part `region` (points at `scale`) of a page, white behind it, as a picture of `pixelScale`.
    orvane::platform::ui::Image renderRegion(std::uint64_t pageNumber, double scale,
                                             const orvane::platform::ui::Rect& region,
                                             double pixelScale) const;
    // One picture placed on a tile: drawn into `rect` (tile points), framed by a 1-point black line
    // when `framed`.
    struct TilePart {
        orvane::platform::ui::Image image;
        orvane::platform::ui::Rect rect;
        bool framed = false;
    };
    // A tile of `size` points at `pixelScale`: white, with the parts drawn over it in order.
    static orvane::platform::ui::Image composeTile(orvane::platform::ui::Size size, double pixelScale,
                                                   const std::vector<TilePart>& parts);

    // Writes a PDF of `pages` pages of `pageSize` PDF units, each showing its number large (sample
    // scores of the screenshots and tests). False when the file cannot be written.
    static bool writeNumberedPdf(const std::filesystem::path& path, int pages,
                                 orvane::platform::ui::Size pageSize);
    // Writes a PNG of `width` x `height` pixels with a few staves of lines (a sample picture).
    static bool writeSamplePicture(const std::filesystem::path& path, int width, int height);

    // How many pages the library drew for this document (tests count renders).
    std::uint64_t renderCount() const;

private:
    struct Impl;
    explicit ScorePdfDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    std::uint64_t pages_ = 0;
};

} // namespace vesk::bramel
