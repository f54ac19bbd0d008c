/*
 * Draws score pages and pictures in pieces, so that scrolling and zooming don't wait for whole
 * pages to be rendered. A tiled view works out which tiles are in sight, queues them for worker
 * threads, and gets each image back on the main thread as a layer. The preview stacks a document's
 * pages in one tall tiled view and shares a small cache of page pictures between the workers. The
 * full-screen page swaps in a new tiled view after a zoom, while the picture viewer resizes a
 * single image. Taking a tiled view out of its superview ends its workers for good.
 */
#include "app/setlists/ScorePageViews.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>

namespace vesk::bramel {

using namespace orvane::platform::ui;

// ---- Tiled view ----

struct ScoreTiledView::Workers {
    // Holds what a worker needs to draw one tile without touching the view. The pointer to the
    // view is weak, so a queued job doesn't keep a removed view alive.
    struct Job {
        TileKey key;
        Rect rect;
        double pixelScale = 2;
        std::weak_ptr<View> view;
    };

    explicit Workers(TileRenderer r) : render(std::move(r)) {}

    // A count of zero or less still starts one thread, since without one the queued tiles would
    // never be drawn.
    void start(int count) {
        for (int i = 0; i < std::max(1, count); ++i)
            threads.emplace_back([this] { run(); });
    }
    // Drops the waiting jobs and joins the threads, so the caller waits for any render already
    // under way. A second call finds no threads and does nothing, which lets both detachTiles and
    // the destructor call it.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            // Set under the mutex: otherwise a worker that had just found the flag false could go
            // to sleep after the notification, and the join would wait for ever.
            stopping = true;
            jobs.clear();
        }
        wake.notify_all();
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
    }
    void post(Job job) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            // After stop there is no thread left to take a job, so a late one is dropped.
            if (stopping)
                return;
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(mutex);
                wake.wait(hold, [this] { return stopping || !jobs.empty(); });
                // Checked before the queue is read, so a stopping worker leaves without starting
                // another tile.
                if (stopping)
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs outside the lock, so the other workers can take jobs and the main thread can
            // post while this tile is drawn. The renderer is therefore entered by several threads
            // at once.
            Image image = render(job.rect, job.pixelScale);
            // The tile reaches the view on the main thread, if the view is still there to take it.
            orvane::platform::foundation::RunLoop::main().perform(
                [view = job.view, key = job.key, image = std::move(image)] {
                    // The weak pointer is locked only here, on the main thread. Were a worker to
                    // lock it, that worker could become the last owner and run the view's
                    // destructor, which would then try to join the very thread it runs on.
                    auto v = std::static_pointer_cast<ScoreTiledView>(view.lock());
                    if (!v || v->isDetached())
                        return;
                    v->showTile_(key, image, true);
                });
        }
    }

    TileRenderer render;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

// The negated comparisons catch NaN as well as sizes below 1. Such a side falls back to the
// frame's, at least 1, so visibleTiles_ never divides by zero.
ScoreTiledView::ScoreTiledView(const Rect& frame, Size tileSize, TileRenderer renderer, int workers)
    : View(frame), tileSize_(tileSize), workers_(std::make_shared<Workers>(std::move(renderer))) {
    if (!(tileSize_.width >= 1))
        tileSize_.width = std::max(1.0, frame.width());
    if (!(tileSize_.height >= 1))
        tileSize_.height = std::max(1.0, frame.height());
    workers_->start(workers);
}

// Needed for a view destroyed without being detached first: destroying a std::thread that is still
// joinable ends the program.
ScoreTiledView::~ScoreTiledView() {
    workers_->stop();
}

// Sets the flag first, so an image already on its way to the main thread is refused when it
// arrives. After this updateVisibleTiles and renderVisibleTilesNow return at once, so a view put
// back into a superview loads no new tiles.
void ScoreTiledView::detachTiles() {
    detached_ = true;
    requested_.clear();
    workers_->stop();
}

void ScoreTiledView::didMoveToSuperview() {
    if (superview() == nullptr)
        detachTiles();
    else
        updateVisibleTiles();
}

