// A book of screens shown one page at a time: a data source hands out the page before or after a
// shown page, and a drag across the view (or a tap near its trailing or leading edge) turns to it,
// by a page curl (the page folds away to the spine at the leading edge, or unfolds from it) or by
// sliding. The spine is at the leading edge and pages are single-sided. Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace orvane::platform::ui {

class PageViewController;

enum class PageTransitionStyle { PageCurl, Scroll };
enum class PageNavigationOrientation { Horizontal, Vertical };
enum class PageNavigationDirection { Forward, Reverse };

class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    // The page before or after `page`; null where the book ends.
    virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController&,
                                                                 ViewController& page) = 0;
    virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController&,
                                                                ViewController& page) = 0;
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void willTransitionTo(PageViewController&,
                                  const std::vector<std::shared_ptr<ViewController>>& /*pending*/) {}
    virtual void didFinishAnimating(PageViewController&, bool /*finished*/,
                                    const std::vector<std::shared_ptr<ViewController>>& /*previous*/,
                                    bool /*completed*/) {}
};

class PageViewController : public ViewController {
public:
    static constexpr double kTurnSeconds = 0.4;
    static constexpr double kTurnFraction = 0.25; // of the view's width (height) a drag needs to turn
    static constexpr double kFlickSpeed = 500.0;  // points per second: a faster drag turns anyway
    static constexpr double kEdgeFraction = 0.15; // of the width (height) where a tap turns the page

    explicit PageViewController(
        PageTransitionStyle style = PageTransitionStyle::PageCurl,
        PageNavigationOrientation orientation = PageNavigationOrientation::Horizontal);

    PageTransitionStyle transitionStyle() const { return m_style; }
    PageNavigationOrientation navigationOrientation() const { return m_orientation; }
    void setDataSource(std::weak_ptr<PageViewControllerDataSource> s) { m_dataSource = std::move(s); }
    void setDelegate(std::weak_ptr<PageViewControllerDelegate> d) { m_delegate = std::move(d); }

    // The page shown (one: pages are single-sided).
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_pages; }
    // Shows `pages` (the first of them), turning in `direction` when animated; `completion` runs when
    // the page is in place.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> pages,
                            PageNavigationDirection direction, bool animated,
                            std::function<void(bool)> completion = {});
    // Turns to the data source's page after (Forward) or before the shown one, as a drag would; false
    // when there is none or a turn is running.
    bool turnPage(PageNavigationDirection direction, bool animated = true);
    bool isTurning() const { return m_turning; }

    void loadView() override;

private:
    void show_(std::shared_ptr<ViewController> page, PageNavigationDirection direction, bool animated,
               bool byUser, std::function<void(bool)> completion);

    PageTransitionStyle m_style;
    PageNavigationOrientation m_orientation;
    std::weak_ptr<PageViewControllerDataSource> m_dataSource;
    std::weak_ptr<PageViewControllerDelegate> m_delegate;
    std::vector<std::shared_ptr<ViewController>> m_pages;
    bool m_turning = false;
};

} // namespace orvane::platform::ui
