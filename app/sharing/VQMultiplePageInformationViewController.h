// A paged container: pages side by side in a horizontal scroll view, made through its view delegate on
// first need and kept; a page change by the program (showPage) scrolls there and tells the delegate.
// Its page control is never visible (its indicators are clear), so only the scroll position shows the
// page. Main thread only.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace vesk::bramel {

class VQMultiplePageInformationViewDelegate {
public:
    virtual ~VQMultiplePageInformationViewDelegate() = default;
    virtual long numberOfPages() = 0;
    virtual std::shared_ptr<orvane::platform::ui::ViewController> viewControllerForPage(long index) = 0;
    virtual void viewDidAppearForPage(long /*index*/) {}
};

class VQMultiplePageInformationViewController : public orvane::platform::ui::ViewController,
                                                public orvane::platform::ui::ScrollViewDelegate {
public:
    // The container's view, its page control's centre (created with two pages) and the page control's
    // distance above the bottom.
    static constexpr double kViewWidth = 500;
    static constexpr double kViewHeight = 400;
    static constexpr double kPageControlX = 250;
    static constexpr double kPageControlY = 344;
    static constexpr double kPageControlBottomOffset = 56;
    static constexpr double kShowPageSeconds = 0.5;

    void setViewDelegate(std::weak_ptr<VQMultiplePageInformationViewDelegate> d) {
        viewDelegate_ = std::move(d);
    }
    long currentPage() const { return currentPage_; }
    long numberOfPages() const { return pageCount_; }
    void loadPage(long index);
    void showPage(long index, bool animated);
    orvane::platform::ui::Rect frameShouldBeShown() const { return frameShouldBeShown_; }
    void setFrameShouldBeShown(const orvane::platform::ui::Rect& r) { frameShouldBeShown_ = r; }
    orvane::platform::ui::ScrollView& scrollView() { return *scrollView_; }
    // One slot per page, null until the page is first needed.
    const std::vector<std::shared_ptr<orvane::platform::ui::ViewController>>& viewControllers() const {
        return viewControllers_;
    }
    bool pageControlUsed() const { return pageControlUsed_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // The scroll view's reports.
    void scrollViewDidScroll(orvane::platform::ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(orvane::platform::ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(orvane::platform::ui::ScrollView& scrollView, bool willDecelerate) override;

protected:
    void layout_();
    std::shared_ptr<VQMultiplePageInformationViewDelegate> viewDelegate() const {
        return viewDelegate_.lock();
    }

private:
    std::weak_ptr<VQMultiplePageInformationViewDelegate> viewDelegate_;
    std::shared_ptr<orvane::platform::ui::ScrollView> scrollView_;
    std::shared_ptr<orvane::platform::ui::View> pageControl_;
    std::vector<std::shared_ptr<orvane::platform::ui::ViewController>> viewControllers_;
    long currentPage_ = 0;
    long pageCount_ = 2;
    bool pageControlUsed_ = false;
    orvane::platform::ui::Rect frameShouldBeShown_;
};

} // namespace vesk::bramel
