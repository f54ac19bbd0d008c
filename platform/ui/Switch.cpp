/*
 * Keeps one on/off state that a touch ending inside flips, and draws track and thumb from it. The
 * state changes before value-changed goes out, so a handler reads the new one; setOn alone sends
 * nothing.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/GraphicsContext.h"

namespace orvane::platform::ui {

Switch::Switch(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clear());
}

void Switch::setOn(bool on, bool) {
    if (on == m_on)
        return;
    m_on = on;
    setNeedsDisplay();
}

void Switch::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    const bool inside =
        isTracking() && !touches.empty() && touchCountsInside_(touches.front()->locationInView(this));
    if (inside) {
        setOn(!m_on);
        sendActions(ControlEvent::ValueChanged);
    }
    Control::touchesEnded(touches, event);
}

void Switch::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds().insetBy(1, 1);
    const double r = b.height() / 2;
    Path track;
    track.addRoundedRect(b, r);
    ctx.fillPath(track, m_on ? m_onTint : m_offTint);
    // In bounds of 51 by 31 at the origin the inset track is 49 by 29 and the thumb 25 across,
    // with its left edge at 3 when off and 23 when on.
    const double d = b.height() - 4;
    const double x = m_on ? b.maxX() - 2 - d : b.minX() + 2;
    const Rect thumb{x, b.minY() + 2, d, d};
    ctx.fillEllipse(thumb, isEnabled() ? m_thumbTint : m_thumbTint.withAlpha(0.6));
    ctx.strokeEllipse(thumb, Color::white(0, 0.08), 0.5);
}

} // namespace orvane::platform::ui
