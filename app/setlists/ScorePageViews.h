// The views that show a song's score: the PDF preview of the score pane (every page stacked at the
// pane's width, drawn tile by tile by worker threads from a small cache of page pictures), the pane's
// scroll view with its "Clear" menu, the full-screen PDF (one page at a time over a dark blur, turned by
// a page turn, each page zoomable with sharp tiles over a low-resolution backdrop) and the full-screen
// picture. They know nothing of set lists: the score viewer decides what to show and stores the song's
// fields. Main thread only, except the tile drawing, which runs on each tiled view's own workers.
#pragma once

#include "app/setlists/ScorePdfDocument.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vesk::bramel {

// A view drawn in tiles: the tiles that meet the visible part of the view (inside its nearest scroll
// view) are drawn by worker threads and fade in over 0.25 s as they arrive on the main thread. Tiles
// far out of sight are let go. Destroying the view stops its workers and waits for a tile being drawn.
class ScoreTiledView : public orvane::platform::ui::View {
public:
    // Draws one tile (its rectangle in the view's points) at a pixel scale; runs on a worker thread.
    using TileRenderer =
        std::function<orvane::platform::ui::Image(const orvane::platform::ui::Rect& tile, double pixelScale)>;
    static constexpr double kFadeSeconds = 0.25;

    ScoreTiledView(const orvane::platform::ui::Rect& frame, orvane::platform::ui::Size tileSize,
                   TileRenderer renderer, int workers = 2);
    ~ScoreTiledView() override;

    orvane::platform::ui::Size tileSize() const { return tileSize_; }
    // Asks the workers for the visible tiles not shown or asked for yet.
    void updateVisibleTiles();
    // Draws the visible tiles missing now, on this thread and without fading (screenshots).
    void renderVisibleTilesNow();
    // No tile is drawn or shown any more (the view is going away).
    void detachTiles();
    bool isDetached() const { return detached_; }
    std::size_t tilesShown() const { return tiles_.size(); }
    std::size_t tilesPending() const { return requested_.size(); }
    // The part of the view in sight (its bounds when no scroll view holds it).
    orvane::platform::ui::Rect visibleRect() const;

    void didMoveToSuperview() override;
    void layoutSubviews() override { updateVisibleTiles(); }

private:
    struct Workers;
    using TileKey = std::pair<long, long>; // row, column
    orvane::platform::ui::Rect tileRect_(const TileKey& key) const;
    std::vector<TileKey> visibleTiles_() const;
    void showTile_(const TileKey& key, const orvane::platform::ui::Image& image, bool fade);
    void dropFarTiles_();

    orvane::platform::ui::Size tileSize_;
    std::shared_ptr<Workers> workers_;
    std::map<TileKey, std::shared_ptr<orvane::platform::ui::Layer>> tiles_;
    std::set<TileKey> requested_;
    bool detached_ = false;
};

// The page pictures a preview shares with its workers: at most 8, each page drawn once while it stays
// in the cache. The cache and the drawing take turns on one lock, so one document is drawn by one
// thread at a time.
class ScorePreviewPages {
public:
    static constexpr std::size_t kCountLimit = 8;
    ScorePreviewPages(std::shared_ptr<ScorePdfDocument> document, double pdfScale, double pixelScale);
    // The picture of page n (1-based) from the cache, drawn and kept when absent; empty when the page
    // cannot be drawn.
    orvane::platform::ui::Image pageImage(std::uint64_t n);
    std::size_t cachedCount() const;
    bool isCached(std::uint64_t n) const;
    // How many times page n was drawn.
    std::uint64_t renderCount(std::uint64_t n) const;

private:
    std::shared_ptr<ScorePdfDocument> document_;
    double pdfScale_;
    double pixelScale_;
    mutable std::mutex lock_;
    std::map<std::string, orvane::platform::ui::Image> cache_; // keyed by the page number as decimal text
    std::vector<std::string> recent_;                          // least recently used first
    std::map<std::uint64_t, std::uint64_t> renders_;
};

// The score pane's preview of a PDF: every page at page 1's size, stacked at the scroll view's width.
class BramelPDFPreviewView final : public ScoreTiledView {
public:
    // Measures the scroll view (its width sets the scale, a quarter of its height the tile height);
    // the caller adds the preview to it and sets the content size.
    static std::shared_ptr<BramelPDFPreviewView>
    initWithURL(const std::filesystem::path& fileURL, const orvane::platform::ui::ScrollView& scrollView);