// Gives the part in sight in this view's own coordinates, measured against the nearest enclosing
// scroll view. Without a scroll view the whole bounds count as visible, so every tile would be
// asked for.
Rect ScoreTiledView::visibleRect() const {
    for (const View* v = superview(); v != nullptr; v = v->superview()) {
        if (const auto* scroll = dynamic_cast<const ScrollView*>(v))
            return convertRectFrom(scroll->bounds(), scroll).intersection(bounds());
    }
    return bounds();
}

// A key is {row, column}, so the second number gives x and the first gives y. Tiles on the right
// and bottom edges are cut to the bounds and can be smaller than tileSize_.
Rect ScoreTiledView::tileRect_(const TileKey& key) const {
    return Rect{double(key.second) * tileSize_.width, double(key.first) * tileSize_.height, tileSize_.width,
                tileSize_.height}
        .intersection(bounds());
}

std::vector<ScoreTiledView::TileKey> ScoreTiledView::visibleTiles_() const {
    std::vector<TileKey> keys;
    const Rect visible = visibleRect();
    if (visible.isEmpty())
        return keys;
    // The end row and column are exclusive. With tiles 100 high and y from 250 to 430 in sight, r0
    // is 2 and r1 is 5, giving rows 2, 3 and 4; if sight ended at exactly 400, r1 would be 4 and
    // row 4 left out.
    const long r0 = long(std::floor(visible.minY() / tileSize_.height)),
               r1 = long(std::ceil(visible.maxY() / tileSize_.height));
    const long c0 = long(std::floor(visible.minX() / tileSize_.width)),
               c1 = long(std::ceil(visible.maxX() / tileSize_.width));
    for (long r = std::max(0L, r0); r < r1; ++r)
        for (long c = std::max(0L, c0); c < c1; ++c)
            if (!tileRect_({r, c}).isEmpty())
                keys.push_back({r, c});
    return keys;
}

// Can be called on each scroll step, because a tile already shown or already queued is skipped.
// The view has to be owned by a shared_ptr: weak_from_this would otherwise be empty and the
// finished tiles would have nowhere to go.
void ScoreTiledView::updateVisibleTiles() {
    if (detached_)
        return;
    dropFarTiles_();
    const double pixelScale = Device::scale();
    for (const TileKey& key : visibleTiles_()) {
        if (tiles_.count(key) != 0 || requested_.count(key) != 0)
            continue;
        requested_.insert(key);
        workers_->post({key, tileRect_(key), pixelScale, weak_from_this()});
    }
}

// Draws on the calling thread and adds the tiles without a fade. Tiles that are queued but not yet
// shown are drawn here too; when the worker's copy arrives later, showTile_ finds the key taken
// and drops it.
void ScoreTiledView::renderVisibleTilesNow() {
    if (detached_)
        return;
    for (const TileKey& key : visibleTiles_()) {
        if (tiles_.count(key) != 0)
            continue;
        showTile_(key, workers_->render(tileRect_(key), Device::scale()), false);
    }
}

void ScoreTiledView::dropFarTiles_() {
    // Tiles more than one screen away from sight are drawn again when they come back.
    const Rect visible = visibleRect();
    // Grows the visible area by its own size on each side. A 400 by 600 area at y 1000 keeps tiles
    // that meet y 400 to 2200. With nothing in sight the kept area is empty and the tiles go.
    const Rect keep = visible.isEmpty() ? Rect{} : visible.insetBy(-visible.width(), -visible.height());
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (keep.intersection(tileRect_(it->first)).isEmpty()) {
            it->second->removeFromSuperlayer();
            it = tiles_.erase(it);
        } else {
            ++it;
        }
    }
}

void ScoreTiledView::showTile_(const TileKey& key, const Image& image, bool fade) {
    // Cleared even when the image is null, so a tile that failed to draw is asked for again at the
    // next update instead of staying marked as queued.
    requested_.erase(key);
    if (image.isNull() || tiles_.count(key) != 0)
        return;
    auto tile = Layer::make();
    tile->setFrame(tileRect_(key));
    tile->setContents(image);
    if (fade)
        tile->addAnimation(Animation::single({"opacity", 0, 1, kFadeSeconds}), "fade");
    layer().addSublayer(tile);
    tiles_[key] = tile;
}

