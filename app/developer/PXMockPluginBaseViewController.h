// The developer plug-in screen of one instance: the plug-in page with the macro page over it (each in
// its own navigation stack; the macro page slides up and down), and a toolbar opening the keyboard, the
// program list and the program write list as popovers. It holds the instance, never owns it. Main
// thread only.
#pragma once

#include "app/developer/DeveloperHostContext.h"
#include "app/developer/DeveloperScreenKit.h"
#include "app/hosting/EditInterface.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace vesk::morv {

class PXMockPluginViewController;

class PXMockPluginBaseViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr orvane::platform::ui::Size kRootSize{1024, 768};
    static constexpr const char* kKeyboardTitle = "\u25A0 Keyboard";
    static constexpr const char* kLoadTitle = "\u25A0 Load";
    static constexpr const char* kSaveTitle = "\u25A0 Save";
    static constexpr const char* kHideMacroTitle = "\u25BC Hide Macro";
    static constexpr const char* kShowMacroTitle = "\u25B2 Show Macro";
    static constexpr double kSlideSeconds = 0.35;
    static constexpr double kSlideDamping = 0.75;

    PXMockPluginBaseViewController(AppPluginComponent* plugin, DeveloperHostContext context);
    ~PXMockPluginBaseViewController() override;

    AppPluginComponent* plugin() const { return plugin_; }
    bool macroVisible() const { return macroVisible_; }
    const std::shared_ptr<orvane::platform::ui::NavigationController>& pluginViewController() const {
        return pluginNav_;
    }
    const std::shared_ptr<orvane::platform::ui::NavigationController>& macroNavigationController() const {
        return macroNav_;
    }
    PXMockPluginViewController& pluginPage() const { return *pluginPage_; }
    developer::DeveloperToolbar& toolbar() const { return *toolbar_; }
    const std::shared_ptr<orvane::platform::ui::Button>& macroButton() const { return macroButton_; }
    std::shared_ptr<orvane::platform::ui::ViewController> mpcPadController() const {
        return keyboard_.lock();
    }
    std::shared_ptr<orvane::platform::ui::ViewController> programViewController() const {
        return programList_.lock();
    }
    std::shared_ptr<orvane::platform::ui::ViewController> programWriteViewController() const {
        return programWrite_.lock();
    }

    void playButtonPushed();
    void macroButtonPushed();
    void editButtonPushed();
    void writeButtonPressed();
    void setMacroButtonLabel();
    void setMacroViewFrameAnimated(bool animated);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    // Closes the program list or the program write popover, whichever shows; false when neither does.
    bool dismissProgramPopovers_();
    orvane::platform::ui::Rect contentBounds_() const;

    AppPluginComponent* plugin_;
    DeveloperHostContext context_;
    bool macroVisible_ = true;
    std::shared_ptr<PXMockPluginViewController> pluginPage_;
    std::shared_ptr<orvane::platform::ui::ViewController> macroPage_;
    std::shared_ptr<orvane::platform::ui::NavigationController> pluginNav_;
    std::shared_ptr<orvane::platform::ui::NavigationController> macroNav_;
    std::shared_ptr<developer::DeveloperToolbar> toolbar_;
    std::shared_ptr<orvane::platform::ui::View> content_;
    std::shared_ptr<orvane::platform::ui::Button> keyboardButton_, macroButton_, loadButton_, saveButton_;
    std::weak_ptr<orvane::platform::ui::ViewController> keyboard_, programList_, programWrite_;
    std::unique_ptr<orvane::platform::ui::NotificationObservers> observers_;
    std::function<void(const orvane::platform::foundation::Notification&)> macroUpdated_,
        pluginParameterUpdated_;
};

// The edit screen an instance's edit interface hands out: the developer plug-in screen.
class DeveloperEditScreen final : public EditViewController {
public:
    explicit DeveloperEditScreen(std::shared_ptr<PXMockPluginBaseViewController> screen)
        : screen_(std::move(screen)) {}
    const std::shared_ptr<PXMockPluginBaseViewController>& screen() const { return screen_; }

private:
    std::shared_ptr<PXMockPluginBaseViewController> screen_;
};

} // namespace vesk::morv
