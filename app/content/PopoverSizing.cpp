/*
 * A page's size travels to its navigation controller with the bar height added, then to the frame
 * of the popover when one is on screen. Each stage returns early when there is nothing further to
 * update.
 */
#include "app/content/PopoverSizing.h"

#include <algorithm>

namespace vesk::morv {

using namespace orvane::platform::ui;

Size popoverSizeFor(Size page, const NavigationController& nav) {
    return {page.width, page.height + (nav.isNavigationBarHidden() ? 0.0 : NavigationController::kBarHeight)};
}

void applyPreferredSize(ViewController& page, Size size) {
    page.setPreferredContentSize(size);
    NavigationController* nav = page.navigationController();
    if (nav == nullptr)
        return;
    const Size wanted = popoverSizeFor(size, *nav);
    // An unchanged size ends here, so repeating a call does not refit the popover's frame.
    if (nav->preferredContentSize() == wanted)
        return;
    nav->setPreferredContentSize(wanted);
    if (nav->presentingViewController() == nullptr ||
        nav->modalPresentationStyle() != PresentationStyle::Popover)
        return;
    View* container = nav->view()->superview();
    if (container == nullptr)
        return;
    PopoverPresentation& pop = nav->popoverPresentation();
    const Rect area = container->bounds();
    const double width = std::max(1.0, std::min(wanted.width, area.width() - 20));
    // The top edge stays put: with a container 768 high and a top at 100, the height is at most
    // 658.
    const double height =
        std::max(1.0, std::min(wanted.height, area.height() - pop.frameInWindow.minY() - 10));
    // Slides left only as far as needed: in a 1024-wide container, a 400-wide popover at 700 moves
    // to 614. The inner max keeps the upper bound at 10 or more, as std::clamp requires.
    const double x = std::clamp(pop.frameInWindow.minX(), 10.0, std::max(10.0, area.maxX() - 10 - width));
    pop.frameInWindow = {x, pop.frameInWindow.minY(), width, height};
    nav->view()->setFrame(pop.frameInWindow);
}

void presentFromTop(ViewController& from, std::shared_ptr<ViewController> vc) {
    ViewController* top = &from;
    while (top->parent() != nullptr)
        top = top->parent();
    top->present(std::move(vc), true);
}

} // namespace vesk::morv
