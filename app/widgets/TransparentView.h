// A view that takes touches only on its subviews: a touch on its empty area reaches the views behind
// it (the mini keyboard's root view lies over the whole panel body).
#pragma once

#include "platform/ui/View.h"

namespace orvane::app::widgets {

class TransparentView : public platform::ui::PassthroughView {
public:
    using PassthroughView::PassthroughView;
};

} // namespace orvane::app::widgets
