// The look the document screens share (picker, name dialog, loader, set-list file menu and title
// popover): the system's dark background, label and separator colours, the tint of system buttons.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace vesk::morv::style {

inline orvane::platform::ui::Color systemBackground() {
    return orvane::platform::ui::Color::rgb255(28, 28, 30);
}
inline orvane::platform::ui::Color label() {
    return orvane::platform::ui::Color::white(1.0);
}
inline orvane::platform::ui::Color secondaryLabel() {
    return orvane::platform::ui::Color::rgb255(235, 235, 245, 0.6);
}
// The separator colour; the menus draw it at alpha 0.5.
inline orvane::platform::ui::Color separator(double alpha = 1.0) {
    return orvane::platform::ui::Color::rgb255(84, 84, 88, 0.6 * alpha);
}
// Text inside the light rounded text fields.
inline orvane::platform::ui::Color fieldText() {
    return orvane::platform::ui::Color::white(0.1);
}
inline orvane::platform::ui::Color tint() {
    return orvane::platform::ui::Color::rgb255(10, 132, 255);
}
inline orvane::platform::ui::Font buttonFont() {
    return orvane::platform::ui::Font::system(16);
}

} // namespace vesk::morv::style
