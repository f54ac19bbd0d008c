/*
 * Builds the settings pages' labels, buttons, steppers, value fields and toggles in one shared
 * look: the default font, tint-coloured text and outlines, and background-coloured text wherever a
 * control is filled. Each function returns a new control with its frame set; adding it to a view
 * and wiring its actions is left to the caller. Button and toggle pictures are drawn once for the
 * size of the frame given, so a control resized later needs new pictures. A toggle starts without
 * text, and showToggle must then be called with the same `filledWhenOff` that made it.
 */
#include "app/settings/SettingsControls.h"

#include "app/widgets/BramelSlideValueStepper.h"
#include "app/widgets/PXToggleButton.h"
#include "controls/BramelPalette.h"
#include "controls/BramelSlideValueButton.h"
#include "controls/KnobValueFormatter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/Label.h"

namespace vesk::bramel::settingsui {

using namespace orvane::platform::ui;

namespace {
constexpr int kIncrementRate = 10;
} // namespace

// The settings' key colour: the system's blue, which reads well on the dark background.
Color tintColor() {
    return Color::rgb255(10, 132, 255);
}
Color backgroundColor() {
    return BramelColor::sheetBackgroundColor();
}

// The controls' pictures: a rectangle of the whole size in the tint colour, stroked only (outline) or
// filled and stroked; nothing for an empty size.
Image createButtonImage(Size size, bool isOn) {
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(size.width > 0) || !(size.height > 0))
        return {};
    return renderImage(size, Device::scale(), [&](GraphicsContext& context) {
        const Rect bounds(0, 0, size.width, size.height);
        if (isOn)
            context.fillRect(bounds, tintColor());
        // The line is 1 point wide and centred on its path, so the half-point inset keeps all of
        // it inside the picture. At a width of 72 the path runs from 0.5 to 71.5 and the ink
        // covers 0 to 72.
        context.strokeRect(bounds.insetBy(0.5, 0.5), tintColor(), 1.0);
    });
}

std::shared_ptr<Label> rowLabel(const std::string& text, const Rect& frame) {
    auto label = std::make_shared<Label>();
    label->setFrame(frame);
    label->setText(text);
    label->setFont(BramelFont::defaultFontOfSize(kFontSize));
    label->setTextColor(BramelColor::normalLabelColor());
    label->setTextAlignment(TextAlignment::Left);
    label->setAdjustsFontSizeToFitWidth(true);
    return label;
}

std::shared_ptr<Button> pushButton(const std::string& title, const Rect& frame) {
    auto button = std::make_shared<Button>();
    button->setFrame(frame);
    button->setTitle(title);
    // The title keeps 5 points clear of either side, its font shrinking to fit.
    double size = kFontSize;
    // Tries 13, 12.5, 12 and so on down to 8, at most ten steps. A frame 80 wide leaves 70 for the
    // title. At 8 the shrinking stops even if the title is still wider.
    while (size > 8 && BramelFont::defaultFontOfSize(size).measure(title).width > frame.width() - 10)
        size -= 0.5;
    button->setTitleFont(BramelFont::defaultFontOfSize(size));
    button->setTitleColor(tintColor());
    // Text and picture change together on a press: the fill takes the tint colour, so a title left
    // in that colour would vanish into it.
    button->setTitleColor(backgroundColor(), ControlState::Highlighted);
    button->setBackgroundImage(createButtonImage(frame.size, false));
    button->setBackgroundImage(createButtonImage(frame.size, true), ControlState::Highlighted);
    button->setEnabled(true);
    return button;
}

std::shared_ptr<Label> valueLabel(const Rect& frame) {
    auto label = std::make_shared<Label>();
    label->setFrame(frame);
    label->setFont(BramelFont::defaultFontOfSize(kFontSize));
    label->setTextAlignment(TextAlignment::Center);
    // The label lies over a stepper, so it is see-through and, below, takes no touches; otherwise
    // it would hide the stepper and catch its drags and taps.
    label->setBackgroundColor(Color::clear());
    label->setTextColor(tintColor());
    label->setAdjustsFontSizeToFitWidth(true);
    label->setUserInteractionEnabled(false);
    return label;
}

std::shared_ptr<BramelSlideValueStepper> stepper(const Rect& frame, int minimum, int maximum, int value) {
    auto s = std::make_shared<BramelSlideValueStepper>(frame);
    s->setKeyColor(tintColor());
    s->layer().setBorderWidth(1);
    s->layer().setBorderColor(tintColor());
    // The limits go in before the value, so the value is never set against the stepper's default
    // range.
    s->setMinValue(minimum);
    s->setMaxValue(maximum);
    s->setValue(value);
    return s;
}

std::shared_ptr<BramelSlideValueButton> valueField(const Rect& frame, int minimum, int resolution,
                                                   std::shared_ptr<const KnobValueFormatter> formatter,
                                                   int value) {
    auto field = std::make_shared<BramelSlideValueButton>(frame);
    field->layer().setBorderWidth(1);
    field->layer().setBorderColor(tintColor());
    field->valueLabel().setFont(BramelFont::defaultFontOfSize(kFontSize));
    field->valueLabel().setTextColor(tintColor());
    field->setKeyColor(tintColor());
    field->setMinValue(minimum);
    field->setResolution(resolution);
    // The minimum, resolution and formatter are all in place before the value is set, so the first
    // value already meets the field's final setup.
    field->setFormatter(std::move(formatter));
    field->setIncButtonRate(kIncrementRate);
    field->setValue(value);
    return field;
}

// A toggle of two pictures; its label's colours follow its state (see showToggle).
std::shared_ptr<PXToggleButton> toggle(const Rect& frame, bool filledWhenOff) {
    // The first picture is for off and the second for on, always one filled and one outlined.
    auto t = std::make_shared<PXToggleButton>(createButtonImage(frame.size, filledWhenOff),
                                              createButtonImage(frame.size, !filledWhenOff));
    t->setFrame(frame);
    t->label().setFont(BramelFont::defaultFontOfSize(kFontSize));
    t->label().setText("");
    return t;
}

// Sets a toggle's state and text; `filledWhenOff` tells which picture carries the text in the
// background colour.
void showToggle(PXToggleButton& t, bool on, const std::string& text, bool filledWhenOff) {
    t.setOn(on);
    t.label().setText(text);
    // The filled picture shows when exactly one of the two flags is true. On with `filledWhenOff`
    // false gives the filled picture and background-coloured text; on with it true gives the
    // outline and tint-coloured text.
    const bool onFilled = on != filledWhenOff;
    t.label().setTextColor(onFilled ? backgroundColor() : tintColor());
}

} // namespace vesk::bramel::settingsui
