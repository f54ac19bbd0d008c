/*
 * Turns drags, flicks and wheel movement into steps of a knob and shows the matching film-strip
 * frame in a sublayer. The gesture paths each work out a target step and hand it to changeValue,
 * the one place that clamps it, stores its value and sends ValueChanged. The base control's value
 * is the only lasting record of the position, and the step is derived from it. touchesBegan saves
 * the starting point, value, quadrant and input type that the two tracking methods rely on for the
 * rest of the touch.
 */
#include "controls/PXSliderButton.h"

#include "controls/KnobGesture.h"
#include "core/param/CParameter.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

namespace {
// Read afresh on each move, here and in PXHovastoKnob, so a change takes effect even in the middle
// of a drag.
std::int64_t g_trackingMode = 0;
}

void PXSliderButton::setTrackingMode(std::int64_t mode) {
    g_trackingMode = mode;
}
std::int64_t PXSliderButton::trackingMode() {
    return g_trackingMode;
}

PXSliderButton::PXSliderButton(const Rect& frame) : VYControl(frame) {
    VYControl::setMaximum(1.0f);
    setBackgroundColor(Color::clear());
    m_knobRect = m_hitRect = bounds();
    m_knobLayer = Layer::make();
    m_knobLayer->setFrame(m_knobRect);
    layer().addSublayer(m_knobLayer);
    updateStepSize_();
}

void PXSliderButton::setMinimum(float v) {
    VYControl::setMinimum(v);
    updateStepSize_();
}

void PXSliderButton::setMaximum(float v) {
    VYControl::setMaximum(v);
    updateStepSize_();
}

void PXSliderButton::updateStepSize_() {
    m_knobStepSize = (maximum() - minimum()) / static_cast<float>(m_knobResolution - 1);
}

void PXSliderButton::setAnimatingImages(const Image& strip) {
    m_strip.setImages(strip);
    setNeedsDisplay();
}

void PXSliderButton::setImageResolution(std::int64_t count) {
    m_strip.setImageResolution(count);
    setNeedsDisplay();
}

void PXSliderButton::setKnobResolution(std::int64_t resolution) {
    const std::int64_t r = resolution < 3 ? 2 : resolution;
    if (r == m_knobResolution)
        return;
    m_knobResolution = r;
    updateStepSize_();
    setNeedsDisplay();
}

// Worked out from the value on each call, so after a change of resolution the same value is read
// on the new scale.
std::int32_t PXSliderButton::intValue() const {
    return CParameter::QuantizeToInt(value(), static_cast<std::int32_t>(m_knobResolution), 0);
}

bool PXSliderButton::changeValue(std::int64_t step) {
    step = std::clamp<std::int64_t>(step, 0, m_knobResolution - 1);
    if (step == intValue())
        return false;
    setValue(CParameter::RegulateFromInt(static_cast<std::int32_t>(step),
                                         static_cast<std::int32_t>(m_knobResolution), 0));
    sendActions(ControlEvent::ValueChanged);
    return true;
}

float PXSliderButton::knobAngle(std::int64_t resolution) const {
    // The fixed sweeps all give 30 degrees between neighbouring steps, such as 60 / 2 or 150 / 5;
    // with 128 steps the default 300 gives about 2.4.
    switch (resolution) {
    case 3:
        return 60;
    case 4:
        return 90;
    case 5:
        return 120;
    case 6:
        return 150;
    default:
        return m_angle;
    }
}

void PXSliderButton::updateCurrentImage() {
    const std::int64_t frame = m_strip.calculateImageValue(intValue(), m_knobResolution);
    m_knobLayer->setOpacity(isEnabled() ? 1.0 : 0.7);
    m_knobLayer->setContents(m_strip.retrieveKnobImage(frame));
}

void PXSliderButton::draw(GraphicsContext&, const Rect&) {
    updateCurrentImage();
}

void PXSliderButton::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    m_drag.begin(p, event.timestamp, m_hitRect.contains(p));
    m_initialValue = value();
    m_pointerDrag = touches.front()->type == TouchType::Pointer;
    m_pointerValue = value();
    m_previousFinger = KnobGesture::fingerQuadrant(p, m_hitRect.center());
    if (m_drag.tracking)
        sendActions(ControlEvent::TouchDown);
    setNeedsDisplay();
}

void PXSliderButton::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    if (!m_drag.acceptMove(p, event.timestamp))
        return;
    if (g_trackingMode == 0)
        trackLinear_(p, event.timestamp);
    else if (g_trackingMode == 1)
        trackRotary_(p);
}