// ---- Preview ----

ScorePreviewPages::ScorePreviewPages(std::shared_ptr<ScorePdfDocument> document, double pdfScale,
                                     double pixelScale)
    : document_(std::move(document)), pdfScale_(pdfScale), pixelScale_(pixelScale) {}

// Keeps the most recently used pages, with the oldest at the front of recent_. With a limit of 2,
// asking for pages 1, 2, 1, 3 drops page 2, because the second request for 1 moved it to the back.
// The lock is held through the render, so two workers that need the same page don't both draw it:
// the second waits and finds it cached.
Image ScorePreviewPages::pageImage(std::uint64_t n) {
    const std::string key = std::to_string(n);
    std::lock_guard<std::mutex> hold(lock_);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        recent_.erase(std::find(recent_.begin(), recent_.end(), key));
        recent_.push_back(key);
        return it->second;
    }
    if (!document_)
        return {};
    // Every page is drawn at page 1's size.
    const Size first = document_->pageSize(1);
    Image image = document_->renderRegion(
        n, pdfScale_, Rect{0, 0, first.width * pdfScale_, first.height * pdfScale_}, pixelScale_);
    // Counts attempts, including those that give no image. A null image isn't cached, so the next
    // request for that page renders again.
    ++renders_[n];
    if (image.isNull())
        return {};
    cache_[key] = image;
    recent_.push_back(key);
    // cache_ and recent_ hold the same keys, so each entry removed from one has to leave the other
    // too.
    while (cache_.size() > kCountLimit) {
        cache_.erase(recent_.front());
        recent_.erase(recent_.begin());
    }
    return image;
}

std::size_t ScorePreviewPages::cachedCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return cache_.size();
}

bool ScorePreviewPages::isCached(std::uint64_t n) const {
    std::lock_guard<std::mutex> hold(lock_);
    return cache_.count(std::to_string(n)) != 0;
}

std::uint64_t ScorePreviewPages::renderCount(std::uint64_t n) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = renders_.find(n);
    return it == renders_.end() ? 0 : it->second;
}

// Fits page 1 to the scroll view's width and makes the view tall enough for all pages at that
// size. For a 300 wide scroll view and ten pages of 600 by 800 the scale is 0.5 and the frame 300
// by 4000. Tiles are as wide as the scroll view and a quarter of its height.
std::shared_ptr<BramelPDFPreviewView> BramelPDFPreviewView::initWithURL(const std::filesystem::path& fileURL,
                                                                        const ScrollView& scrollView) {
    Setup setup;
    setup.url = fileURL;
    setup.viewWidth = scrollView.bounds().width();
    std::shared_ptr<ScorePdfDocument> document = fileURL.empty() ? nullptr : ScorePdfDocument::open(fileURL);
    if (document) {
        setup.pages = document->numberOfPages();
        if (setup.pages >= 1)
            setup.pageSize = document->pageSize(1);
    }
    if (setup.pageSize.width > 0)
        setup.pdfScale = setup.viewWidth / setup.pageSize.width;
    setup.cache = std::make_shared<ScorePreviewPages>(document, setup.pdfScale, Device::scale());
    const Rect frame{0, 0, setup.pageSize.width * setup.pdfScale,
                     setup.pageSize.height * setup.pdfScale * double(setup.pages)};
    const Size tile{scrollView.bounds().width(), scrollView.bounds().height() * 0.25};
    return std::make_shared<BramelPDFPreviewView>(frame, tile, std::move(setup));
}

