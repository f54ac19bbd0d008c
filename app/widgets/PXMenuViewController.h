// The base of the small navigation-style popover dialogs (set-list file menu, new, open, save-as,
// rename): a fixed popover size kept across pushes, a close handler handed from dialog to dialog, and
// a push to the next dialog that a second tap during the transition cannot repeat. Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

class PXMenuViewController : public orvane::platform::ui::ViewController,
                             public orvane::platform::ui::NavigationControllerDelegate {
public:
    static constexpr orvane::platform::ui::Size kContentSize{380, 350};

    PXMenuViewController();

    bool transitioning() const { return m_transitioning; }
    // Pushes `next` onto this dialog's navigation controller unless a push is under way; false when
    // nothing was pushed.
    bool transitToViewController(std::shared_ptr<orvane::platform::ui::ViewController> next, bool animated);
    const std::function<void()>& closeHandler() const { return m_closeHandler; }
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void didShow(orvane::platform::ui::NavigationController&, orvane::platform::ui::ViewController&,
                 bool) override {
        m_transitioning = false;
    }

private:
    bool m_transitioning = false;
    std::function<void()> m_closeHandler;
};
