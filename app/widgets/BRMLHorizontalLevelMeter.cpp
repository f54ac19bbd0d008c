#include "app/widgets/BRMLHorizontalLevelMeter.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

void BRMLHorizontalLevelMeter::setGain(float gain, double interval) {
    // A broken feed (not a number, infinite or negative) would latch the held level: it is silence.
    if (!std::isfinite(gain) || gain < 0.0f)
        gain = 0.0f;
    const float db = 20.0f * std::log10(gain);
    const float held = m_prevLevel >= db ? static_cast<float>(m_prevLevel - decay * interval) : db;
    m_prevLevel = held;
    const float shown = std::clamp(held, minimum, maximum);
    if (shown == m_level)
        return;
    m_level = shown;
    placeBar_();
}

void BRMLHorizontalLevelMeter::reset() {
    m_prevLevel = m_level = minimum;
    placeBar_();
}

void BRMLHorizontalLevelMeter::placeBar_() {
    const Rect b = bounds();
    Rect frame;
    if (minimum != maximum) {
        const float width = static_cast<float>(b.width()) * (m_level - minimum) / (maximum - minimum);
        frame = {b.minX(), b.minY(), std::trunc(width), b.height()};
    }
    setBarFrame_(frame);
}
