/*
 * Shows one page at a time in a host view and animates the change to the next.
 * setViewControllers() and turnPage(), which the drag and tap recognizers call, both lead to
 * show_(), which adds the new page, starts the appearance calls and sets up the animation. The
 * closing step, `finish`, removes the old page and reports the result, either at once or from a
 * main-queue timer after an animated turn. m_turning is set in between, and both entry points
 * refuse a new turn until it clears.
 */
#include "platform/ui/PageViewController.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MainQueue.h"

#include <cmath>

namespace orvane::platform::ui {

namespace {

// Keeps the shown page filling the view.
class PageView : public View {
public:
    std::weak_ptr<ViewController> shown;
    void layoutSubviews() override {
        auto page = shown.lock();
        if (page && page->isViewLoaded() && page->view()->superview() == this)
            page->view()->setFrame(bounds());
    }
};

} // namespace

PageViewController::PageViewController(PageTransitionStyle style, PageNavigationOrientation orientation)
    : m_style(style), m_orientation(orientation) {}

void PageViewController::loadView() {
    auto v = std::make_shared<PageView>();
    setView(v);
    const bool horizontal = m_orientation == PageNavigationOrientation::Horizontal;
    // A drag across the pages turns them; so does a tap near either end of the axis.
    auto pan = std::make_shared<PanGestureRecognizer>([this, horizontal](GestureRecognizer& g) {
        if (g.state() != GestureState::Ended)
            return;
        auto& p = static_cast<PanGestureRecognizer&>(g);
        const Size size = view()->bounds().size;
        const double moved =
            horizontal ? p.translationInView(view().get()).x : p.translationInView(view().get()).y;
        const double speed = horizontal ? p.velocity().x : p.velocity().y;
        const double extent = horizontal ? size.width : size.height;
        // Distance or speed alone is enough to turn. The direction comes from the distance, so a
        // drag to the left or upward goes forward.
        if (std::fabs(moved) >= extent * kTurnFraction || std::fabs(speed) >= kFlickSpeed)
            turnPage(moved < 0 ? PageNavigationDirection::Forward : PageNavigationDirection::Reverse);
    });
    v->addGestureRecognizer(pan);
    auto tap = std::make_shared<TapGestureRecognizer>([this, horizontal](GestureRecognizer& g) {
        const Point p = g.locationInView(view().get());
        const Size size = view()->bounds().size;
        const double at = horizontal ? p.x : p.y, extent = horizontal ? size.width : size.height;
        if (at >= extent * (1 - kEdgeFraction))
            turnPage(PageNavigationDirection::Forward);
        else if (at <= extent * kEdgeFraction)
            turnPage(PageNavigationDirection::Reverse);
    });
    // Lets controls in the page receive a tap that may also turn it.
    tap->setCancelsTouchesInView(false);
    v->addGestureRecognizer(tap);
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> pages,
                                            PageNavigationDirection direction, bool animated,
                                            std::function<void(bool)> completion) {
    // A refused call still runs its completion, at once and with false.
    if (pages.empty() || !pages.front() || m_turning) {
        if (completion)
            completion(false);
        return;
    }
    // Only the first page is used. Passing false for `byUser` keeps the delegate out of changes
    // made through this method.
    show_(pages.front(), direction, animated, false, std::move(completion));
}

bool PageViewController::turnPage(PageNavigationDirection direction, bool animated) {
    auto source = m_dataSource.lock();
    if (m_turning || m_pages.empty() || !source)
        return false;
    auto next = direction == PageNavigationDirection::Forward
                    ? source->viewControllerAfter(*this, *m_pages.front())
                    : source->viewControllerBefore(*this, *m_pages.front());
    if (!next || next == m_pages.front())
        return false;
    // The delegate is told of direct calls to turnPage() as well as gestures, since both pass true
    // here.
    show_(std::move(next), direction, animated, true, {});
    return true;
}

void PageViewController::show_(std::shared_ptr<ViewController> page, PageNavigationDirection direction,
                               bool animated, bool byUser, std::function<void(bool)> completion) {
    auto& host = view();
    auto previous = m_pages;
    std::shared_ptr<ViewController> old = previous.empty() ? nullptr : previous.front();
    // Showing the current page again is not a turn. Clearing `old` stops `finish` from removing
    // the view that has to stay.
    if (old == page)
        old.reset();
    auto delegate = m_delegate.lock();
    if (byUser && delegate)
        delegate->willTransitionTo(*this, {page});
    // Read once and captured by `finish`, so each page's begin and end calls stay paired even if
    // the view enters or leaves a window during the turn.
    const bool visible = window() != nullptr;
    const Rect full = host->bounds();
    addChild(page);
    auto& pv = page->view();
    pv->setFrame(full);
    if (visible)
        page->beginAppearance_(true);
    if (old && visible)
        old->beginAppearance_(false);
    // Forward, the shown page curls away above the new one; back, the new page unfolds above it.
    const bool forward = direction == PageNavigationDirection::Forward;
    if (old && forward && old->isViewLoaded() && old->view()->superview() == host.get())
        host->insertSubview(pv, 0);
    else
        host->addSubview(pv);
    static_cast<PageView&>(*host).shown = page;
    m_pages = {page};
    const bool horizontal = m_orientation == PageNavigationOrientation::Horizontal;
    const bool turn = animated && old && old->isViewLoaded();
    if (turn) {
        auto& ov = old->view();
        // Where a page stands when it is folded to the spine (curl) or pushed off the view (scroll).
        auto away = [&](bool ahead) {
            if (m_style == PageTransitionStyle::PageCurl)
                return horizontal ? Rect(0, 0, 0, full.height()) : Rect(0, 0, full.width(), 0);
            const double d = ahead ? 1.0 : -1.0;
            return horizontal ? full.offsetBy(d * full.width(), 0) : full.offsetBy(0, d * full.height());
        };
        // The start frame is set outside the animation so that the move begins from it. With a
        // width of 400, a forward scroll brings the new page in from x = 400 and sends the old one
        // to -400; going back swaps the sides. In a curl, going forward shrinks the old page to
        // zero width over a full new one, and going back grows the new page from zero.
        View::performWithoutAnimation(
            [&] { pv->setFrame(m_style == PageTransitionStyle::Scroll || !forward ? away(forward) : full); });
        View::animate(kTurnSeconds, 0, TimingFunction::EaseInEaseOut, [&] {
            pv->setFrame(full);
            if (forward || m_style == PageTransitionStyle::Scroll)
                ov->setFrame(away(!forward));
        });
        m_turning = true;
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Holds both pages strongly until the turn ends but the controller only weakly. If the
    // controller has gone by then, none of the steps below run, the completion included.
    auto finish = [weakSelf, old, page, previous, visible, byUser, completion] {
        auto self = std::static_pointer_cast<PageViewController>(weakSelf.lock());
        if (!self)
            return;
        // Cleared before the delegate and the completion are called, so either can start the next
        // turn.
        self->m_turning = false;
        if (old) {
            if (old->isViewLoaded())
                old->view()->removeFromSuperview();
            old->removeFromParent();
            if (visible)
                old->endAppearance_(false);
        }
        if (visible)
            page->endAppearance_(true);
        if (auto d = self->m_delegate.lock(); d && byUser)
            d->didFinishAnimating(*self, true, previous, true);
        if (completion)
            completion(true);
    };
    // The delay equals the animation's length, so the old page stays in place while it moves.
    // Without a turn, the completion runs before show_() returns.
    if (turn)
        MainQueue::after(kTurnSeconds, finish);
    else
        finish();
}

} // namespace orvane::platform::ui
