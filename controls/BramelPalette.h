// The colours and fonts every screen of both deliverables takes.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace BramelColor {
orvane::platform::ui::Color touchViewColor();
orvane::platform::ui::Color touchViewHiliteColor();
orvane::platform::ui::Color backgroundColor();
orvane::platform::ui::Color backgroundColorWithAlpha(double alpha);
// The background made opaque, for sheets and panels that stand over a page with texts of their own
// (what lies beneath never shows through their text).
orvane::platform::ui::Color sheetBackgroundColor();
orvane::platform::ui::Color darkerBackgroundColorWithAlpha(double alpha);
orvane::platform::ui::Color buttonColor();
orvane::platform::ui::Color touchLabelColor();
// Its blue is 476/255, above 1: kept as an extended-range component.
orvane::platform::ui::Color touchLabelHiliteColor();
orvane::platform::ui::Color buttonTintColor();
orvane::platform::ui::Color normalLabelColor();
orvane::platform::ui::Color dimmedLabelColor();
orvane::platform::ui::Color splitPart1KeyColor();
orvane::platform::ui::Color splitPart2KeyColor();
} // namespace BramelColor

namespace BramelFont {
orvane::platform::ui::Font defaultLightFontOfSize(double size);
orvane::platform::ui::Font defaultFontOfSize(double size);
orvane::platform::ui::Font defaultMediumFontOfSize(double size);
} // namespace BramelFont
