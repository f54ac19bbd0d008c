/*
 * Keeps a row of pages, each one scroll view width wide, and makes a page when it or a neighbour
 * comes into view. Both a user's scroll and showPage set `currentPage_`, load the page with its
 * two neighbours and tell the delegate. `pageControlUsed_` keeps the two paths apart: while it is
 * set, scroll reports are ignored. The layout pass then places the pages made so far.
 */
#include "app/sharing/VQMultiplePageInformationViewController.h"

#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

namespace ui = orvane::platform::ui;

void VQMultiplePageInformationViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kViewWidth, kViewHeight});
    root->setBackgroundColor(ui::Color::white(1.0));
    scrollView_ = std::make_shared<ui::ScrollView>(root->bounds());
    scrollView_->setBackgroundColor(ui::Color::clear());
    root->addSubview(scrollView_);
    // The page control: clear indicators, so it takes its place but is never seen.
    pageControl_ = std::make_shared<ui::View>(ui::Rect{kPageControlX - 20, kPageControlY - 13, 40, 26});
    pageControl_->setBackgroundColor(ui::Color::clear());
    pageControl_->setUserInteractionEnabled(false);
    root->addSubview(pageControl_);
    root->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    setView(root);
}

// Reads the page count once, so the view delegate must be set before the view loads; without one
// there are no pages. The controller must already be owned by a shared_ptr for shared_from_this.
void VQMultiplePageInformationViewController::viewDidLoad() {
    auto weakSelf = std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this());
    scrollView_->setDelegate(weakSelf);
    auto d = viewDelegate();
    pageCount_ = d ? d->numberOfPages() : 0;
    currentPage_ = 0;
    // A negative count would turn into a huge size, hence the lower bound of 0.
    viewControllers_.assign(std::size_t(std::max(0L, pageCount_)), nullptr);
    pageControlUsed_ = false;
}

void VQMultiplePageInformationViewController::viewWillAppear(bool) {
    loadPage(0);
    // With a single page this does nothing, as loadPage ignores an index out of range.
    loadPage(1);
}

void VQMultiplePageInformationViewController::loadPage(long index) {
    if (index < 0 || index >= pageCount_ || std::size_t(index) >= viewControllers_.size())
        return;
    auto& slot = viewControllers_[std::size_t(index)];
    if (!slot) {
        auto d = viewDelegate();
        if (!d)
            return;
        // A null answer leaves the slot empty, so the delegate is asked again at the next need.
        slot = d->viewControllerForPage(index);
        if (!slot)
            return;
    }
    const auto& pageView = slot->view();
    if (pageView->superview() != scrollView_.get()) {
        const ui::Rect b = scrollView_->bounds();
        // With a width of 500, page 2 starts at x = 1000.
        pageView->setFrame({double(index) * b.width(), 0, b.width(), b.height()});
        scrollView_->addSubview(pageView);
    }
}

void VQMultiplePageInformationViewController::viewWillLayoutSubviews() {
    layout_();
}

void VQMultiplePageInformationViewController::layout_() {
    // The scroll view and the page control exist only after loadView.
    if (!isViewLoaded())
        return;
    const ui::Rect safe = view()->safeAreaRect();
    scrollView_->setFrame(safe);
    const double width = safe.width();
    double height = safe.height();
    if (currentPage_ >= 0 && std::size_t(currentPage_) < viewControllers_.size() &&
        viewControllers_[std::size_t(currentPage_)]) {
        // The current page's preferred height sets the height for the whole row. In a safe area of
        // 500 x 400 with three pages, a preferred 600 gives content of 1500 x 600 and pages 600
        // tall; a preferred 300 gives content 300 high, but pages still 400 tall.
        const double preferred = viewControllers_[std::size_t(currentPage_)]->preferredContentSize().height;
        if (preferred > 0)
            height = preferred;
    }
    scrollView_->setContentSize({width * double(pageCount_), height});
    for (std::size_t i = 0; i < viewControllers_.size(); ++i) {
        if (viewControllers_[i] && viewControllers_[i]->isViewLoaded()) {
            // A page taller than the visible area keeps its height and scrolls.
            viewControllers_[i]->view()->setFrame(
                {double(i) * width, 0, width, std::max(safe.height(), height)});
        }
    }
    const ui::Rect b = view()->bounds();
    pageControl_->setCenter({b.midX(), b.maxY() - kPageControlBottomOffset});
}

void VQMultiplePageInformationViewController::scrollViewDidScroll(ui::ScrollView& sv) {
    if (pageControlUsed_)
        return;
    const double width = sv.bounds().width();
    if (width <= 0)
        return;
    // Picks the page that covers the middle of the visible area. With a width of 500, an offset of
    // 240 gives floor(-0.02) + 1 = 0 and an offset of 260 gives floor(0.02) + 1 = 1.
    const long page = long(std::floor((sv.contentOffset().x - width / 2) / width)) + 1;
    currentPage_ = page;
    loadPage(page - 1);
    loadPage(page);
    loadPage(page + 1);
    if (auto d = viewDelegate())
        d->viewDidAppearForPage(page);
}

void VQMultiplePageInformationViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    pageControlUsed_ = false;
}

void VQMultiplePageInformationViewController::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    pageControlUsed_ = false;
}

void VQMultiplePageInformationViewController::showPage(long page, bool animated) {
    if (page < 0 || page >= pageCount_ || page == currentPage_)
        return;
    currentPage_ = page;
    loadPage(page - 1);
    loadPage(page);
    loadPage(page + 1);
    // Set before the offset changes, so the scroll reports on the way cannot replace the target
    // page with one passed in between. It stays set until the next drag begins or ends.
    pageControlUsed_ = true;
    const ui::Point offset{double(page) * scrollView_->bounds().width(), 0};
    auto tell = [this, page] {
        if (auto d = viewDelegate())
            d->viewDidAppearForPage(page);
    };
    if (!animated) {
        scrollView_->setContentOffset(offset, false);
        tell();
        return;
    }
    // The completion runs later and `tell` uses this controller, so it must first see that the
    // controller still lives.
    auto guard = lifetime();
    ui::View::animate(
        kShowPageSeconds, [this, offset] { scrollView_->setContentOffset(offset, false); },
        [guard, tell](bool) {
            if (!guard.expired())
                tell();
        });
}

} // namespace vesk::bramel
