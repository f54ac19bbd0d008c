// The pieces the settings pages are made of: row labels, push buttons, steppers with a value label over
// them, value fields and two-picture toggles, in the tint and background colours of the settings.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>

class BramelSlideValueButton;
class BramelSlideValueStepper;
class KnobValueFormatter;
class PXToggleButton;

namespace orvane::platform::ui {
class Button;
class Label;
} // namespace orvane::platform::ui

namespace vesk::bramel::settingsui {

using orvane::platform::ui::Color;
using orvane::platform::ui::Image;
using orvane::platform::ui::Label;
using orvane::platform::ui::Rect;
using orvane::platform::ui::Size;

inline constexpr double kFontSize = 13;

Color tintColor();
Color backgroundColor();
// A rectangle of the whole size in the tint colour, stroked only (outline) or filled and stroked;
// nothing for an empty size.
Image createButtonImage(Size size, bool isOn);
std::shared_ptr<Label> rowLabel(const std::string& text, const Rect& frame);
std::shared_ptr<orvane::platform::ui::Button> pushButton(const std::string& title, const Rect& frame);
// A centred label over a stepper's frame.
std::shared_ptr<Label> valueLabel(const Rect& frame);
std::shared_ptr<BramelSlideValueStepper> stepper(const Rect& frame, int minimum, int maximum, int value);
std::shared_ptr<BramelSlideValueButton> valueField(const Rect& frame, int minimum, int resolution,
                                                   std::shared_ptr<const KnobValueFormatter> formatter,
                                                   int value);
// A toggle of the filled and the outline picture (the filled one while off when `filledWhenOff`).
std::shared_ptr<PXToggleButton> toggle(const Rect& frame, bool filledWhenOff);
// Sets a toggle's state and text, the text in the colour that stands out on the picture shown.
void showToggle(PXToggleButton& t, bool on, const std::string& text, bool filledWhenOff);

} // namespace vesk::bramel::settingsui