    const std::filesystem::path& fileURL() const { return fileURL_; }
    double viewWidth() const { return viewWidth_; }
    std::uint64_t numberOfPages() const { return numberOfPages_; }
    orvane::platform::ui::Size pageSize() const { return pageSize_; }
    double pdfScale() const { return pdfScale_; }
    ScorePreviewPages& pageCache() const { return *pages_; }
    // Page n's rectangle (1-based) in the preview.
    orvane::platform::ui::Rect pageRect(std::uint64_t n) const;

    struct Setup {
        std::filesystem::path url;
        double viewWidth = 0;
        std::uint64_t pages = 0;
        orvane::platform::ui::Size pageSize;
        double pdfScale = 1;
        std::shared_ptr<ScorePreviewPages> cache;
    };
    BramelPDFPreviewView(const orvane::platform::ui::Rect& frame, orvane::platform::ui::Size tile,
                         Setup setup);

private:
    std::filesystem::path fileURL_;
    double viewWidth_ = 0;
    std::uint64_t numberOfPages_ = 0;
    orvane::platform::ui::Size pageSize_;
    double pdfScale_ = 1;
    std::shared_ptr<ScorePreviewPages> pages_;
};

class MenuUIScrollViewDelegate {
public:
    virtual ~MenuUIScrollViewDelegate() = default;
    virtual void didSelectedClearMenu() = 0;
};

// The score pane's scroll view: its menu offers "Clear", which empties it and tells its owner.
class MenuUIScrollView final : public orvane::platform::ui::ScrollView {
public:
    static constexpr const char* kClearTitle = "Clear";
    using ScrollView::ScrollView;
    void setDelegate2(std::weak_ptr<MenuUIScrollViewDelegate> d) { delegate2_ = std::move(d); }
    // Shows the menu at (50, content offset y + 50).
    void processShowMenu();
    // Where the menu points, in this view's coordinates.
    orvane::platform::ui::Rect menuTarget() const;
    // The "Clear" item: removes every subview, clears the background, tells the owner.
    void onMenuItemSelected();
    bool canBecomeFirstResponder() const override { return true; }

protected:
    void didScroll() override;

private:
    std::weak_ptr<MenuUIScrollViewDelegate> delegate2_;
};

// One PDF page drawn at a scale in 512 x 512 tiles.
class TiledPDFView final : public ScoreTiledView {
public:
    static constexpr double kTileSide = 512.0;
    TiledPDFView(const orvane::platform::ui::Rect& frame, double scale,
                 std::shared_ptr<ScorePdfDocument> document, std::uint64_t pageNumber);
    double myScale() const { return myScale_; }

private:
    double myScale_;
};

// Holds one full-screen PDF page: a backdrop picture and a sharp tiled view, made again at each zoom end.
class BramelPDFScrollView final : public orvane::platform::ui::ScrollView {
public:
    using ScrollView::ScrollView;
    void setPDFPage(std::shared_ptr<ScorePdfDocument> document, std::uint64_t pageNumber);
    double PDFScale() const { return PDFScale_; }
    const std::shared_ptr<TiledPDFView>& tiledPDFView() const { return tiledPDFView_; }
    const std::shared_ptr<TiledPDFView>& oldTiledPDFView() const { return oldTiledPDFView_; }
    const std::shared_ptr<orvane::platform::ui::ImageView>& backgroundImageView() const {
        return backgroundImageView_;
    }
    void zoomBegan();
    void zoomEnded(double scale);
    void layoutSubviews() override;

protected:
    void didScroll() override;

private:
    std::shared_ptr<ScorePdfDocument> document_;
    std::uint64_t pageNumber_ = 0;
    orvane::platform::ui::Size mediaBox_;
    double PDFScale_ = 1;
    std::shared_ptr<orvane::platform::ui::ImageView> backgroundImageView_;
    std::shared_ptr<TiledPDFView> tiledPDFView_;
    std::shared_ptr<TiledPDFView> oldTiledPDFView_;
};

// One full-screen page: fitted to the height, zoomable between 1 and 3 times in all.
class BramelPdfContentViewController final : public orvane::platform::ui::ViewController,
                                             public orvane::platform::ui::ScrollViewDelegate {
public:
    BramelPdfContentViewController(std::shared_ptr<ScorePdfDocument> document, std::string page);
    const std::string& page() const { return page_; }
    double currentScale() const { return currentScale_; }
    const std::shared_ptr<BramelPDFScrollView>& scrollViewPdf() const { return scrollViewPdf_; }
    // A zoom of the page to `scale`, as two fingers make it.
    void zoomTo(double scale);

    void viewDidLoad() override;
    std::shared_ptr<orvane::platform::ui::View> viewForZooming(orvane::platform::ui::ScrollView&) override;
    void scrollViewWillBeginZooming(orvane::platform::ui::ScrollView&, orvane::platform::ui::View*) override;
    void scrollViewDidEndZooming(orvane::platform::ui::ScrollView&, orvane::platform::ui::View*,
                                 double scale) override;

private:
    void layout_();
    std::shared_ptr<ScorePdfDocument> documentPDF_;
    std::string page_;
    std::shared_ptr<BramelPDFScrollView> scrollViewPdf_;
    double currentScale_ = 1;
};

