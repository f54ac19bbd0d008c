/*
 * Turns a vertical drag into whole steps of a value and shows the strip image that belongs to the
 * step. touchesBegan() starts the shared drag state, touchesMoved() and touchesEnded() work out a
 * step and pass it to changeValue(), which stores the value and tells the targets. draw() reads
 * the step back from the value and hands its image to the knob layer. Moves, ends and cancels
 * count only while the drag state is tracking.
 */
#include "controls/BramelObliqueSlider.h"

#include "controls/KnobGesture.h"
#include "core/param/CParameter.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

BramelObliqueSlider::BramelObliqueSlider(const Rect& frame) : VYControl(frame) {
    VYControl::setMaximum(1.0f);
    m_knobLayer = Layer::make();
    m_knobLayer->setFrame(bounds());
    m_knobLayer->setOpacity(1.0);
    layer().addSublayer(m_knobLayer);
}

void BramelObliqueSlider::setImages(const Image& strip) {
    m_strip.setImages(strip);
    setNeedsDisplay();
}

void BramelObliqueSlider::setImageSorting(std::int64_t sorting) {
    if (sorting == m_strip.imageSorting())
        return;
    // The cached images belong to the old sorting, so they go before the new one is set; the size
    // is then worked out again.
    m_strip.clearCachedImages();
    m_strip.setImageSorting(sorting);
    m_strip.updateSizeParam();
    setNeedsDisplay();
}

void BramelObliqueSlider::setImageInsets(const EdgeInsets& insets) {
    if (insets == m_imageInsets)
        return;
    m_imageInsets = insets;
    setNeedsLayout();
}

void BramelObliqueSlider::layoutSubviews() {
    m_knobLayer->setFrame(bounds().inset(m_imageInsets));
}

void BramelObliqueSlider::setEnabled(bool enabled) {
    if (enabled == isEnabled())
        return;
    Control::setEnabled(enabled);
    m_knobLayer->setOpacity(enabled ? 1.0 : 0.7);
}

std::int32_t BramelObliqueSlider::retrieveIntValue() const {
    return CParameter::QuantizeToInt(value(), static_cast<std::int32_t>(m_knobResolution), 0);
}

float BramelObliqueSlider::retrieveKnobStepSize() const {
    // With a range of 0 to 1 and 128 steps this is 1/127, as both ends count as steps. The
    // resolution is at least 2, so the divisor is never zero.
    return (maximum() - minimum()) / static_cast<float>(m_knobResolution - 1);
}

void BramelObliqueSlider::changeValue(std::int64_t step) {
    // Callers may pass a step beyond either end; with 128 steps, 130 becomes 127. An unchanged
    // step returns without sending ValueChanged.
    step = std::clamp<std::int64_t>(step, 0, m_knobResolution - 1);
    if (step == retrieveIntValue())
        return;
    setValue(CParameter::RegulateFromInt(static_cast<std::int32_t>(step),
                                         static_cast<std::int32_t>(m_knobResolution), 0));
    sendActions(ControlEvent::ValueChanged);
}

bool BramelObliqueSlider::pointInside(Point p, const TouchEvent*) const {
    return bounds().contains(p);
}

void BramelObliqueSlider::draw(GraphicsContext&, const Rect&) {
    // Nothing is painted into the context: the picture is the layer's contents, within the frame
    // that layoutSubviews() sets.
    m_knobLayer->setContents(
        m_strip.retrieveKnobImage(m_strip.calculateImageValue(retrieveIntValue(), m_knobResolution)));
}

void BramelObliqueSlider::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    m_drag.begin(p, event.timestamp, bounds().contains(p));
    if (m_drag.tracking)
        sendActions(ControlEvent::TouchDown);
    setNeedsDisplay();
}

void BramelObliqueSlider::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    if (!m_drag.acceptMove(p, event.timestamp))
        return;
    const auto dt = m_drag.stepTime(event.timestamp);
    if (!dt)
        return;
    // Where y grows downwards, an upward drag gives a positive difference and raises the value.
    const double d = KnobGesture::speedTerm(m_drag.trackingPosition.y - p.y, *dt,
                                            KnobGesture::linearSensitivity(m_knobResolution));
    // Multiplying by the absolute value squares the speed but keeps its sign: 3 moves nine steps
    // up, -3 nine steps down, 0.5 only a quarter of a step.
    float candidate = value() + retrieveKnobStepSize() * static_cast<float>(d * std::fabs(d));
    // std::clamp lets a NaN through, so a result that is not finite falls back to the current
    // value first.
    if (!std::isfinite(candidate))
        candidate = value();
    candidate = std::clamp(candidate, minimum(), maximum());
    changeValue(CParameter::QuantizeToInt(candidate, static_cast<std::int32_t>(m_knobResolution), 0));
    m_drag.trackingPosition = p;
}

void BramelObliqueSlider::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty() || !m_drag.tracking)
        return;
    const Point p = touches.front()->locationInView(this);
    // Judges the whole gesture, from its first position and time, where a move measures from the
    // last tracked position.
    changeValue(KnobGesture::flickStep(retrieveIntValue(), m_drag.initialPosition, p,
                                       event.timestamp - m_drag.initialTime, maximum() - minimum(),
                                       minimum()));
    sendActions(ControlEvent::TouchUpInside);
    // Targets of touch-up-inside still see the slider tracking.
    m_drag.tracking = false;
    setNeedsDisplay();
}

void BramelObliqueSlider::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_drag.tracking)
        return;
    // The value stays at the last step reached; a cancel does not restore the one from before the
    // drag.
    sendActions(ControlEvent::TouchCancel);
    m_drag.tracking = false;
    setNeedsDisplay();
}
