#include "app/widgets/BRMLHorizontalVelocityMeter.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

void BRMLHorizontalVelocityMeter::setVelocity(unsigned velocity, double interval) {
    float next = velocity != 0 ? static_cast<float>(velocity)
                               : static_cast<float>(m_previousLevel - kFallPerSecond * interval);
    if (!std::isfinite(next))
        next = 0.0f;
    next = std::clamp(next, 0.0f, 127.0f);
    m_previousLevel = next;
    if (next == m_level)
        return;
    m_level = next;
    placeBar_();
}

void BRMLHorizontalVelocityMeter::reset() {
    m_previousLevel = m_level = 0;
    placeBar_();
}

void BRMLHorizontalVelocityMeter::placeBar_() {
    const Rect b = bounds();
    const float width = static_cast<float>(b.width()) * m_level * kOneOver127;
    setBarFrame_({b.minX(), b.minY(), std::trunc(width), b.height()});
}