namespace {
// Draws the pages of a preview that meet a tile: white, each page's picture and its black frame.
ScoreTiledView::TileRenderer previewRenderer(const BramelPDFPreviewView::Setup& setup) {
    // Captures copies of the values and a shared pointer to the cache, never the view, because it
    // runs on worker threads and is built before the view itself exists.
    return [pages = setup.pages, size = setup.pageSize, scale = setup.pdfScale, cache = setup.cache,
            hasURL = !setup.url.empty()](const Rect& tile, double pixelScale) -> Image {
        if (!hasURL || !(size.width > 0))
            return {};
        std::vector<ScorePdfDocument::TilePart> parts;
        for (std::uint64_t n = 1; n <= pages; ++n) {
            // Page n starts at (n - 1) page heights. With pages 400 high, a tile from y 300 to 500
            // meets pages 1 and 2, and page 2 is placed at y 100 within the tile. pageRect uses
            // the same layout, so the two have to change together.
            const Rect page{0, size.height * scale * double(n - 1), size.width * scale, size.height * scale};
            if (page.intersection(tile).isEmpty())
                continue;
            parts.push_back({cache->pageImage(n), page.offsetBy(-tile.minX(), -tile.minY()), true});
        }
        return ScorePdfDocument::composeTile(tile.size, pixelScale, parts);
    };
}
} // namespace

BramelPDFPreviewView::BramelPDFPreviewView(const Rect& frame, Size tile, Setup setup)
    : ScoreTiledView(frame, tile, previewRenderer(setup)), fileURL_(setup.url), viewWidth_(setup.viewWidth),
      numberOfPages_(setup.pages), pageSize_(setup.pageSize), pdfScale_(setup.pdfScale), pages_(setup.cache) {
}

// Pages count from 1. The subtraction is unsigned, so n has to be at least 1 or it would wrap to a
// huge number.
Rect BramelPDFPreviewView::pageRect(std::uint64_t n) const {
    return {0, pageSize_.height * pdfScale_ * double(n - 1), pageSize_.width * pdfScale_,
            pageSize_.height * pdfScale_};
}

// ---- Menu scroll view ----

Rect MenuUIScrollView::menuTarget() const {
    return {50, contentOffset().y + 50, 0, 0};
}

// Shows nothing unless the view sits in a window. The action holds the view weakly, so choosing it
// after the view has gone does nothing.
void MenuUIScrollView::processShowMenu() {
    becomeFirstResponder();
    auto* window = dynamic_cast<Window*>(const_cast<View*>(rootView()));
    if (window == nullptr)
        return;
    std::weak_ptr<View> weak = weak_from_this();
    MenuElement menu =
        MenuElement::menu("", {MenuElement::action(kClearTitle, [weak] {
                              if (auto v = std::static_pointer_cast<MenuUIScrollView>(weak.lock()))
                                  v->onMenuItemSelected();
                          })});
    ContextMenu::show(*window, convertRect(menuTarget(), nullptr), menu);
}

void MenuUIScrollView::onMenuItemSelected() {
    // Takes its own copy of the list, because removing a subview changes the list being walked.
    const auto subviews = this->subviews();
    for (const auto& v : subviews)
        v->removeFromSuperview();
    setBackgroundColor(Color{0, 0, 0, 0});
    if (auto d = delegate2_.lock())
        d->didSelectedClearMenu();
}

void MenuUIScrollView::didScroll() {
    for (const auto& v : subviews())
        if (auto* tiled = dynamic_cast<ScoreTiledView*>(v.get()))
            tiled->updateVisibleTiles();
}

// ---- Full-screen page ----

TiledPDFView::TiledPDFView(const Rect& frame, double scale, std::shared_ptr<ScorePdfDocument> document,
                           std::uint64_t pageNumber)
    : ScoreTiledView(frame, {kTileSide, kTileSide},
                     [document, pageNumber, scale](const Rect& tile, double pixelScale) -> Image {
                         Image part =
                             document ? document->renderRegion(pageNumber, scale, tile, pixelScale) : Image{};
                         return ScorePdfDocument::composeTile(
                             tile.size, pixelScale, {{part, {0, 0, tile.width(), tile.height()}, false}});
                     }),
      myScale_(scale) {}

