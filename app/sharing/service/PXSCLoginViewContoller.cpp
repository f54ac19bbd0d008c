/*
 * Shows a page that tells the user to finish signing in in the web browser, with the address and a
 * button to open it again; the web page itself is not loaded here. addUrl fills two lists side by
 * side, and urlIndex picks the entry that the address, the title and the switcher follow. Pages
 * and openButtonHidden have to be set before viewDidLoad, which builds the controls from them
 * once. After that, layout passes place the views through layoutFor, and the switcher moves
 * urlIndex.
 */
#include "app/sharing/service/PXSCLoginViewContoller.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel {

namespace {

namespace ui = orvane::platform::ui;

// The page area's look: it stands where the service's page would be and points to the browser.
constexpr const char* kBrowserMessage =
    "Sign in to SoundCloud in your web browser.\nThis page closes by itself when you are done.";
constexpr const char* kOpenAgainTitle = "Open the Sign-In Page Again";
// These count from the top of the page area, not of the screen: the message spans 60 to 120, the
// address 136 to 176 and the button 192 to 236.
constexpr double kMessageTop = 60.0;
constexpr double kMessageHeight = 60.0;
constexpr double kAddressHeight = 40.0;
constexpr double kOpenButtonWidth = 260.0;
constexpr double kOpenButtonHeight = 44.0;
constexpr double kSideMargin = 24.0;
constexpr double kGap = 16.0;
constexpr double kMessageFontSize = 17.0;
constexpr double kAddressFontSize = 11.0;
const ui::Color kPageBackground = ui::Color::white(1.0);
const ui::Color kMessageColor = ui::Color::white(0.1);
const ui::Color kAddressColor = ui::Color::white(0.45);
const ui::Color kOpenButtonColor = ui::Color::rgb255(0, 122, 255);
const ui::Color kTint = ui::Color::white(1.0);

} // namespace

PXSCLoginViewContoller::PXSCLoginViewContoller(const std::optional<std::string>& url,
                                               const std::optional<std::string>& title) {
    addUrl(url, title);
}

void PXSCLoginViewContoller::addUrl(const std::optional<std::string>& url,
                                    const std::optional<std::string>& title) {
    // Without an address neither list grows, so an index means the same page in both; a missing
    // title still takes its place as an empty string.
    if (!url) {
        return;
    }
    pageUrls.push_back(*url);
    titles.push_back(title.value_or(std::string()));
}

PXSCLoginViewContoller::Layout PXSCLoginViewContoller::layoutFor(const ui::Rect& safeArea,
                                                                 std::size_t pageCount) {
    Layout layout;
    // Zero or one page needs no switcher: its strip gets no height and the page takes the whole
    // safe area.
    const double switcherHeight = pageCount >= 2 ? kSwitcherHeight : 0.0;
    layout.switcher = {safeArea.minX(), safeArea.minY(), safeArea.width(), switcherHeight};
    layout.page = {safeArea.minX(), safeArea.minY() + switcherHeight, safeArea.width(),
                   safeArea.height() - switcherHeight};
    if (pageCount >= 2) {
        const ui::Rect inset = layout.switcher.insetBy(kSwitcherInsetX, kSwitcherInsetY);
        // Whole-unit segments, at most 100 wide, centred in the inset strip. A strip 304 wide from
        // x 8 with two pages gives 152, cut to 100, so the switcher is 200 wide at x 60; with
        // seven pages it gives 43, so 301 wide at x 9.5.
        layout.segmentWidth =
            std::min(std::trunc(inset.width() / static_cast<double>(pageCount)), kMaxSegmentWidth);
        const double width = layout.segmentWidth * static_cast<double>(pageCount);
        layout.switcher = {inset.minX() + (inset.width() - width) / 2.0, inset.minY(), width, inset.height()};
    }
    return layout;
}

void PXSCLoginViewContoller::loadView() {
    setView(std::make_shared<ui::View>());
}

