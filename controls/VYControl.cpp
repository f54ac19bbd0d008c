/*
 * Stores value, minimum and maximum exactly as given; nothing is clamped, so keeping the value in
 * range is up to callers.
 */
#include "controls/VYControl.h"

void VYControl::setValue(float v) {
    if (v == m_value)
        return;
    m_value = v;
    setNeedsDisplay();
}

void VYControl::setMinimum(float v) {
    if (v == m_minimum)
        return;
    m_minimum = v;
    setNeedsDisplay();
}

void VYControl::setMaximum(float v) {
    if (v == m_maximum)
        return;
    m_maximum = v;
    setNeedsDisplay();
}
