/*
 * A drag is measured from the value held at touch-down and from the first finger position seen
 * after the settle time, not from the previous move.
 */
#include "app/widgets/PXButtonSlider.h"

#include <algorithm>

using namespace orvane::platform::ui;

void PXButtonSlider::setValue(float v) {
    m_value = std::clamp(v, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
}

void PXButtonSlider::touchesBegan(const TouchSet&, const TouchEvent& event) {
    m_initialTouchTime = event.timestamp;
    m_initialValue = m_value;
    m_firstMove = true;
    m_tracking = true;
}

void PXButtonSlider::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (!m_tracking || event.timestamp - m_initialTouchTime <= kSettleSeconds)
        return;
    const Point p = touches.front()->locationInView(this);
    // Starting here rather than at touch-down keeps the value from jumping by the distance covered
    // while moves were ignored.
    if (m_firstMove) {
        m_initialTouchPosition = p;
        m_firstMove = false;
    }
    const double size = m_sliderSize > 0 ? static_cast<double>(m_sliderSize) : 1.0;
    // With a range of 0 to 127 over 200 points, 100 points upwards add 63.5.
    setValue(static_cast<float>(m_initialValue +
                                (m_initialTouchPosition.y - p.y) * (m_maxValue - m_minValue) / size));
    sendActions(ControlEvent::ValueChanged);
}
