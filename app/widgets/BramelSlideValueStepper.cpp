/*
 * Combines two sliders, one per half, with an arrow button on top of each, into one integer value.
 * Drags on the uncovered middle reach the sliders and arrive in valueChanged_, while arrow taps
 * arrive in touchUpInc_ or touchUpDec_. These three go through setValue, which brings both sliders
 * and both arrows into line, and then send value-changed. setValue itself sends no action, so a
 * caller that sets the value from code gets no callback from this control.
 */
#include "app/widgets/BramelSlideValueStepper.h"

#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

namespace {

const Color kSystemBlue = Color::rgb255(0, 122, 255);
constexpr double kArrowInsetWidth = 14.0; // the arrow picture is the button less these
constexpr double kArrowInsetHeight = 22.0;
constexpr double kSlantedSideWidth = 0.5;
constexpr double kBackSideWidth = 1.0;

// An arrow pointing right (or left when `mirrored`), filled when highlighted.
Image arrowImage(Size size, bool highlighted, const Color& color, bool mirrored) {
    // A frame too small for the insets ends here: with the default empty frame the height comes to
    // 0 - 22 = -22, and the button gets an empty image.
    if (size.width <= 0 || size.height <= 0)
        return {};
    return renderImage(size, Device::scale(), [=](GraphicsContext& g) {
        const double w = size.width, h = size.height;
        // Mirroring only swaps the x of the back edge and the tip. At 66 by 22 the right-pointing
        // tip is at (66, 11) and the back edge at x 0.
        const double back = mirrored ? w : 0, tip = mirrored ? 0 : w;
        const Point top{back, 0}, apex{tip, h / 2}, bottom{back, h};
        if (highlighted) {
            g.fillPath(Path().addPolygon({apex, top, bottom}), color);
            return;
        }
        // The slanted sides are an open path, so that the back edge can be drawn separately with
        // its own, heavier width.
        g.strokePath(Path().moveTo(top).lineTo(apex).lineTo(bottom), color, kSlantedSideWidth);
        g.drawLine(top, bottom, color, kBackSideWidth);
    });
}

} // namespace

BramelSlideValueStepper::BramelSlideValueStepper(const Rect& frame)
    : Control(frame), m_keyColor(kSystemBlue) {
    // With a frame of 200 by 44 each slider is 100 wide. The buttons cover x 0 to 80 and 120 to
    // 200, which leaves 80 to 120 for dragging. The increment button's x of 20 is relative to its
    // slider.
    const double half = bounds().width() / 2, h = bounds().height();
    m_decSlider = std::make_shared<PXButtonSlider>(Rect(0, 0, half, h));
    m_incSlider = std::make_shared<PXButtonSlider>(Rect(half, 0, half, h));
    for (auto& slider : {m_decSlider, m_incSlider}) {
        slider->addTarget(
            this, [this](Control& c, std::uint32_t) { valueChanged_(static_cast<PXButtonSlider&>(c)); },
            ControlEvent::ValueChanged);
        slider->setMinValue(static_cast<float>(m_minValue));
        slider->setMaxValue(static_cast<float>(m_maxValue));
        slider->setValue(static_cast<float>(m_value));
        addSubview(slider);
    }
    m_decButton = std::make_shared<Button>(Rect(0, 0, half - kStripHalfWidth, h));
    m_incButton = std::make_shared<Button>(Rect(kStripHalfWidth, 0, half - kStripHalfWidth, h));
    m_decButton->addTarget(
        this, [this](Control&, std::uint32_t) { touchUpDec_(); }, ControlEvent::TouchUpInside);
    m_incButton->addTarget(
        this, [this](Control&, std::uint32_t) { touchUpInc_(); }, ControlEvent::TouchUpInside);
    m_decSlider->addSubview(m_decButton);
    m_incSlider->addSubview(m_incButton);
    updateButtonImages();
    // Runs last because it touches both sliders and both buttons; at the starting value of 0 it
    // disables the decrement arrow.
    setValue(m_value);
}

void BramelSlideValueStepper::setValue(std::int64_t value) {
    // std::clamp is undefined when its low bound exceeds its high one, so the two limits are put
    // in order first.
    m_value = std::clamp(value, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    m_incSlider->setValue(static_cast<float>(value));
    m_decSlider->setValue(static_cast<float>(value));
    m_incButton->setEnabled(value < m_maxValue);
    m_decButton->setEnabled(value > m_minValue);
}

// Follow a range change with setValue: a value of 100 stays 100 after the maximum drops to 50.
void BramelSlideValueStepper::setMinValue(std::int64_t value) {
    m_minValue = value;
    m_incSlider->setMinValue(static_cast<float>(value));
    m_decSlider->setMinValue(static_cast<float>(value));
}

void BramelSlideValueStepper::setMaxValue(std::int64_t value) {
    m_maxValue = value;
    m_incSlider->setMaxValue(static_cast<float>(value));
    m_decSlider->setMaxValue(static_cast<float>(value));
}

void BramelSlideValueStepper::setKeyColor(const Color& color) {
    if (color == m_keyColor)
        return;
    m_keyColor = color;
    updateButtonImages();
}

void BramelSlideValueStepper::valueChanged_(PXButtonSlider& sender) {
    // Fractions are cut toward zero, so 63.9 becomes 63 and -0.5 becomes 0.
    setValue(static_cast<std::int64_t>(std::trunc(sender.value())));
    sendActions(ControlEvent::ValueChanged);
}

void BramelSlideValueStepper::touchUpInc_() {
    // The upper bound is never below the lower one, as std::clamp requires. If the maximum was
    // lowered to 50 while the value was 100, a tap gives 101, clamped to 50. The action is sent
    // even when the value ends up unchanged.
    setValue(std::clamp(m_value + 1, m_minValue, std::max(m_minValue, m_maxValue)));
    sendActions(ControlEvent::ValueChanged);
}

void BramelSlideValueStepper::touchUpDec_() {
    setValue(std::clamp(m_value - 1, m_minValue, std::max(m_minValue, m_maxValue)));
    sendActions(ControlEvent::ValueChanged);
}

void BramelSlideValueStepper::updateButtonImages() {
    for (auto* button : {m_incButton.get(), m_decButton.get()}) {
        // A button of 80 by 44 gets a picture of 66 by 22. The pictures are drawn for the button's
        // size at this moment, so a later resize needs another call.
        const Size size{button->bounds().width() - kArrowInsetWidth,
                        button->bounds().height() - kArrowInsetHeight};
        const bool inc = button == m_incButton.get();
        button->setImage(inc ? retrieveIncButtonImage(size, false, m_keyColor)
                             : retrieveDecButtonImage(size, false, m_keyColor));
        button->setImage(inc ? retrieveIncButtonImage(size, true, m_keyColor)
                             : retrieveDecButtonImage(size, true, m_keyColor),
                         ControlState::Highlighted);
    }
}

Image BramelSlideValueStepper::retrieveIncButtonImage(Size size, bool highlighted, const Color& color) {
    return arrowImage(size, highlighted, color, false);
}

Image BramelSlideValueStepper::retrieveDecButtonImage(Size size, bool highlighted, const Color& color) {
    return arrowImage(size, highlighted, color, true);
}
