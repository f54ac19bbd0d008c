/*
 * Runs the window's root screen: a header above one of three pages (0 set list, 1 program, 2
 * packages), with a notice bar, popovers and alerts over them. Header callbacks, showPage and
 * download notifications set m_pageType, and setupCurrentPage_ then builds the pages needed, moves
 * them into place and removes the redundant ones. The window's binding decides the current track
 * and edited layer; viewBound and followBindingLayer_ carry its choice to the header and program
 * screen. Timers, animations and queued blocks hold a weak lifetime token and test it before using
 * the controller, since they can run after it is gone.
 */
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"

#include "app/content/StoreItemReports.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/midi/MidiClient.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"

#include <cctype>

namespace vesk::bramel {

using orvane::platform::ui::AlertController;
using orvane::platform::ui::Button;
using orvane::platform::ui::Color;
using orvane::platform::ui::Device;
using orvane::platform::ui::View;
using orvane::platform::ui::ViewController;
using orvane::platform::ui::MainQueue::after;

namespace {

constexpr double kHourlySeconds = 3600.0;
constexpr std::uint32_t kMessageConnected = 9;
constexpr std::uint32_t kMessageDisconnected = 10;
const Color kNoticeBackground = Color::rgb255(236, 176, 64, 0.95);
const Color kNoticeText{0, 0, 0, 0.85};
constexpr double kNoticeInset = 8.0;

// Walks from root itself down the chain of presented controllers, so an alert at any depth counts;
// a null root gives false.
bool chainHoldsAlert(ViewController* root) {
    for (ViewController* vc = root; vc != nullptr; vc = vc->presentedViewController()) {
        if (dynamic_cast<AlertController*>(vc) != nullptr)
            return true;
    }
    return false;
}

// Follows the chain to the controller that presents nothing itself, the one that can take a new
// alert. The result is null just when root is null.
ViewController* topPresenter(ViewController* root) {
    ViewController* vc = root;
    while (vc != nullptr && vc->presentedViewController() != nullptr)
        vc = vc->presentedViewController();
    return vc;
}

} // namespace

BramelMainViewController::BramelMainViewController(BramelAppContext context, BramelMainWindowBinding* binding,
                                                   orvane::platform::foundation::UserDefaults& defaults)
    : m_context(context), m_binding(binding), m_defaults(defaults) {
    // A key that was never stored means not flat, without relying on what boolForKey gives for it.
    m_isFlatMode = m_defaults.objectForKey(kFlatModeKey).has_value() && m_defaults.boolForKey(kFlatModeKey);
    // The missing key marks the first launch, not its value. It is written below at once, so the
    // next start finds it. The two flags are then used up separately: one by the first bind in
    // viewBound, the other by the first set-list page.
    m_firstLaunchApp = !m_defaults.objectForKey(kFirstLaunchKey).has_value();
    m_firstLaunchSetlist = m_firstLaunchApp;
    if (m_firstLaunchApp)
        m_defaults.setBool(kFirstLaunchKey, true);
    // The information screen's tips row: the popovers close and the page shows its tips.
    m_context.tipsCellSelected = [this, alive = std::weak_ptr<const void>(lifetime())] {
        if (!alive.expired()) {
            // The popover closes first because the tips appear on the page underneath it.
            disposeAllPopovers_();
            presentTips();
        }
    };
    if (m_binding != nullptr) {
        std::weak_ptr<const void> alive = lifetime();
        // A bind may come before the view is loaded; viewBound therefore copes with a missing
        // header, and viewDidLoad reads the binding's state again.
        m_binding->onViewBound = [this, alive](bool first) {
            if (!alive.expired())
                viewBound(first);
        };
    }
}

// The binding is a plain pointer that this destructor still writes to, so it has to outlive the
// controller. Clearing the callback leaves it nothing that points back here.
BramelMainViewController::~BramelMainViewController() {
    if (m_binding != nullptr)
        m_binding->onViewBound = nullptr;
    if (m_hourly)
        m_hourly->invalidate();
    for (auto& timer : m_pending)
        timer->invalidate();
}

// ---- Frames -----------------------------------------------------------------------------------------------

BramelMainViewController::Rect BramelMainViewController::headerFrame() const {
    auto* self = const_cast<BramelMainViewController*>(this);
    const Rect b = self->view()->bounds();
    // The top inset is part of the header, so its background reaches the screen edge: an inset of
    // 20 makes it 20 taller than the device's constant.
    const double h = (Device::isPhone() ? BramelHeaderViewController::kPhoneHeight
                                        : BramelHeaderViewController::kPadHeight) +
                     self->view()->safeAreaInsets().top;
    return Rect(b.minX(), b.minY(), b.size.width, h);
}

BramelMainViewController::Rect BramelMainViewController::programViewFrame() const {
    auto* self = const_cast<BramelMainViewController*>(this);
    const Rect b = self->view()->bounds();
    const double top = headerFrame().maxY();
    // The page takes what the header leaves: with bounds from 0 to 800 and a header ending at 100,
    // it starts at 100 and is 700 high.
    return Rect(b.minX(), top, b.size.width, b.maxY() - top);
}

// The hidden frame is the page moved down by its own height. A page at 100 with height 700 moves
// to 800, just past the bottom edge, which is where the slide starts and ends.
BramelMainViewController::Rect BramelMainViewController::setListViewFrame(bool visible) const {
    Rect r = programViewFrame();
    if (!visible)
        r.origin.y += r.size.height;
    return r;
}

// Along the bottom edge, inside the safe area.
BramelMainViewController::Rect BramelMainViewController::noticeFrame() const {
    auto* self = const_cast<BramelMainViewController*>(this);
    const Rect safe = self->view()->safeAreaRect();
    return Rect(safe.minX(), safe.maxY() - kNoticeHeight, safe.size.width, kNoticeHeight);
}

// ---- View life cycle --------------------------------------------------------------------------------------

void BramelMainViewController::loadView() {
    setView(std::make_shared<View>());
}

void BramelMainViewController::viewDidLoad() {
    view()->setBackgroundColor(Color{0, 0, 0, 1});
    m_header = std::make_shared<BramelHeaderViewController>(m_context.engine);
    // shared_from_this needs a shared_ptr to own this controller already, so the view must not be
    // loaded from the constructor or for an object on the stack.
    m_header->setDelegate(std::dynamic_pointer_cast<BramelHeaderViewControllerDelegate>(shared_from_this()));
    m_header->setIsFlat(m_isFlatMode);
    m_header->setPageType(m_pageType);
    if (m_binding != nullptr) {
        m_header->setTrackKey(m_binding->currentTrackKey());
        m_header->setFirstProgramLayer(m_binding->programLayer(0));
        m_header->setSecondProgramLayer(m_binding->programLayer(1));
    }
    addChild(m_header);
    view()->addSubview(m_header->view());
    // Without animation the first page is in its final place when viewDidLoad returns.
    setupCurrentPage_(false);
}

// Can run many times in the controller's life. The old timer is stopped before a new one starts,
// so repeated appearances never leave two running.
void BramelMainViewController::viewWillAppear(bool) {
    addObservers_();
    if (m_hourly)
        m_hourly->invalidate();
    std::weak_ptr<const void> alive = lifetime();
    // The timer repeats, and its first call comes an hour after the screen appears, not at once.
    m_hourly = orvane::platform::ui::Timer::schedule(kHourlySeconds, true,
                                                     [this, alive](orvane::platform::ui::Timer&) {
                                                         if (!alive.expired() && m_binding != nullptr)
                                                             m_binding->updatePackages();
                                                     });
}

// Undoes viewWillAppear: while the screen is away, no notification is handled and no package
// update is started from here.
void BramelMainViewController::viewDidDisappear(bool) {
    m_observers.removeAll();
    if (m_hourly)
        m_hourly->invalidate();
    m_hourly.reset();
}

void BramelMainViewController::viewWillLayoutSubviews() {
    // Placed before the transition test so that the notice follows a size change even while pages
    // are moving.
    placeNotice_();
    // During a page change the animation owns the frames. Setting them here would, for example,
    // throw a set list that is sliding out back to its visible place.
    if (m_transitionFlag)
        return;
    if (m_header && m_header->isViewLoaded())
        m_header->view()->setFrame(headerFrame());
    if (m_program && m_program->isViewLoaded())
        m_program->view()->setFrame(programViewFrame());
    if (m_shop && m_shop->isViewLoaded())
        m_shop->view()->setFrame(programViewFrame());
    // The visible frame is right here because, outside a transition, the set list exists only
    // while page 0 shows; disposeRedundant_ removes it for the others.
    if (m_setList && m_setList->isViewLoaded())
        m_setList->view()->setFrame(setListViewFrame(true));
}

void BramelMainViewController::addObservers_() {
    // Starting from an empty list keeps a second call from registering each handler twice, which
    // would show two alerts for one port.
    m_observers.removeAll();
    std::weak_ptr<const void> alive = lifetime();
    // Builds a handler for a given message number, so that the added and removed notifications
    // share one body and differ only in their text.
    auto portAlert = [this, alive](std::uint32_t message) {
        return [this, alive, message](const orvane::platform::foundation::Notification& notification) {
            // A notification without a port name still gives an alert, with an empty title.
            const auto* name = notification.value<std::string>(BramelEventInfoMIDIPortName);
            const std::string title = name != nullptr ? *name : std::string();
            const std::string text(OrvaneLocalizedMessage::getText(message));
            // The notification may come from any thread: the alert is made on the main queue.
            orvane::platform::foundation::RunLoop::main().perform([this, alive, title, text] {
                // The token is tested here, when the block runs, because the controller can go
                // away while the block waits in the queue.
                if (!alive.expired())
                    popMidiPortAlert(title, text);
            });
        };
    };
    m_observers.add(BramelEventMIDIInputPortAdded, portAlert(kMessageConnected));
    m_observers.add(BramelEventMIDIInputPortRemoved, portAlert(kMessageDisconnected));
    m_observers.add(BramelEventAudioOrvaneStart,
                    [this, alive](const orvane::platform::foundation::Notification&) {
                        if (alive.expired() || m_binding == nullptr)
                            return;
                        // Both layers get their instrument again after the audio starts, not just
                        // the one being edited; a layer that does not exist is passed over.
                        for (int t = 0; t < 2; ++t) {
                            if (auto* layer = m_binding->programLayer(t))
                                layer->ReapplyCurrentInstrument();
                        }
                    });
    // The layer button of the program screen: the header's meter and the window's edited layer follow;
    // the layer-enable rule may keep the other layer, which the screen then shows.
    m_observers.add(BramelProgramViewControllerNotificationLayerChanged,
                    [this, alive](const orvane::platform::foundation::Notification& n) {
                        if (alive.expired() || m_binding == nullptr)
                            return;
                        const int* index = n.value<int>(BramelProgramViewControllerCurrentLayerKey);
                        if (index == nullptr)
                            return;
                        // The binding is asked first and then read back. If the screen asks for
                        // layer 1 and the binding stays at 0, followBindingLayer_ sets the screen
                        // back to 0.
                        m_binding->setCurrentLayerIndex(*index);
                        followBindingLayer_();
                    });
    // While a package download reports progress, the packages page is in front.
    m_observers.add(vesk::morv::kBramelStoreItemDownloadUpdated,
                    [this, alive](const orvane::platform::foundation::Notification&) {
                        // Progress is reported repeatedly; without the page test each report would
                        // set up the packages page again.
                        if (alive.expired() || m_pageType == 2)
                            return;
                        showPage(2);
                    });
}

// ---- Binding ----------------------------------------------------------------------------------------------

void BramelMainViewController::viewBound(bool first) {
    if (m_header != nullptr && m_binding != nullptr) {
        const std::string key = m_binding->currentTrackKey();
        // The header is given a key only when it differs, so binding the same track again does not
        // reset it.
        if (m_header->trackKey() != key)
            m_header->setTrackKey(key);
        if (first) {
            m_header->setFirstProgramLayer(m_binding->programLayer(0));
            m_header->setSecondProgramLayer(m_binding->programLayer(1));
        }
    }
    followBindingLayer_();
    if (first && m_firstLaunchApp) {
        // Cleared before the delay starts, so another bind in the meantime cannot schedule the
        // tips twice.
        m_firstLaunchApp = false;
        std::weak_ptr<const void> alive = lifetime();
        // Kept in m_pending so that the destructor can cancel it.
        m_pending.push_back(after(kTipsDelay, [this, alive] {
            if (!alive.expired())
                presentTips();
        }));
    }
}

// The program screen edits the layer the window's binding chose.
void BramelMainViewController::followBindingLayer_() {
    // The cast gives null both for a page not yet made and for the empty page that makePage_ puts
    // in an unfilled slot.
    auto* program = dynamic_cast<BramelProgramViewController*>(m_program.get());
    if (program == nullptr || m_binding == nullptr)
        return;
    const int index = m_binding->currentLayerIndex();
    // Ends the call when the screen already edits that layer, so ordinary binds do not rebuild it.
    if (program->currentLayerIndex() == index)
        return;
    program->setCurrentLayerIndex(index);
    program->rebind();
    program->programChanged();
}

// Does nothing on the packages page. Elsewhere the call is counted even if the page is an empty
// one with no tips to show.
void BramelMainViewController::presentTips() {
    if (m_pageType == 2)
        return;
    ++m_tipsPresented;
    if (m_pageType == 0)
        if (auto* page = dynamic_cast<BramelSetListPage*>(m_setList.get()))
            page->presentSetlistTips();
    if (m_pageType == 1)
        if (auto* program = dynamic_cast<BramelProgramViewController*>(m_program.get()))
            program->presentOrvaneTips();
}

// ---- Pages ------------------------------------------------------------------------------------------------

std::shared_ptr<ViewController> BramelMainViewController::makePage_(const ScreenFactory& factory) {
    // A missing factory and one that returns null are treated alike. Since the result is never
    // null, the setup methods can use the page's view without a test.
    std::shared_ptr<ViewController> page = factory ? factory(m_context) : nullptr;
    // An empty slot: an empty page.
    if (page == nullptr)
        page = std::make_shared<ViewController>();
    addChild(page);
    view()->addSubview(page->view());
    return page;
}

// Keeps an existing program page and only resets its frame and opacity. An animated change to page
// 0 or 1 runs this twice, once before the animation and once after it, so the plug-in views are
// refreshed both times.
void BramelMainViewController::setupInstrumentPage_() {
    if (m_program == nullptr)
        m_program = makePage_(AppScreens().programScreen);
    m_program->view()->setFrame(programViewFrame());
    m_program->view()->setAlpha(1.0);
    if (m_binding != nullptr)
        m_binding->refreshViewPlugins();
}

void BramelMainViewController::setupShopPage_() {
    if (m_shop == nullptr)
        m_shop = makePage_(AppScreens().storePage);
    m_shop->view()->setFrame(programViewFrame());
    // Starts transparent at its final place; transitionToPage_ raises the opacity to 1, which
    // makes the page fade in.
    m_shop->view()->setAlpha(0.0);
}

void BramelMainViewController::setupSetListPage_() {
    if (m_setList == nullptr)
        m_setList = makePage_(AppScreens().setListPage);
    // Always puts the page at the start of its slide, even if it was showing. transitionToPage_
    // has to follow, or the set list stays hidden below the edge.
    m_setList->view()->setFrame(setListViewFrame(false));
    m_setList->view()->setAlpha(0.0);
    // On the first launch the tips come with the first set-list page. They can be shown from here
    // because m_pageType is already 0 when the page is prepared.
    if (m_firstLaunchSetlist) {
        presentTips();
        m_firstLaunchSetlist = false;
    }
}

void BramelMainViewController::detach_(std::shared_ptr<ViewController>& controller) {
    // The member is emptied before the page is taken apart, so code that runs meanwhile finds no
    // page, while the local pointer keeps it alive to the end.
    std::shared_ptr<ViewController> old = std::move(controller);
    controller.reset();
    if (old == nullptr)
        return;
    // The test avoids loading a view merely to remove it.
    if (old->isViewLoaded())
        old->view()->removeFromSuperview();
    old->removeFromParent();
}

void BramelMainViewController::preparePage_(int page) {
    if (page == 2) {
        setupShopPage_();
    } else {
        // Page 0 needs the program page too, because the set list slides over it. Page 2 neither
        // creates nor changes it.
        setupInstrumentPage_();
        if (page == 0)
            setupSetListPage_();
    }
    orderPages_();
}

// Each call lifts a view above those before it, so the order from bottom to top is program, set
// list, packages, header, notice. The list order is therefore the stacking order.
void BramelMainViewController::orderPages_() {
    for (const auto* vc : {&m_program, &m_setList, &m_shop}) {
        if (*vc && (*vc)->isViewLoaded())
            view()->bringSubviewToFront(*(*vc)->view());
    }
    if (m_header && m_header->isViewLoaded())
        view()->bringSubviewToFront(*m_header->view());
    if (m_notice)
        view()->bringSubviewToFront(*m_notice);
}

// Sets only the end state for the given page, including that of pages being left. The same code
// thus jumps when called directly and moves when called inside the animation block: from 0 to 1
// the set list slides down and fades out.
void BramelMainViewController::transitionToPage_(int page) {
    if (m_program && m_program->isViewLoaded()) {
        m_program->view()->setFrame(programViewFrame());
        m_program->view()->setAlpha(1.0);
        m_program->view()->setClipsToBounds(false);
    }
    if (m_shop && m_shop->isViewLoaded()) {
        m_shop->view()->setFrame(programViewFrame());
        m_shop->view()->setAlpha(page == 2 ? 1.0 : 0.0);
        // The program page clips its content as long as another page exists, and stops clipping in
        // a later pass once it is alone.
        if (m_program)
            m_program->view()->setClipsToBounds(true);
    }
    if (m_setList && m_setList->isViewLoaded()) {
        m_setList->view()->setFrame(setListViewFrame(page == 0));
        m_setList->view()->setAlpha(page == 0 ? 1.0 : 0.0);
        if (m_program)
            m_program->view()->setClipsToBounds(true);
    }
}

// Page 1 drops both other pages, page 0 the packages and page 2 the set list. The program page is
// not dropped, so it keeps its state across page changes.
void BramelMainViewController::disposeRedundant_(int page) {
    if (page == 1 || page == 2)
        detach_(m_setList);
    if (page == 0 || page == 1)
        detach_(m_shop);
}

void BramelMainViewController::setupCurrentPage_(bool animated) {
    if (!animated) {
        preparePage_(m_pageType);
        transitionToPage_(m_pageType);
        disposeRedundant_(m_pageType);
        return;
    }
    // Raised before the pages are prepared, because adding views can cause a layout pass that
    // would disturb their start positions.
    m_transitionFlag = true;
    // The animation and its completion use this copy, as m_pageType may change before they finish.
    const int page = m_pageType;
    preparePage_(page);
    std::weak_ptr<const void> alive = lifetime();
    View::animate(
        kPageTransitionSeconds, 0, orvane::platform::ui::TimingFunction::EaseOut,
        [this, alive, page] {
            if (!alive.expired())
                transitionToPage_(page);
        },
        [this, alive, page](bool) {
            if (alive.expired())
                return;
            m_transitionFlag = false;
            disposeRedundant_(page);
            // A second pass without animation, after the removal, stops the program page's
            // clipping when it is alone and settles on the current m_pageType, so a page chosen
            // during the animation wins.
            setupCurrentPage_(false);
        });
}

// The header made this change itself, so unlike showPage this does not report the page back to it.
void BramelMainViewController::headerPageChanged(int pageType) {
    m_pageType = pageType;
    setupCurrentPage_(true);
}

// Page change requested by code: numbers outside 0 to 2 are ignored, the header is told and
// nothing is animated.
void BramelMainViewController::showPage(int page) {
    if (page < 0 || page > 2)
        return;
    m_pageType = page;
    if (m_header)
        m_header->setPageType(page);
    // Before the view is loaded only the number is stored; viewDidLoad builds that page later.
    if (isViewLoaded()) {
        setupCurrentPage_(false);
        view()->setNeedsLayout();
        if (m_header && m_header->isViewLoaded())
            m_header->view()->setNeedsLayout();
    }
}

void BramelMainViewController::headerFlatStateChanged(bool isFlat) {
    // Stops a repeated state from writing the defaults and rebuilding the panel again.
    if (isFlat == m_isFlatMode)
        return;
    m_isFlatMode = isFlat;
    m_defaults.setBool(kFlatModeKey, isFlat);
    m_defaults.synchronize();
    if (m_header)
        m_header->setIsFlat(isFlat);
    // The program page shows the current instrument's panel in the form the toggle says.
    if (auto* program = dynamic_cast<BramelProgramViewController*>(m_program.get()))
        program->setFlatMode(isFlat, true);
}

// ---- Notice -----------------------------------------------------------------------------------------------

std::string BramelMainViewController::offlineOutputNotice(const std::string& reason) {
    std::string text = reason + "; " + kOfflineOutputAdvice;
    // The joined text always holds at least the separator, so index 0 exists even for an empty
    // reason. The cast matters because toupper is undefined for negative char values.
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string BramelMainViewController::lostOutputNotice(const std::string& device) {
    return "The audio output " + device + " was lost; waiting for it to come back";
}

// An empty text removes the bar. Otherwise one label is made at the first notice and reused, so a
// new text replaces the old one.
void BramelMainViewController::setNotice(const std::string& text) {
    if (text.empty()) {
        if (m_notice)
            m_notice->removeFromSuperview();
        m_notice.reset();
        return;
    }
    if (!m_notice) {
        m_notice = std::make_shared<orvane::platform::ui::Label>();
        // The bar lies over the page, so it must not take the touches meant for what is below.
        m_notice->setUserInteractionEnabled(false);
        m_notice->setBackgroundColor(kNoticeBackground);
        m_notice->setTextColor(kNoticeText);
        m_notice->setFont(orvane::platform::ui::Font::system(kNoticeFontSize));
        m_notice->setTextAlignment(orvane::platform::ui::TextAlignment::Center);
        m_notice->setAdjustsFontSizeToFitWidth(true);
        // Long texts shrink to fit, down to 0.6 of the font size: 15 points would go no lower than
        // 9.
        m_notice->setMinimumScaleFactor(0.6);
        m_notice->setTextInsets({0, kNoticeInset, 0, kNoticeInset});
        view()->addSubview(m_notice);
    }
    m_notice->setText(text);
    view()->bringSubviewToFront(*m_notice);
    placeNotice_();
}

void BramelMainViewController::placeNotice_() {
    if (!m_notice || !isViewLoaded())
        return;
    m_notice->setFrame(noticeFrame());
}

// ---- Popovers and alerts ----------------------------------------------------------------------------------

void BramelMainViewController::disposeAllPopovers_() {
    // The pointer is weak, so a popover that has already closed and been released is simply
    // skipped.
    if (auto popover = m_popover.lock())
        popover->dismiss(true);
    m_popover.reset();
}

// Only one popover is open at a time, and the old one closes even if the new screen cannot be
// made. m_popover is set only when presenting succeeds, so it does not name a screen that was
// refused.
void BramelMainViewController::presentPopover_(const ScreenFactory& factory, Button& sender) {
    disposeAllPopovers_();
    if (!factory)
        return;
    std::shared_ptr<ViewController> screen = factory(m_context);
    if (screen == nullptr)
        return;
    screen->setModalPresentationStyle(orvane::platform::ui::PresentationStyle::Popover);
    auto& popover = screen->popoverPresentation();
    popover.permittedArrowDirections = orvane::platform::ui::ArrowDirection::Up;
    popover.sourceView = sender.shared_from_this();
    popover.sourceRect = sender.bounds();
    if (present(screen, true))
        m_popover = screen;
}

void BramelMainViewController::headerSettingsButtonPushed(Button& sender) {
    // The button toggles the settings popover.
    if (auto popover = m_popover.lock(); popover != nullptr && presentedViewController() == popover.get()) {
        disposeAllPopovers_();
        return;
    }
    presentPopover_(AppScreens().settingsPopover, sender);
}

void BramelMainViewController::headerInfoButtonPushed(Button& sender) {
    presentPopover_(AppScreens().infoScreen, sender);
}

void BramelMainViewController::headerFileButtonPushed(Button& sender) {
    presentPopover_(AppScreens().fileMenu, sender);
}

// The player, recording and master-effect buttons act on the program screen; the velocity button on the
// page that shows (the set-list screen's velocity pane comes with that screen).
namespace {
// Gives null for a missing page and for an empty one, so the button handlers below do nothing in
// both cases.
BramelProgramViewController* programScreenOf(const std::shared_ptr<ViewController>& page) {
    return dynamic_cast<BramelProgramViewController*>(page.get());
}
} // namespace

void BramelMainViewController::headerVelocityButtonPushed(Button&) {
    auto* program = programScreenOf(m_program);
    if (m_pageType == 1) {
        if (program != nullptr)
            program->presentVelocityView();
    } else if (m_pageType == 0) {
        // The program page stays beneath the set list with its own velocity view, which is hidden
        // before the set list shows its one.
        if (program != nullptr)
            program->hideVelocityView();
        if (auto* page = dynamic_cast<BramelSetListPage*>(m_setList.get()))
            page->presentVelocityView();
    }
}

void BramelMainViewController::headerPlayerButtonPushed(Button&) {
    if (auto* program = programScreenOf(m_program))
        program->presentPlayerView();
}

void BramelMainViewController::headerRecordingButtonPushed(Button&) {
    if (auto* program = programScreenOf(m_program))
        program->presentRecordingView();
}

void BramelMainViewController::headerMasterFXButtonPushed(Button&) {
    if (auto* program = programScreenOf(m_program))
        program->presentMasterFXView();
}

// Shows a short-lived alert after a delay. If another alert is up by then, this one is dropped
// rather than queued, so several ports added together give one alert.
void BramelMainViewController::popMidiPortAlert(const std::string& title, const std::string& message) {
    // Drops the timers that have finished, so the list does not grow with every alert.
    std::erase_if(m_pending, [](const auto& timer) { return !timer->isValid(); });
    std::weak_ptr<const void> alive = lifetime();
    m_pending.push_back(after(kPortAlertDelay, [this, alive, title, message] {
        if (alive.expired() || chainHoldsAlert(this))
            return;
        ViewController* presenter = topPresenter(this);
        auto alert = AlertController::plain(title, message);
        // The weak pointer lets the closing timer run harmlessly after the user has dismissed the
        // alert and it has been released.
        std::weak_ptr<ViewController> shown = alert;
        if (presenter == nullptr || !presenter->present(alert, true))
            return;
        m_pending.push_back(after(kPortAlertSeconds, [shown] {
            if (auto a = shown.lock())
                a->dismiss(true);
        }));
    }));
}

// Unlike a port alert, an error is not dropped and does not close by itself: the call schedules
// itself again with the same delay until the alert is shown or the controller is gone.
void BramelMainViewController::presentErrorAlert(const std::string& title, const std::string& message) {
    std::erase_if(m_pending, [](const auto& timer) { return !timer->isValid(); });
    std::weak_ptr<const void> alive = lifetime();
    m_pending.push_back(after(kPortAlertDelay, [this, alive, title, message] {
        if (alive.expired())
            return;
        ViewController* presenter = topPresenter(this);
        // The order of the tests matters: no alert is built while another is up, and the presenter
        // is used only after the null test.
        if (chainHoldsAlert(this) || presenter == nullptr ||
            !presenter->present(AlertController::plain(title, message), true))
            presentErrorAlert(title, message); // tried again once the other alert is gone
    }));
}

} // namespace vesk::bramel
