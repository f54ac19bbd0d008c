/*
 * Keeps a quantised value and places a thumb layer to match it. A drag is measured from the point
 * and value saved at touch-down and passes through setValue, which rounds to a step, stores it and
 * only then moves the thumb, because updateKnobPosition_ reads the stored value. The touch
 * handlers send the actions themselves, after the value has been set.
 */
#include "controls/PXSlider.h"

#include "controls/KnobGesture.h"
#include "core/param/CParameter.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

PXSlider::PXSlider(const Rect& frame, const Image& knobImage) : VYControl(frame) {
    VYControl::setMaximum(1.0f);
    setBackgroundColor(Color::clear());
    m_sliderRange = {bounds().minX() + 16, bounds().minY() + 6, bounds().width() - 32,
                     bounds().height() - 12};
    m_thumbLayer = Layer::make();
    const Size s = knobImage.size();
    m_thumbLayer->setFrame({0, 0, s.width, s.height});
    m_thumbLayer->setContents(knobImage);
    layer().addSublayer(m_thumbLayer);
    updateKnobPosition_();
}

void PXSlider::setStyle(std::int64_t style) {
    if (style == m_style)
        return;
    m_style = style;
    // Taken before the transform, which alters the frame; its centre puts the turned view back on
    // the same spot. The thumb gets the opposite turn so its picture stays upright.
    const Rect f = frame();
    if (style == 1) {
        setTransform(AffineTransform::rotation(-90));
        m_thumbLayer->setTransform(AffineTransform::rotation(90));
    } else {
        setTransform(AffineTransform());
        m_thumbLayer->setTransform(AffineTransform());
    }
    layer().setPosition(f.center());
    updateKnobPosition_();
    setNeedsDisplay();
}

void PXSlider::setValue(float v) {
    // std::clamp would let a NaN through, so it is replaced beforehand.
    if (std::isnan(v))
        v = maximum();
    v = std::clamp(v, minimum(), maximum());
    const auto res = static_cast<std::int32_t>(m_resolution);
    const std::int32_t step = CParameter::QuantizeToInt(v, res, 0);
    if (step == m_intValue)
        return;
    VYControl::setValue(CParameter::RegulateFromInt(step, res, 0));
    m_intValue = step;
    updateKnobPosition_();
}

void PXSlider::updateKnobPosition_() {
    const Rect t = m_sliderRange;
    const Rect thumb = m_thumbLayer->bounds();
    // value() itself is the fraction of the track: on a track from 16 to 184, 0.5 puts the thumb's
    // centre at 100.
    const double left = t.minX() + value() * (t.maxX() - t.minX()) - thumb.width() / 2;
    const double top = (bounds().height() - thumb.height()) / 2;
    m_thumbLayer->setPosition({left + thumb.width() / 2, top + thumb.height() / 2});
}

void PXSlider::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty())
        return;
    m_startPosition = touches.front()->locationInView(this);
    m_startValue = value();
    m_trackingSlider = true;
    sendActions(ControlEvent::TouchDown);
}

void PXSlider::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_trackingSlider)
        return;
    const Point p = touches.front()->locationInView(this);
    const double travel = m_sliderRange.maxX() - m_sliderRange.minX();
    // Counting from touch-down keeps the rounding to steps from piling up between moves. With a
    // travel of 168 and a range of 0 to 1, 42 points add 0.25.
    float candidate =
        static_cast<float>(m_startValue + (p.x - m_startPosition.x) * (maximum() - minimum()) / travel);
    if (m_centerDeadZone > 0) {
        candidate = std::clamp(candidate, minimum(), maximum());
        const std::int32_t w = KnobGesture::foldDeadZone(candidate, m_resolution, m_centerDeadZone);
        candidate = CParameter::RegulateFromInt(w, static_cast<std::int32_t>(m_resolution), 0);
    }
    setValue(candidate);
    sendActions(ControlEvent::ValueChanged);
}

void PXSlider::touchesEnded(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_trackingSlider)
        return;
    m_trackingSlider = false;
    sendActions(ControlEvent::TouchUpInside);
}

// Keeps the value the drag had reached; only the closing action differs from touchesEnded.
void PXSlider::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_trackingSlider)
        return;
    m_trackingSlider = false;
    sendActions(ControlEvent::TouchCancel);
}
