/*
 * Records where and when a touch starts, then sorts it on release by elapsed time and distance
 * into a flick or a tap, reporting the result through control actions.
 */
#include "app/widgets/BramelFlickableControl.h"

#include <cmath>

using namespace orvane::platform::ui;

BramelFlickableControl::BramelFlickableControl(const Rect& frame) : Control(frame) {
    setMultipleTouchEnabled(false);
}

void BramelFlickableControl::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    const Point p = touches.front()->locationInView(this);
    // A touch that starts outside the bounds is ignored up to its release.
    m_isTracking = bounds().contains(p);
    if (!m_isTracking)
        return;
    m_initialTimestamp = event.timestamp;
    m_initialPosition = p;
    m_direction = 0;
    sendActions(ControlEvent::TouchDown);
}

void BramelFlickableControl::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (!m_isTracking)
        return;
    m_isTracking = false;
    const Point p = touches.front()->locationInView(this);
    const float dt = static_cast<float>(event.timestamp - m_initialTimestamp);
    const float dx = static_cast<float>(p.x - m_initialPosition.x);
    const float dy = static_cast<float>(m_initialPosition.y - p.y);
    const float delta = static_cast<float>(m_flickDelta);
    // Squared distances avoid a root: 8 points right and 7 up give 113, over 10 * 10, so it is a
    // flick if it took under 0.12 seconds. The longer axis decides: right or down gives -1, left
    // or up gives 1, so this example gives -1.
    if (dt < static_cast<float>(m_flickInterval) && dx * dx + dy * dy > delta * delta) {
        if (std::fabs(dx) > std::fabs(dy))
            m_direction = dx > 0 ? -1 : 1;
        else
            m_direction = dy > 0 ? 1 : -1;
        sendActions(ControlEvent::ValueChanged);
        return;
    }
    sendActions(bounds().contains(p) ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}
