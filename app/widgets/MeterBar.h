// The bar of the header's meters: framed again only when its frame differs from the one it has.
#pragma once

#include "platform/ui/Layer.h"

#include <cstdint>

namespace orvane::app::widgets {

inline void placeMeterBar(orvane::platform::ui::Layer* bar, const orvane::platform::ui::Rect& frame,
                          std::uint64_t& changes) {
    if (bar == nullptr || bar->frame() == frame) return;
    bar->setFrame(frame);  // layers change without implicit animation: the bar jumps
    ++changes;
}

}  // namespace orvane::app::widgets