void PXSliderButton::trackLinear_(Point p, double timestamp) {
    const auto res = static_cast<std::int32_t>(m_knobResolution);
    const double s = KnobGesture::linearSensitivity(m_knobResolution);
    // The travel of a move: upwards for a finger; for the mouse, the larger of upwards and rightwards.
    auto travel = [this](Point from, Point to) {
        // Sizes are compared without sign: for the mouse, 3 up and 5 to the left make -5 and lower
        // the value, while a tie counts as up.
        const double up = from.y - to.y, right = to.x - from.x;
        return m_pointerDrag && std::fabs(right) > std::fabs(up) ? right : up;
    };
    if (m_centerDeadZone > 0) {
        float candidate =
            m_initialValue + m_knobStepSize * static_cast<float>(travel(m_drag.initialPosition, p) * s);
        candidate = std::clamp(candidate, minimum(), maximum());
        const std::int32_t w = KnobGesture::foldDeadZone(candidate, m_knobResolution, m_centerDeadZone);
        candidate = std::clamp(CParameter::RegulateFromInt(w, res, 0), minimum(), maximum());
        m_drag.trackingTime = timestamp;
        m_drag.trackingPosition = p;
        changeValue(CParameter::QuantizeToInt(candidate, res, 0));
        return;
    }
    const auto dt = m_drag.stepTime(timestamp);
    // trackingPosition stays put here, so the travel of a skipped move is counted in the next one.
    if (!dt)
        return;
    const double d = KnobGesture::speedTerm(travel(m_drag.trackingPosition, p), *dt, s);
    // A finger's drag starts from the stored step (slow drags leave the knob where it is); a mouse drag
    // from its own running value.
    const float from = m_pointerDrag ? m_pointerValue : value();
    // A mouse move worth 0.25 of a step stays in m_pointerValue, so four of them make a whole
    // step.
    float candidate = from + m_knobStepSize * static_cast<float>(d * std::fabs(d));
    // Has to come before the clamp, which would pass a NaN on.
    if (!std::isfinite(candidate))
        candidate = from;
    candidate = std::clamp(candidate, minimum(), maximum());
    // Stored after clamping, so a mouse pushed past an end builds up no excess and turning back
    // acts at once.
    m_pointerValue = candidate;
    changeValue(CParameter::QuantizeToInt(candidate, res, 0));
    m_drag.trackingPosition = p;
}

void PXSliderButton::trackRotary_(Point p) {
    const Point c = m_hitRect.center();
    // Close to the centre a tiny movement swings the angle widely, so a knob 60 points wide
    // ignores a finger within 15 points of it.
    if (std::hypot(p.x - c.x, p.y - c.y) < m_knobRect.width() / 4)
        return;
    const int q = KnobGesture::fingerQuadrant(p, c);
    if (q != m_previousFinger) {
        if (m_previousFinger == 0 && q == 1) {
            changeValue(0);
            return;
        }
        if (m_previousFinger == 1 && q == 0) {
            changeValue(m_knobResolution - 1);
            return;
        }
        m_previousFinger = q;
    }
    const double a = KnobGesture::turningAngle(p, c);
    const double sweep = knobAngle(m_knobResolution);
    // With a sweep of 300 and a range of 0 to 1, an angle of -60 gives 0, 90 gives 0.5 and 240
    // gives 1; with 3 steps the sweep of 60 narrows that to 60 through 120.
    float candidate = static_cast<float>((sweep / 2 - 90 + a) * (maximum() - minimum()) / sweep + minimum());
    candidate = std::clamp(candidate, minimum(), maximum());
    const auto res = static_cast<std::int32_t>(m_knobResolution);
    if (m_centerDeadZone > 0) {
        const std::int32_t w = KnobGesture::foldDeadZone(candidate, m_knobResolution, m_centerDeadZone);
        candidate = std::clamp(CParameter::RegulateFromInt(w, res, 0), minimum(), maximum());
    }
    changeValue(CParameter::QuantizeToInt(candidate, res, 0));
}

void PXSliderButton::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty() || !m_drag.tracking)
        return;
    const Point p = touches.front()->locationInView(this);
    // Runs while tracking is still set, so a ValueChanged caused by a flick arrives before
    // TouchUpInside and with isTracking() still true.
    changeValue(KnobGesture::flickStep(intValue(), m_drag.initialPosition, p,
                                       event.timestamp - m_drag.initialTime, maximum() - minimum(),
                                       minimum()));
    m_drag.tracking = false;
    sendActions(ControlEvent::TouchUpInside);
    setNeedsDisplay();
}

bool PXSliderButton::wheelTurned(double, double dy) {
    // A wheel turn during a drag is refused; otherwise its TouchUpInside would go out while the
    // drag was still running.
    if (!isEnabled() || isHidden() || m_drag.tracking)
        return false;
    m_wheelRemainder -= dy / kWheelPointsPerStep;
    // Cuts toward zero in either direction: a dy of -100 makes 2.5, of which 2 steps are taken and
    // 0.5 waits, so a further -20 completes one more.
    const double steps = std::trunc(m_wheelRemainder);
    if (steps == 0)
        return true;
    m_wheelRemainder -= steps;
    // At an end of the range changeValue may send nothing, yet the down and up actions still go
    // out as a pair.
    sendActions(ControlEvent::TouchDown);
    changeValue(intValue() + static_cast<std::int64_t>(steps));
    sendActions(ControlEvent::TouchUpInside);
    setNeedsDisplay();
    return true;
}

void PXSliderButton::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_drag.tracking)
        return;
    m_drag.tracking = false;
    sendActions(ControlEvent::TouchCancel);
    setNeedsDisplay();
}