// Fits the page to the current frame's width, so the frame has to be set before this call. A page
// without a width gets scale 1. The backdrop goes in at index 0 and the tiles are added after it,
// which keeps them on top.
void BramelPDFScrollView::setPDFPage(std::shared_ptr<ScorePdfDocument> document, std::uint64_t pageNumber) {
    document_ = std::move(document);
    pageNumber_ = pageNumber;
    mediaBox_ = document_ ? document_->pageSize(pageNumber) : Size{};
    PDFScale_ = mediaBox_.width > 0 ? frame().width() / mediaBox_.width : 1;
    const Rect box{0, 0, mediaBox_.width * PDFScale_, mediaBox_.height * PDFScale_};
    // A low-resolution backdrop at once; the sharp tiles come over it.
    Image backdrop =
        document_ ? ScorePdfDocument::composeTile(
                        box.size, 1.0, {{document_->renderPage(pageNumber, PDFScale_, 1.0), box, false}})
                  : Image{};
    if (backgroundImageView_)
        backgroundImageView_->removeFromSuperview();
    backgroundImageView_ = std::make_shared<ImageView>(backdrop, box);
    backgroundImageView_->setContentMode(ContentMode::ScaleToFill);
    insertSubview(backgroundImageView_, 0);
    if (tiledPDFView_)
        tiledPDFView_->removeFromSuperview();
    tiledPDFView_ = std::make_shared<TiledPDFView>(box, PDFScale_, document_, pageNumber_);
    addSubview(tiledPDFView_);
}

// Centres a page smaller than the view, so 300 in a width of 400 starts at x 50, and puts a larger
// one at 0 so that it can scroll. The backdrop takes the same frame, which also stretches it to
// the new size after a zoom.
void BramelPDFScrollView::layoutSubviews() {
    if (!tiledPDFView_)
        return;
    const Rect b = bounds();
    Rect f = tiledPDFView_->frame();
    f.origin.x = f.width() < b.width() ? (b.width() - f.width()) / 2 : 0;
    f.origin.y = f.height() < b.height() ? (b.height() - f.height()) / 2 : 0;
    tiledPDFView_->setFrame(f);
    if (backgroundImageView_)
        backgroundImageView_->setFrame(f);
    tiledPDFView_->updateVisibleTiles();
}

void BramelPDFScrollView::didScroll() {
    if (tiledPDFView_)
        tiledPDFView_->updateVisibleTiles();
}

// Keeps the current tiles on screen as the old view, to be seen until the sharper ones arrive, and
// removes those left from the zoom before. Until zoomEnded makes a new view both members point to
// the same one, so another zoomBegan in between would remove the live tiles.
void BramelPDFScrollView::zoomBegan() {
    if (oldTiledPDFView_)
        oldTiledPDFView_->removeFromSuperview();
    oldTiledPDFView_ = tiledPDFView_;
    if (oldTiledPDFView_)
        bringSubviewToFront(*oldTiledPDFView_);
}

// The scale is relative to the tiles now shown, so it multiplies: a page at 0.5 zoomed by 2 is
// redrawn at 1.0. The new view is laid over the old one, which stays until the next zoomBegan.
// Zero, negative and NaN scales are ignored.
void BramelPDFScrollView::zoomEnded(double scale) {
    if (!(scale > 0))
        return;
    PDFScale_ *= scale;
    const Rect box{0, 0, mediaBox_.width * PDFScale_, mediaBox_.height * PDFScale_};
    tiledPDFView_ = std::make_shared<TiledPDFView>(box, PDFScale_, document_, pageNumber_);
    addSubview(tiledPDFView_);
}

BramelPdfContentViewController::BramelPdfContentViewController(std::shared_ptr<ScorePdfDocument> document,
                                                               std::string page)
    : documentPDF_(std::move(document)), page_(std::move(page)) {}

void BramelPdfContentViewController::viewDidLoad() {
    view()->setBackgroundColor(Color{0, 0, 0, 0});
    view()->setLayoutHooks({}, [this] { layout_(); });
}

