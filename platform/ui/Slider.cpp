/*
 * Converts between a value in m_min to m_max and the place of a thumb, and draws track and thumb
 * from that value. A touch that grabs the thumb starts a drag, each move turns the finger's x into
 * a value, and setValue clamps it, stores it and asks for a redraw. The setters send no event;
 * value-changed comes from the touch handlers.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace orvane::platform::ui {

Slider::Slider(const Rect& frame) : Control(frame) {
    setBackgroundColor(Color::clear());
}

void Slider::setValue(float v, bool) {
    v = std::clamp(v, m_min, std::max(m_min, m_max));
    if (v == m_value)
        return;
    m_value = v;
    setNeedsDisplay();
}

// Pushes the maximum up when the new minimum passes it, so that m_min <= m_max holds. The extra
// redraw is needed because setValue returns early on an unchanged value, although the thumb's
// place in the range has moved.
void Slider::setMinimumValue(float v) {
    m_min = v;
    if (m_max < v)
        m_max = v;
    setValue(m_value);
    setNeedsDisplay();
}

void Slider::setMaximumValue(float v) {
    m_max = v;
    if (m_min > v)
        m_min = v;
    setValue(m_value);
    setNeedsDisplay();
}

void Slider::setThumbImage(const Image& image, ControlState state) {
    m_thumbs[static_cast<std::uint32_t>(state)] = image;
    setNeedsDisplay();
}

// Tries the exact state bits first, then the highlighted bit alone if it is set, then key 0,
// passing over null pictures.
Image Slider::currentThumbImage() const {
    for (std::uint32_t k : {state(), static_cast<std::uint32_t>(ControlState::Highlighted) & state(), 0u})
        if (auto it = m_thumbs.find(k); it != m_thumbs.end() && !it->second.isNull())
            return it->second;
    return {};
}

Size Slider::thumbSize_() const {
    const Image img = currentThumbImage();
    if (!img.isNull())
        return img.size();
    const double d = std::min(28.0, bounds().height());
    return {d, d};
}

// In bounds of 200 by 31 at the origin with a 28 wide circle the span is 172, so 0.5 in a range of
// 0 to 1 puts the left edge at 86 and the centre at 100.
Rect Slider::thumbRect() const {
    const Rect b = bounds();
    const Size t = thumbSize_();
    const double span = std::max(0.0, b.width() - t.width);
    const double f = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0.0;
    return {b.minX() + span * f, b.midY() - t.height / 2, t.width, t.height};
}

// The inverse of thumbRect, with x as the thumb's centre: 100 in those bounds gives (100 - 14) /
// 172 = 0.5. The tiny lower limit avoids a division by zero when the thumb is as wide as the
// bounds.
float Slider::valueAt_(double x) const {
    const Rect b = bounds();
    const Size t = thumbSize_();
    const double span = std::max(1e-9, b.width() - t.width);
    const double f = std::clamp((x - b.minX() - t.width / 2) / span, 0.0, 1.0);
    return static_cast<float>(m_min + f * (m_max - m_min));
}

void Slider::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    // The thumb is grabbed where it was touched (with some room around it); a touch on the track away
    // from the thumb moves nothing.
    const Rect grab = thumbRect().insetBy(-10, -10);
    m_dragging = grab.contains(p);
    if (!m_dragging)
        return;
    // Keeps the thumb from jumping under the finger: grabbed at 110 with its centre at 100, it
    // stays 10 behind the touch.
    m_grabOffset = p.x - thumbRect().midX();
    Control::touchesBegan(touches, event);
}

void Slider::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (!m_dragging || touches.empty())
        return;
    const float before = m_value;
    setValue(valueAt_(touches.front()->locationInView(this).x - m_grabOffset));
    // A drag past either end leaves the clamped value unchanged and so sends nothing.
    if (m_continuous && m_value != before)
        sendActions(ControlEvent::ValueChanged);
    Control::touchesMoved(touches, event);
}

void Slider::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (!m_dragging)
        return;
    // Cleared before the event, so a handler that asks isTracking sees the drag as over.
    m_dragging = false;
    if (!m_continuous)
        sendActions(ControlEvent::ValueChanged);
    Control::touchesEnded(touches, event);
}

void Slider::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    const Rect thumb = thumbRect();
    const double trackH = 4;
    const Rect track{b.minX() + 2, b.midY() - trackH / 2, b.width() - 4, trackH};
    Path left, right;
    left.addRoundedRect({track.minX(), track.minY(), std::max(0.0, thumb.midX() - track.minX()), trackH},
                        trackH / 2);
    right.addRoundedRect({thumb.midX(), track.minY(), std::max(0.0, track.maxX() - thumb.midX()), trackH},
                         trackH / 2);
    ctx.fillPath(right, m_maxTint);
    ctx.fillPath(left, isEnabled() ? m_minTint : m_minTint.withAlpha(0.5));
    const Image img = currentThumbImage();
    if (!img.isNull()) {
        ctx.drawImage(img, thumb);
    } else {
        ctx.fillEllipse(thumb.insetBy(0.5, 0.5), Color::white(1, 1));
        ctx.strokeEllipse(thumb.insetBy(0.5, 0.5), Color::white(0, 0.15), 0.5);
    }
}

} // namespace orvane::platform::ui
