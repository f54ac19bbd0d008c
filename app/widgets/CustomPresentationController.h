// Presents the app's alert cards: centred in the window at no more than 330 x 355 points over a
// black overlay at half opacity; a tap on the overlay dismisses the card without its handler (callers
// take that as a cancel). Also a hook that runs a presented controller's will-layout step.
#pragma once

#include "platform/ui/ViewController.h"

class CustomPresentationController : public orvane::platform::ui::PresentationController {
public:
    static constexpr double kMaxWidth = 330.0;
    static constexpr double kMaxHeight = 355.0;
    static constexpr double kOverlayAlpha = 0.5;

    orvane::platform::ui::Rect frameOfPresentedView(const orvane::platform::ui::Rect& container,
                                                    orvane::platform::ui::Size preferredSize) const override;
    orvane::platform::ui::Color dimmingColor() const override { return {0, 0, 0, kOverlayAlpha}; }
    bool dismissesOnOutsideTouch() const override { return true; }
};

namespace orvane::app::widgets {

// Makes every layout pass of `controller`'s view run its viewWillLayoutSubviews first (the window does
// this only for its root controller).
void runWillLayoutWithView(platform::ui::ViewController& controller);

} // namespace orvane::app::widgets
