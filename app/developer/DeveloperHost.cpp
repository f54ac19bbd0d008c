/*
 * Connects the developer screens to the app in two ways: a creator registered with the edit
 * interface builds a plug-in screen for each component it is given, and a window shows the
 * studio's navigation stack. The stack's delegate passes the title of each shown screen to a
 * replaceable callback.
 */
#include "app/developer/DeveloperHost.h"

#include "app/developer/PXMockPluginBaseViewController.h"
#include "app/developer/PXMockStudioViewController.h"
#include "app/hosting/EditInterface.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"

namespace vesk::morv {

using namespace orvane::platform::ui;

void installDeveloperEditScreens(const DeveloperHostContext& context) {
    // The creator holds its own copy of the context, so the caller's may go away; the engine,
    // factory and other raw pointers inside it must still outlive the creator.
    MockEditInterface::setScreenCreator(
        [context](AppPluginComponent* component) -> std::unique_ptr<EditViewController> {
            if (component == nullptr)
                return nullptr;
            return std::make_unique<DeveloperEditScreen>(
                std::make_shared<PXMockPluginBaseViewController>(component, context));
        });
}

std::shared_ptr<NavigationController> makeDeveloperStudio(const DeveloperHostContext& context) {
    return std::make_shared<NavigationController>(std::make_shared<PXMockStudioViewController>(context));
}

class DeveloperHostWindow::Shown : public NavigationControllerDelegate {
public:
    void didShow(NavigationController&, ViewController& shown, bool) override {
        // Empty until setScreenShown is called, so a screen shown during construction goes
        // unreported.
        if (callback)
            callback(shown.title());
    }
    std::function<void(const std::string&)> callback;
};

DeveloperHostWindow::DeveloperHostWindow(const DeveloperHostContext& context)
    : shown_(std::make_shared<Shown>()) {
    const Size size = PXMockPluginBaseViewController::kRootSize;
    window_ = std::make_shared<Window>(Rect(0, 0, size.width, size.height));
    nav_ = makeDeveloperStudio(context);
    nav_->setDelegate(shown_);
    window_->setRootViewController(nav_);
    window_->layoutIfNeeded();
    host_ = std::make_unique<WindowHost>(window_, 1.0);
    host_->setKeepsLayoutSize(true);
    host_->setTitle(kTitle);
}

// The host is hidden and destroyed while the window still exists, and only then is the root
// controller detached.
DeveloperHostWindow::~DeveloperHostWindow() {
    if (host_)
        host_->hide();
    host_.reset();
    if (window_)
        window_->setRootViewController(nullptr);
}

void DeveloperHostWindow::show() {
    host_->show();
}

void DeveloperHostWindow::setScreenShown(std::function<void(const std::string&)> shown) {
    shown_->callback = std::move(shown);
}

} // namespace vesk::morv