// Builds the scroll view on the first pass with a page size and non-empty bounds, and only adjusts
// its frame on later passes. A blank or non-numeric page string is read as 0.
void BramelPdfContentViewController::layout_() {
    const Rect b = view()->bounds();
    const std::uint64_t number = std::uint64_t(std::max(0L, std::atol(page_.c_str())));
    const Size media = documentPDF_ ? documentPDF_->pageSize(number) : Size{};
    if (!(media.width > 0) || !(media.height > 0) || b.isEmpty())
        return;
    if (!scrollViewPdf_) {
        // Width of the page when fitted to the height: 600 by 800 in a height of 400 gives 300.
        // setPDFPage then derives its scale from that width, 300 / 600 = 0.5, and the page comes
        // out exactly 400 high.
        const double x = media.width * b.height() / media.height;
        scrollViewPdf_ = std::make_shared<BramelPDFScrollView>(Rect{(b.width() - x) / 2, 0, x, b.height()});
        scrollViewPdf_->setPDFPage(documentPDF_, number);
        view()->addSubview(scrollViewPdf_);
        scrollViewPdf_->setDelegate(std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this()));
        scrollViewPdf_->setMinimumZoomScale(1);
        scrollViewPdf_->setMaximumZoomScale(3);
        return;
    }
    // The page fitted to the height, at the zoom gathered so far.
    const double w = scrollViewPdf_->tiledPDFView()
                         ? scrollViewPdf_->tiledPDFView()->frame().width() / currentScale_
                         : media.width;
    // A page 300 wide at zoom 2 needs 600; in bounds of 500 it starts at 0 and is cut to 500, and
    // the rest is reached by scrolling.
    scrollViewPdf_->setFrame({std::max((b.width() - w * currentScale_) / 2, 0.0), 0,
                              std::min(w * currentScale_, b.width()), std::min(b.height(), b.height())});
}

// The answer changes with each zoom, since zoomEnded replaces the tiled view.
std::shared_ptr<View> BramelPdfContentViewController::viewForZooming(ScrollView&) {
    return scrollViewPdf_ ? std::static_pointer_cast<View>(scrollViewPdf_->tiledPDFView()) : nullptr;
}

void BramelPdfContentViewController::scrollViewWillBeginZooming(ScrollView&, View*) {
    if (scrollViewPdf_)
        scrollViewPdf_->zoomBegan();
}

// Zooming by 2 from the start turns the limits 1 and 3 into 0.5 and 1.5 and currentScale_ into 2;
// a further 1.5 then reaches the full 3. zoomEnded comes first so that viewForZooming already
// gives the new view when the scale returns to 1. currentScale_ has to be updated before layout_,
// which divides the new tile view's width by it.
void BramelPdfContentViewController::scrollViewDidEndZooming(ScrollView&, View*, double scale) {
    if (!scrollViewPdf_ || !(scale > 0))
        return;
    scrollViewPdf_->zoomEnded(scale);
    // The new tiles are drawn at the new scale, so the scroll view starts again at 1 and the zoom
    // gathered in all stays between 1 and 3.
    scrollViewPdf_->setMinimumZoomScale(scrollViewPdf_->minimumZoomScale() / scale);
    scrollViewPdf_->setMaximumZoomScale(scrollViewPdf_->maximumZoomScale() / scale);
    scrollViewPdf_->setZoomScale(1);
    currentScale_ *= scale;
    layout_();
}

// Goes through the same begin and end steps as a pinch. The end step gets the scale read back from
// the scroll view, not the one asked for.
void BramelPdfContentViewController::zoomTo(double scale) {
    if (!scrollViewPdf_)
        return;
    scrollViewWillBeginZooming(*scrollViewPdf_, viewForZooming(*scrollViewPdf_).get());
    scrollViewPdf_->setZoomScale(scale);
    scrollViewDidEndZooming(*scrollViewPdf_, viewForZooming(*scrollViewPdf_).get(),
                            scrollViewPdf_->zoomScale());
}

// ---- Full-screen pages ----

