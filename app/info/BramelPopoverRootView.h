// The root view of a popover: it lays its content out again whenever the safe area changes.
#pragma once

#include "platform/ui/View.h"

namespace vesk::bramel {

class BramelPopoverRootView : public orvane::platform::ui::View {
public:
    using View::View;
    void safeAreaInsetsDidChange() override { setNeedsLayout(); }
};

} // namespace vesk::bramel
