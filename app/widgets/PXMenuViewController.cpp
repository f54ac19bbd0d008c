/*
 * A single flag lets one push through at a time, and the fixed size is handed to the navigation
 * controller again on each appearance and layout.
 */
#include "app/widgets/PXMenuViewController.h"

#include "app/widgets/CustomPresentationController.h"
#include "controls/BramelTouchPanel.h"

using namespace orvane::platform::ui;

PXMenuViewController::PXMenuViewController() {
    setPreferredContentSize(kContentSize);
}

void PXMenuViewController::loadView() {
    setView(std::make_shared<BramelPopoverRootView>());
    orvane::app::widgets::runWillLayoutWithView(*this);
}

bool PXMenuViewController::transitToViewController(std::shared_ptr<ViewController> next, bool animated) {
    if (m_transitioning)
        return false;
    NavigationController* nav = navigationController();
    if (nav == nullptr || !next)
        return false;
    // Set after the checks, so a refused call leaves the flag clear, and before the push, so a
    // call made during it is refused.
    m_transitioning = true;
    // A dialog pushed from here reports to the navigation controller as this one does.
    nav->setDelegate(std::static_pointer_cast<PXMenuViewController>(shared_from_this()));
    nav->push(std::move(next), animated);
    return true;
}

void PXMenuViewController::viewWillAppear(bool) {
    // A dialog further on becomes the delegate when it pushes, so didShow may not reach this one
    // on the way back.
    m_transitioning = false;
    if (NavigationController* nav = navigationController())
        nav->setPreferredContentSize(kContentSize);
}

void PXMenuViewController::viewWillLayoutSubviews() {
    if (NavigationController* nav = navigationController())
        nav->setPreferredContentSize(kContentSize);
}