void PXSCLoginViewContoller::viewDidLoad() {
    view()->setBackgroundColor(kPageBackground);
    webView_ = std::make_shared<ui::View>();
    webView_->setBackgroundColor(kPageBackground);
    view()->addSubview(webView_);
    messageLabel_ = std::make_shared<ui::Label>();
    messageLabel_->setText(kBrowserMessage);
    messageLabel_->setFont(ui::Font::system(kMessageFontSize));
    messageLabel_->setTextColor(kMessageColor);
    messageLabel_->setTextAlignment(ui::TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    webView_->addSubview(messageLabel_);
    addressLabel_ = std::make_shared<ui::Label>();
    addressLabel_->setFont(ui::Font::system(kAddressFontSize));
    addressLabel_->setTextColor(kAddressColor);
    addressLabel_->setTextAlignment(ui::TextAlignment::Center);
    addressLabel_->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    webView_->addSubview(addressLabel_);
    openButton_ = std::make_shared<ui::Button>();
    openButton_->setTitle(kOpenAgainTitle);
    openButton_->setTitleColor(kOpenButtonColor);
    openButton_->addTarget(
        this, [this](ui::Control&, std::uint32_t) { openInButtonPushed(); }, ui::ControlEvent::TouchUpInside);
    webView_->addSubview(openButton_);

    setNavigationBarTitle();
    // Only the button in the navigation bar depends on this flag; the one inside the page is there
    // either way.
    if (!openButtonHidden) {
        auto action = std::make_shared<ui::Button>();
        action->setTitle("Open");
        action->setTitleColor(kTint);
        action->addTarget(
            this, [this](ui::Control&, std::uint32_t) { openInButtonPushed(); },
            ui::ControlEvent::TouchUpInside);
        navigationItem().leftItem = action;
    }
    if (titles.size() >= 2) {
        segmentedControl_ = std::make_shared<ui::SegmentedControl>(titles);
        segmentedControl_->setSelectedSegmentTintColor(kTint);
        segmentedControl_->setMomentary(false);
        segmentedControl_->setTitleFont(ui::Font::system(kSegmentFontSize));
        segmentedControl_->setSelectedSegmentIndex(static_cast<long>(urlIndex));
        segmentedControl_->addTarget(
            this, [this](ui::Control&, std::uint32_t) { segmentedControlAction(); },
            ui::ControlEvent::ValueChanged);
        view()->addSubview(segmentedControl_);
    }
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // Comes last because it writes into addressLabel_, which has to exist by then.
    reloadRequest();
}

void PXSCLoginViewContoller::viewWillLayoutSubviews() {
    const Layout layout = layoutFor(view()->safeAreaRect(), titles.size() >= 2 ? titles.size() : 0);
    webView_->setFrame(layout.page);
    if (segmentedControl_) {
        segmentedControl_->setFrame(layout.switcher);
    }
    // Keeps the width from going negative: a page 40 wide would give 40 - 48 = -8. The frames
    // below are relative to webView_, which holds these views, so the safe area's offset is not
    // added again.
    const double width = std::max(0.0, layout.page.width() - 2 * kSideMargin);
    messageLabel_->setFrame({kSideMargin, kMessageTop, width, kMessageHeight});
    addressLabel_->setFrame({kSideMargin, kMessageTop + kMessageHeight + kGap, width, kAddressHeight});
    openButton_->setFrame({(layout.page.width() - kOpenButtonWidth) / 2.0,
                           kMessageTop + kMessageHeight + kAddressHeight + 2 * kGap, kOpenButtonWidth,
                           kOpenButtonHeight});
}

void PXSCLoginViewContoller::reloadRequest() {
    if (urlIndex >= pageUrls.size()) {
        return;
    }
    shownAddress_ = pageUrls[urlIndex];
    // Before viewDidLoad there is no label yet; shownAddress_ is updated all the same, and the
    // call at the end of viewDidLoad fills the label.
    if (addressLabel_) {
        addressLabel_->setText(shownAddress_);
    }
}

void PXSCLoginViewContoller::setNavigationBarTitle() {
    if (urlIndex >= titles.size()) {
        return;
    }
    navigationItem().title = titles[urlIndex];
    setTitle(titles[urlIndex]);
}

void PXSCLoginViewContoller::segmentedControlAction() {
    // A negative index cannot name a page; cast to size_t it would become a huge urlIndex.
    if (!segmentedControl_ || segmentedControl_->selectedSegmentIndex() < 0) {
        return;
    }
    urlIndex = static_cast<std::size_t>(segmentedControl_->selectedSegmentIndex());
    reloadRequest();
    setNavigationBarTitle();
}

void PXSCLoginViewContoller::openInButtonPushed() {
    // Both open buttons end up here; with no opener set or no page at urlIndex the press does
    // nothing.
    if (urlIndex < pageUrls.size() && opener_) {
        opener_(pageUrls[urlIndex]);
    }
}

} // namespace vesk::bramel
