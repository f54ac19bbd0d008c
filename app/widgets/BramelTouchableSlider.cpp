/*
 * Turns horizontal finger movement into relative value changes: each move adds the distance since
 * the previous one, so touching the track does not make the thumb jump. A move or release counts
 * only after a touch-down has set m_tracking.
 */
#include "app/widgets/BramelTouchableSlider.h"

#include <algorithm>

using namespace orvane::platform::ui;

void BramelTouchableSlider::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    m_tracking = true;
    m_lastX = touches.front()->locationInView(this).x;
    Control::touchesBegan(touches, event);
}

void BramelTouchableSlider::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (!m_tracking || touches.empty())
        return;
    const double x = touches.front()->locationInView(this).x;
    // The distance the thumb can travel, at least 1 to avoid dividing by zero. With 200 points of
    // travel and a range of 0 to 1, moving 50 points adds 0.25.
    const double travel = std::max(1.0, bounds().width() - thumbRect().width());
    const float before = value();
    setValue(value() + static_cast<float>((x - m_lastX) / travel) * (maximumValue() - minimumValue()));
    m_lastX = x;
    if (value() != before)
        sendActions(ControlEvent::ValueChanged);
    Control::touchesMoved(touches, event);
}

void BramelTouchableSlider::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (!m_tracking)
        return;
    // Cleared before the base call, so anything it triggers already sees isTracking() as false.
    m_tracking = false;
    Control::touchesEnded(touches, event);
}

void BramelTouchableSlider::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (!m_tracking)
        return;
    m_tracking = false;
    Control::touchesCancelled(touches, event);
}