std::shared_ptr<BramelPdfPageViewController>
BramelPdfPageViewController::initWithPDFAtPath(const std::filesystem::path& path) {
    return std::make_shared<BramelPdfPageViewController>(ScorePdfDocument::open(path));
}

// totalPages_ reads the member, as the parameter has been moved from, so documentPDF_ has to be
// declared before it in the class. A null document counts as zero pages.
BramelPdfPageViewController::BramelPdfPageViewController(std::shared_ptr<ScorePdfDocument> document)
    : documentPDF_(std::move(document)), totalPages_(documentPDF_ ? documentPDF_->numberOfPages() : 0) {}

// Limits the index to the last page, so 12 in a document of 10 pages becomes 9. The case of zero
// pages is split off because totalPages_ - 1 would wrap. It only stores the index, which
// viewDidLoad reads, so it doesn't turn a page already shown.
void BramelPdfPageViewController::moveToPage(std::uint64_t index) {
    currentIndex_ = totalPages_ == 0 ? 0 : std::min(index, totalPages_ - 1);
}

// Indexes count from 0 and page names from 1, so index 3 gives page "4". An index out of range
// gives a blank name. contentViewController_ follows the page made last, which is the one the
// layout hook resizes.
std::shared_ptr<BramelPdfContentViewController> BramelPdfPageViewController::makePage_(std::uint64_t index) {
    auto page = std::make_shared<BramelPdfContentViewController>(
        documentPDF_, index < modelArray_.size() ? modelArray_[index] : "");
    contentViewController_ = page;
    return page;
}

void BramelPdfPageViewController::viewDidLoad() {
    view()->setBackgroundColor(Color{0, 0, 0, 0});
    blurEffectView_ = std::make_shared<View>();
    blurEffectView_->layer().setBackdropBlurRadius(20);
    blurEffectView_->setBackgroundColor(Color{0.07, 0.07, 0.08, 0.72});
    view()->addSubview(blurEffectView_);
    // The names have to be filled in before makePage_ runs below, or the first page would get a
    // blank one.
    modelArray_.clear();
    for (std::uint64_t i = 1; i <= totalPages_; ++i)
        modelArray_.push_back(std::to_string(i));
    pageViewController_ = std::make_shared<PageViewController>(PageTransitionStyle::PageCurl,
                                                               PageNavigationOrientation::Horizontal);
    auto self = std::static_pointer_cast<BramelPdfPageViewController>(shared_from_this());
    pageViewController_->setDataSource(std::static_pointer_cast<PageViewControllerDataSource>(self));
    pageViewController_->setDelegate(std::static_pointer_cast<PageViewControllerDelegate>(self));
    addChild(pageViewController_);
    view()->addSubview(pageViewController_->view());
    if (totalPages_ > 0)
        pageViewController_->setViewControllers({makePage_(currentIndex_)}, PageNavigationDirection::Forward,
                                                false);
    view()->setLayoutHooks({}, [this] {
        const Rect b = view()->bounds();
        blurEffectView_->setFrame(b);
        pageViewController_->view()->setFrame(b);
        if (auto page = contentViewController_.lock(); page && page->isViewLoaded())
            page->view()->setFrame(b);
    });
}

namespace {
// Finds a page by its name, which is unique in the list. Another kind of controller or an unknown
// name gives no index, and the callers then offer no neighbour.
std::optional<std::uint64_t> indexOfPage(const std::vector<std::string>& names, ViewController& page) {
    auto* content = dynamic_cast<BramelPdfContentViewController*>(&page);
    if (content == nullptr)
        return std::nullopt;
    auto it = std::find(names.begin(), names.end(), content->page());
    if (it == names.end())
        return std::nullopt;
    return std::uint64_t(it - names.begin());
}
} // namespace

// Starts from the page passed in rather than from currentIndex_, then leaves currentIndex_ on the
// neighbour it made. The first page has none before it.
std::shared_ptr<ViewController> BramelPdfPageViewController::viewControllerBefore(PageViewController&,
                                                                                  ViewController& page) {
    const auto index = indexOfPage(modelArray_, page);
    if (!index)
        return nullptr;
    currentIndex_ = *index;
    if (currentIndex_ == 0)
        return nullptr;
    --currentIndex_;
    return makePage_(currentIndex_);
}

