// Popovers that hold a navigation stack take the size of the page on top: the page's own size plus the
// bar. A popover on screen is resized where it stands, kept inside its window. Main thread only.
#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

namespace vesk::morv {

// The size of a navigation popover whose top page wants `page` below the bar.
orvane::platform::ui::Size popoverSizeFor(orvane::platform::ui::Size page,
                                          const orvane::platform::ui::NavigationController& nav);

// Sets the page's preferred size and fits its navigation controller (and its popover, when one shows).
void applyPreferredSize(orvane::platform::ui::ViewController& page, orvane::platform::ui::Size size);

// Presents `vc` from the outermost container of `from` (a page inside a navigation popover shows its
// alerts above the popover).
void presentFromTop(orvane::platform::ui::ViewController& from,
                    std::shared_ptr<orvane::platform::ui::ViewController> vc);

} // namespace vesk::morv
