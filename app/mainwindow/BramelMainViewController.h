// The app's root view controller: the header bar on top and one of three pages below it (0 the set
// list, 1 the instrument page, 2 the package store), each from the screen slots other parts of the app
// fill (an empty slot leaves its page empty). It follows the engine binding (header track key and
// program layers, the first-launch tips), raises the MIDI port alerts, opens the header's popovers and
// keeps the 2D/3D mode across launches. A notice along its bottom edge says what keeps the program from
// working as set up (an audio server that does not answer) for as long as that holds. Main thread only.
#pragma once

#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelHeaderViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace orvane::platform::foundation {
class UserDefaults;
}

namespace vesk::bramel {

class BramelMainWindowBinding;

class BramelMainViewController final : public orvane::platform::ui::ViewController,
                                       public BramelHeaderViewControllerDelegate {
public:
    using Rect = orvane::platform::ui::Rect;

    static constexpr double kPageTransitionSeconds = 0.2;
    static constexpr double kTipsDelay = 0.5;
    static constexpr double kPortAlertDelay = 1.0;
    static constexpr double kPortAlertSeconds = 2.0;
    static constexpr const char* kFlatModeKey = "Orvane:ProgramViewFlatMode";
    static constexpr const char* kFirstLaunchKey = "first_launch_app";
    static constexpr double kNoticeHeight = 22.0, kNoticeFontSize = 13.0;
    // What a run whose audio server does not answer does instead, after the reason.
    static constexpr const char* kOfflineOutputAdvice =
        "playing on the offline device without sound (quit and start orvane again once the server answers)";
    // The notice of such a run: "<Reason>; <advice>".
    static std::string offlineOutputNotice(const std::string& reason);
    // The notice of a run whose output `device` stopped under it, shown until the output is back.
    static std::string lostOutputNotice(const std::string& device);

    // `binding` (may be null: no engine) and `defaults` outlive the controller.
    BramelMainViewController(BramelAppContext context, BramelMainWindowBinding* binding,
                             orvane::platform::foundation::UserDefaults& defaults);
    ~BramelMainViewController() override;

    int pageType() const { return m_pageType; }
    bool isFlatMode() const { return m_isFlatMode; }
    bool isTransitioning() const { return m_transitionFlag; }
    const BramelAppContext& context() const { return m_context; }
    const std::shared_ptr<BramelHeaderViewController>& header() const { return m_header; }
    const std::shared_ptr<orvane::platform::ui::ViewController>& programViewController() const {
        return m_program;
    }
    const std::shared_ptr<orvane::platform::ui::ViewController>& setListViewController() const {
        return m_setList;
    }
    const std::shared_ptr<orvane::platform::ui::ViewController>& shopViewController() const { return m_shop; }
    // How often the tips were asked for (the pages show them once they provide tips).
    int tipsPresented() const { return m_tipsPresented; }

    Rect headerFrame() const;
    Rect programViewFrame() const;
    Rect setListViewFrame(bool visible) const;
    Rect noticeFrame() const;

    // The binding finished a view binding (the first complete one when `first`).
    void viewBound(bool first);
    // A MIDI port came or went: an alert a second later, up for two seconds; dropped while another
    // alert is up.
    void popMidiPortAlert(const std::string& title, const std::string& message);
    // An alert with an OK button over whatever is shown, a second later; it waits while another alert
    // is up, and stays until the user closes it.
    void presentErrorAlert(const std::string& title, const std::string& message);
    void presentTips();
    // Shows `text` in the notice over every page until it is changed; empty removes the notice. The
    // notice takes no touches: what lies beneath it works as ever.
    void setNotice(const std::string& text);
    // The notice's label; null while there is none.
    const std::shared_ptr<orvane::platform::ui::Label>& notice() const { return m_notice; }
    // Switches to a page at once (a download forces the store this way); the header follows.
    void showPage(int page);
    // Shows the instrument page (what the voicing editor asks for when it enters Program or Variation mode).
    void requestInstrumentView() { showPage(1); }

    // BramelHeaderViewControllerDelegate
    void headerPageChanged(int pageType) override;
    void headerSettingsButtonPushed(orvane::platform::ui::Button& sender) override;
    void headerInfoButtonPushed(orvane::platform::ui::Button& sender) override;
    void headerVelocityButtonPushed(orvane::platform::ui::Button&) override;
    void headerPlayerButtonPushed(orvane::platform::ui::Button&) override;
    void headerRecordingButtonPushed(orvane::platform::ui::Button&) override;
    void headerMasterFXButtonPushed(orvane::platform::ui::Button&) override;
    void headerFileButtonPushed(orvane::platform::ui::Button& sender) override;
    void headerFlatStateChanged(bool isFlat) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void setupCurrentPage_(bool animated);
    void preparePage_(int page);
    void orderPages_();
    void transitionToPage_(int page);
    void disposeRedundant_(int page);
    void setupInstrumentPage_();
    void setupShopPage_();
    void setupSetListPage_();
    void detach_(std::shared_ptr<orvane::platform::ui::ViewController>& controller);
    std::shared_ptr<orvane::platform::ui::ViewController> makePage_(const ScreenFactory& factory);
    void presentPopover_(const ScreenFactory& factory, orvane::platform::ui::Button& sender);
    void disposeAllPopovers_();
    void addObservers_();
    void followBindingLayer_();
    void placeNotice_();

    BramelAppContext m_context;
    BramelMainWindowBinding* m_binding;
    orvane::platform::foundation::UserDefaults& m_defaults;
    int m_pageType = 1;
    bool m_transitionFlag = false;
    bool m_isFlatMode = false;
    bool m_firstLaunchApp = false;
    bool m_firstLaunchSetlist = false;
    int m_tipsPresented = 0;
    std::shared_ptr<BramelHeaderViewController> m_header;
    std::shared_ptr<orvane::platform::ui::ViewController> m_program, m_setList, m_shop;
    std::weak_ptr<orvane::platform::ui::ViewController> m_popover;
    std::shared_ptr<orvane::platform::ui::Label> m_notice;
    std::shared_ptr<orvane::platform::ui::Timer> m_hourly;
    std::vector<std::shared_ptr<orvane::platform::ui::Timer>> m_pending;
    orvane::platform::ui::NotificationObservers m_observers;
};

} // namespace vesk::bramel
