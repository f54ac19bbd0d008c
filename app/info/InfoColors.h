// The colours of the information screen, the help viewer and the diagnostics overlay (the app's dark
// look: the system colours as the app shows them).
#pragma once

#include "platform/ui/Color.h"

namespace vesk::bramel::info {

using orvane::platform::ui::Color;

inline const Color kSystemBackground = Color::rgb255(28, 28, 30);
inline const Color kSecondarySystemBackground = Color::rgb255(44, 44, 46);
inline const Color kLabel = Color::white(1.0);
inline const Color kSecondaryLabel = Color::rgb255(235, 235, 245, 0.6);
inline const Color kTint = Color::rgb255(0, 122, 255);
inline constexpr double kHeaderBackgroundAlpha = 0.9;
// The text of the link, manual and tips rows.
inline const Color kLinkText{0.094, 0.525, 0.992, 1.0};
inline const Color kDetailText = Color::white(0.5);

} // namespace vesk::bramel::info
