/*
 * Computes a centred card frame capped at the maximum size, and installs a layout hook that runs a
 * controller's will-layout step.
 */
#include "app/widgets/CustomPresentationController.h"

#include <algorithm>

using namespace orvane::platform::ui;

Rect CustomPresentationController::frameOfPresentedView(const Rect& container, Size) const {
    const double w = std::min(container.width(), kMaxWidth), h = std::min(container.height(), kMaxHeight);
    return {container.midX() - w / 2, container.midY() - h / 2, w, h};
}

namespace orvane::app::widgets {

void runWillLayoutWithView(ViewController& controller) {
    // The view holding the hook can outlive its controller, so the hook checks this token before
    // using the raw pointer.
    std::weak_ptr<const void> life = controller.lifetime();
    ViewController* vc = &controller;
    controller.view()->setLayoutHooks(
        [vc, life] {
            if (!life.expired())
                vc->viewWillLayoutSubviews();
        },
        {});
}

} // namespace orvane::app::widgets