std::shared_ptr<ViewController> BramelPdfPageViewController::viewControllerAfter(PageViewController&,
                                                                                 ViewController& page) {
    const auto index = indexOfPage(modelArray_, page);
    if (!index)
        return nullptr;
    currentIndex_ = *index;
    // With 10 pages, index 8 leads to index 9, page "10", and index 9 ends here. Adding 1 on the
    // left avoids subtracting from an unsigned total that may be 0.
    if (currentIndex_ + 1 >= totalPages_)
        return nullptr;
    ++currentIndex_;
    return makePage_(currentIndex_);
}

// ---- Full-screen picture ----

BramelPhotoViewController::BramelPhotoViewController(Image image) : image_(std::move(image)) {}

void BramelPhotoViewController::viewDidLoad() {
    view()->setBackgroundColor(Color{0, 0, 0, 1});
    imageView_ = std::make_shared<ImageView>(image_);
    imageView_->setContentMode(ContentMode::ScaleToFill);
    scrollView_ = std::make_shared<ScrollView>();
    scrollView_->setMinimumZoomScale(1);
    scrollView_->setMaximumZoomScale(3);
    scrollView_->setScrollEnabled(true);
    scrollView_->addSubview(imageView_);
    view()->addSubview(scrollView_);
    scrollView_->setDelegate(std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this()));
    // The controller owns the scroll view, which owns the recognizer, so a strong pointer in the
    // handler would form a cycle and none of them would be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    scrollView_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
        if (g.state() != GestureState::Ended)
            return;
        if (auto self = std::static_pointer_cast<BramelPhotoViewController>(weak.lock()))
            self->tapped();
    }));
    view()->setLayoutHooks({}, [this] { updateFrames(); });
    updateFrames();
}

void BramelPhotoViewController::tapped() {
    if (auto d = delegate_.lock())
        d->didClosePhotoView();
}

// Takes the smaller of the two ratios so that the whole picture fits: 2000 by 1000 in 400 by 800
// gives 0.2 and a size of 400 by 200. A picture without a size gives an empty result, which avoids
// dividing by zero.
Size BramelPhotoViewController::fittedSize() const {
    const Rect b = isViewLoaded() ? const_cast<BramelPhotoViewController*>(this)->view()->bounds() : Rect{};
    const Size picture = image_.size();
    if (!(picture.width > 0) || !(picture.height > 0))
        return {};
    const double f = std::min(b.height() / picture.height, b.width() / picture.width);
    return {f * picture.width, f * picture.height};
}

// Centres the picture while it is smaller than the view and lets it scroll once it is larger. A
// fitted size of 400 by 200 in 400 by 800 sits at y 300; at zoom 3 it is 1200 by 600, so the
// scroll view starts at x 0, y 100, is 400 wide and 600 high, and scrolls sideways.
void BramelPhotoViewController::updateFrames() {
    if (!scrollView_)
        return;
    const Rect b = view()->bounds();
    const Size fitted = fittedSize();
    const double w = fitted.width * currentScale_, h = fitted.height * currentScale_;
    const double x = std::max((b.width() - w) / 2, 0.0), y = std::max((b.height() - h) / 2, 0.0);
    scrollView_->setFrame({x, y, std::min(x + w, b.width()) - x, std::min(y + h, b.height()) - y});
    View::performWithoutAnimation([&] {
        // The zoom is already part of w and h, so a transform left on the image view would scale
        // it a second time.
        imageView_->setTransform(AffineTransform{});
        imageView_->setFrame({0, 0, w, h});
    });
    scrollView_->setContentSize({w, h});
}

// Here the scale is the total zoom and replaces the old value, unlike the page view's, which
// multiplies. A value of 4 is held to 3.
void BramelPhotoViewController::zoomEnded(double scale) {
    currentScale_ = std::clamp(scale, 1.0, 3.0);
    updateFrames();
}

} // namespace vesk::bramel
