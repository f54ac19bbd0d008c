/*
 * A drag climbs through three levels of value-changed actions: the strip clamps its value and
 * reports, the control holding the strip copies that value and reports, and the tempo control
 * joins its two digits and reports in turn. Setting a value runs the other way, from the tempo
 * down to the strips, and sends no action. The digits stay floats while dragged and become whole
 * numbers only when they are joined.
 */
#include "app/widgets/PXTempoButtonSlider.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

PXIncDecButtonSlider::PXIncDecButtonSlider(const Rect& frame) : Control(frame) {
    const double w = bounds().width(), half = bounds().height() / 2;
    m_incButton = std::make_shared<PXButtonSlider>(Rect(0, 0, w, half));
    m_decButton = std::make_shared<PXButtonSlider>(Rect(0, half, w, half));
    for (auto& strip : {m_incButton, m_decButton}) {
        strip->setMinValue(m_minValue);
        strip->setMaxValue(m_maxValue);
        strip->setValue(m_value);
        strip->addTarget(
            this,
            [this](Control& c, std::uint32_t) {
                m_value = static_cast<PXButtonSlider&>(c).value();
                sendActions(ControlEvent::ValueChanged);
            },
            ControlEvent::ValueChanged);
        addSubview(strip);
    }
}

void PXIncDecButtonSlider::setValue(float value) {
    // std::clamp needs a low bound that is not above the high one, so the limits are sorted first.
    m_value = std::clamp(value, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    m_incButton->setValue(value);
    m_decButton->setValue(value);
}

void PXIncDecButtonSlider::setMinValue(float value) {
    // The current value is not clamped again here; a new limit takes effect at the next set or
    // drag.
    m_minValue = value;
    m_incButton->setMinValue(value);
    m_decButton->setMinValue(value);
}

void PXIncDecButtonSlider::setMaxValue(float value) {
    m_maxValue = value;
    m_incButton->setMaxValue(value);
    m_decButton->setMaxValue(value);
}

PXTempoButtonSlider::PXTempoButtonSlider(const Rect& frame, std::int64_t minValue, std::int64_t maxValue)
    : Control(frame), m_minValue(minValue), m_maxValue(maxValue) {
    const double w = bounds().width(), h = bounds().height();
    m_leftButton = std::make_shared<PXIncDecButtonSlider>(Rect(0, 0, w * kTensShare, h));
    // Limits of 40 and 240 give tens from 4 to 24. They are set before the value, which is clamped
    // against the limits then in force.
    m_leftButton->setMinValue(static_cast<float>(minValue / 10));
    m_leftButton->setMaxValue(static_cast<float>(maxValue / 10));
    m_leftButton->setValue(static_cast<float>(minValue / 10));
    m_rightButton = std::make_shared<PXIncDecButtonSlider>(Rect(w * kTensShare, 0, w * (1 - kTensShare), h));
    m_rightButton->setMinValue(0);
    m_rightButton->setMaxValue(9);
    m_rightButton->setValue(0);
    for (auto& digit : {m_leftButton, m_rightButton}) {
        digit->addTarget(
            this, [this](Control&, std::uint32_t) { valueChanged_(); }, ControlEvent::ValueChanged);
        addSubview(digit);
    }
}

void PXTempoButtonSlider::valueChanged_() {
    // Fractions are dropped, not rounded: 12.9 and 3.7 give 12 and 3, so 123. The units run to 9
    // whatever the tens, so the sum is clamped as well: with a maximum of 240, 24 and 5 are stored
    // as 240.
    const auto tens = static_cast<std::int64_t>(std::trunc(m_leftButton->value()));
    const auto units = static_cast<std::int64_t>(std::trunc(m_rightButton->value()));
    m_value =
        std::clamp(units + 10 * tens, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    sendActions(ControlEvent::ValueChanged);
}

void PXTempoButtonSlider::setValue(std::int64_t value) {
    m_value = std::clamp(value, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    // Split from the clamped value, so the digits match what is stored: 128 becomes 12 and 8.
    m_leftButton->setValue(static_cast<float>(m_value / 10));
    m_rightButton->setValue(static_cast<float>(m_value % 10));
}