// The full-screen PDF: one page at a time over a dark blur, turned by a page turn.
class BramelPdfPageViewController final : public orvane::platform::ui::ViewController,
                                          public orvane::platform::ui::PageViewControllerDataSource,
                                          public orvane::platform::ui::PageViewControllerDelegate {
public:
    static std::shared_ptr<BramelPdfPageViewController> initWithPDFAtPath(const std::filesystem::path& path);
    explicit BramelPdfPageViewController(std::shared_ptr<ScorePdfDocument> document);

    // The first page to show (0-based), before the view is first used; clamped to the pages.
    void moveToPage(std::uint64_t index);
    std::uint64_t currentIndex() const { return currentIndex_; }
    std::uint64_t totalPages() const { return totalPages_; }
    const std::vector<std::string>& modelArray() const { return modelArray_; }
    const std::shared_ptr<orvane::platform::ui::PageViewController>& pageViewController() const {
        return pageViewController_;
    }
    // The page controller shown last.
    std::shared_ptr<BramelPdfContentViewController> contentViewController() const {
        return contentViewController_.lock();
    }

    void viewDidLoad() override;
    std::shared_ptr<orvane::platform::ui::ViewController>
    viewControllerBefore(orvane::platform::ui::PageViewController&,
                         orvane::platform::ui::ViewController& page) override;
    std::shared_ptr<orvane::platform::ui::ViewController>
    viewControllerAfter(orvane::platform::ui::PageViewController&,
                        orvane::platform::ui::ViewController& page) override;

private:
    std::shared_ptr<BramelPdfContentViewController> makePage_(std::uint64_t index);
    std::shared_ptr<ScorePdfDocument> documentPDF_;
    std::uint64_t totalPages_ = 0;
    std::uint64_t currentIndex_ = 0;
    std::vector<std::string> modelArray_;
    std::shared_ptr<orvane::platform::ui::PageViewController> pageViewController_;
    std::weak_ptr<BramelPdfContentViewController> contentViewController_;
    std::shared_ptr<orvane::platform::ui::View> blurEffectView_;
};

class BramelPhotoViewControllerDelegate {
public:
    virtual ~BramelPhotoViewControllerDelegate() = default;
    virtual void didClosePhotoView() = 0;
};

// The full-screen picture: fitted to the view, zoomable between 1 and 3; a tap asks the delegate to close.
class BramelPhotoViewController final : public orvane::platform::ui::ViewController,
                                        public orvane::platform::ui::ScrollViewDelegate {
public:
    explicit BramelPhotoViewController(orvane::platform::ui::Image image);
    // Held weakly: the score pane owns this controller while it shows.
    void setDelegate(std::weak_ptr<BramelPhotoViewControllerDelegate> d) { delegate_ = std::move(d); }
    double currentScale() const { return currentScale_; }
    const std::shared_ptr<orvane::platform::ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<orvane::platform::ui::ImageView>& imageView() const { return imageView_; }
    // The picture fitted to the view.
    orvane::platform::ui::Size fittedSize() const;
    void updateFrames();
    // A zoom to `scale` ended, as two fingers make it.
    void zoomEnded(double scale);
    // The single tap.
    void tapped();

    void viewDidLoad() override;
    std::shared_ptr<orvane::platform::ui::View> viewForZooming(orvane::platform::ui::ScrollView&) override {
        return imageView_;
    }
    void scrollViewDidEndZooming(orvane::platform::ui::ScrollView&, orvane::platform::ui::View*,
                                 double scale) override {
        zoomEnded(scale);
    }

private:
    orvane::platform::ui::Image image_;
    std::weak_ptr<BramelPhotoViewControllerDelegate> delegate_;
    std::shared_ptr<orvane::platform::ui::ScrollView> scrollView_;
    std::shared_ptr<orvane::platform::ui::ImageView> imageView_;
    double currentScale_ = 1;
};

} // namespace vesk::bramel
