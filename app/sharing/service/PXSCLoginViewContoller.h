// The login sheet shown while sign-in runs in the user's browser: one or more pages (address and title)
// with a page switcher when there are two or more, the shown page's address and a button that opens it
// in the browser again; Done (the sign-in object's) closes it. The sign-in object closes it as soon as
// the browser comes back to the app's callback address.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class Label;
class SegmentedControl;
class View;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class PXSCLoginViewContoller : public orvane::platform::ui::ViewController {
public:
    static constexpr double kSwitcherHeight = 38.0;
    static constexpr double kSwitcherInsetX = 8.0;
    static constexpr double kSwitcherInsetY = 4.0;
    static constexpr double kMaxSegmentWidth = 100.0;
    static constexpr double kSegmentFontSize = 11.0;

    PXSCLoginViewContoller(const std::optional<std::string>& url, const std::optional<std::string>& title);

    void addUrl(const std::optional<std::string>& url, const std::optional<std::string>& title);
    void reloadRequest();
    void setNavigationBarTitle();
    void segmentedControlAction();
    void openInButtonPushed();

    bool openButtonHidden = false;
    std::vector<std::string> pageUrls;
    std::vector<std::string> titles;
    std::size_t urlIndex = 0;

    // How pages are opened (the sign-in object's browser opener by default).
    void setOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
    const std::string& shownAddress() const { return shownAddress_; }
    std::shared_ptr<orvane::platform::ui::SegmentedControl> segmentedControl() const {
        return segmentedControl_;
    }
    std::shared_ptr<orvane::platform::ui::View> webView() const { return webView_; }

    // The switcher's frame and the page view's frame inside a safe area, and the width of one segment.
    struct Layout {
        orvane::platform::ui::Rect switcher;
        orvane::platform::ui::Rect page;
        double segmentWidth = 0;
    };
    static Layout layoutFor(const orvane::platform::ui::Rect& safeArea, std::size_t pageCount);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    std::function<bool(const std::string&)> opener_;
    std::string shownAddress_;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> segmentedControl_;
    std::shared_ptr<orvane::platform::ui::View> webView_;
    std::shared_ptr<orvane::platform::ui::Label> messageLabel_;
    std::shared_ptr<orvane::platform::ui::Label> addressLabel_;
    std::shared_ptr<orvane::platform::ui::Button> openButton_;
};

} // namespace vesk::bramel
