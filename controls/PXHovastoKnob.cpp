/*
 * Turns touches into steps of a vector-drawn knob and paints the result. Two pieces of state run
 * side by side: m_intValue, the step that value() and draw use, and the base control's stored
 * value, read through dragValue(), which can lie between steps. A vertical drag moves the stored
 * value and derives the step from it, while turning goes through changeValue, which sets both.
 * touchesBegan has to come first, since it starts the drag tracker and records the quadrant that
 * later moves compare with.
 */
#include "controls/PXHovastoKnob.h"

#include "controls/KnobGesture.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

namespace {
const Color kHoleColor = Color::rgb255(1, 26, 59, 0.6);
constexpr double kWedgeEraseRadius = 100.0;
// Added to the value itself, not counted in steps: with a range of 0 to 1, 250 points cover all of
// it.
constexpr float kPlainDragPerPoint = 0.004f;
} // namespace

PXHovastoKnob::PXHovastoKnob(const Rect& frame) : VYControl(frame) {
    VYControl::setMaximum(1.0f);
    setBackgroundColor(Color::clear());
    setMultipleTouchEnabled(false);
    updateStepSize_();
}

float PXHovastoKnob::value() const {
    return CParameter::RegulateFromInt(static_cast<std::int32_t>(m_intValue),
                                       static_cast<std::int32_t>(m_knobResolution), 0);
}

void PXHovastoKnob::setValue(float v) {
    m_intValue = CParameter::QuantizeToInt(v, static_cast<std::int32_t>(m_knobResolution), 0);
    storeValue_(v);
    setNeedsDisplay();
}

void PXHovastoKnob::setMinimum(float v) {
    VYControl::setMinimum(v);
    updateStepSize_();
}

void PXHovastoKnob::setMaximum(float v) {
    VYControl::setMaximum(v);
    updateStepSize_();
}

// The divisor is the number of gaps between steps, so 128 steps over 0 to 1 give 1/127.
// setKnobResolution keeps at least 2 steps, so it cannot reach zero.
void PXHovastoKnob::updateStepSize_() {
    m_knobStepSize = (maximum() - minimum()) / static_cast<float>(m_knobResolution - 1);
}

void PXHovastoKnob::setKnobResolution(std::int64_t resolution) {
    const std::int64_t r = resolution < 3 ? 2 : resolution;
    if (r == m_knobResolution)
        return;
    m_knobResolution = r;
    updateStepSize_();
}

void PXHovastoKnob::setMode(std::int64_t mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (mode == 1)
        m_starAngle = 270;
    setNeedsDisplay();
}

// Goes through setValue, which makes the step's own value the drag value, so fractions gathered by
// a slow drag are dropped; changeStepKeepingDrag_ keeps them.
bool PXHovastoKnob::changeValue(std::int64_t step) {
    step = std::clamp<std::int64_t>(step, 0, m_knobResolution - 1);
    if (step == m_intValue)
        return false;
    m_intValue = step;
    setValue(CParameter::RegulateFromInt(static_cast<std::int32_t>(step),
                                         static_cast<std::int32_t>(m_knobResolution), 0));
    sendActions(ControlEvent::ValueChanged);
    return true;
}

bool PXHovastoKnob::changeValueByFlick(std::int64_t step) {
    return changeStepKeepingDrag_(step);
}

bool PXHovastoKnob::changeStepKeepingDrag_(std::int64_t step) {
    step = std::clamp<std::int64_t>(step, 0, m_knobResolution - 1);
    if (step == m_intValue)
        return false;
    m_intValue = step;
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
    return true;
}

void PXHovastoKnob::draw(GraphicsContext& ctx, const Rect& rect) {
    ctx.clear(rect);
    const Rect r = rect.inset(m_knobInsets);

    // Travel ring: a 2-point ring with the part outside the travel erased.
    ctx.save();
    ctx.clipToEllipse(r);
    const Rect ringBox = r.insetBy(1, 1);
    ctx.fillEllipse(ringBox, Color::white(1, 0.7));
    ctx.setBlendMode(BlendMode::Clear);
    const double inner = ringBox.width() / 2 - 2;
    const Point c = r.center();
    ctx.fillEllipse({c.x - inner, c.y - inner, 2 * inner, 2 * inner}, Color::white(1, 1));
    Path gap;
    // The false flag runs the arc the other way round, so with a start of 135 and a travel of 270
    // it covers the remaining 90 degrees.
    gap.moveTo(c)
        .addArc(c, kWedgeEraseRadius, m_outBoundStartAngle, m_outBoundStartAngle + m_angle, false)
        .close();
    ctx.fillPath(gap, Color::white(1, 1));
    ctx.setBlendMode(BlendMode::Normal);
    ctx.restore();

    // Value wedge.
    const Rect w = r.insetBy(2, 2);
    ctx.save();
    ctx.clipToEllipse(w);
    const Rect a = w.insetBy(1, 1);
    const double steps = static_cast<double>(m_knobResolution - 1);
    // Mode 1 shifts the step by the minimum, so the wedge can grow both ways from its start angle.
    // With 128 steps and a minimum of -64, step 64 gives 0 and no wedge, step 127 gives 63/127,
    // and step 0 gives -64/127, drawn in the opposite direction.
    const double f = m_mode == 1 ? (static_cast<double>(m_intValue) + minimum()) / steps
                                 : static_cast<double>(m_intValue) / steps;
    const double radius = a.insetBy(2, 2).width() / 2;
    const Point ac = a.center();
    if (radius > 0 && f != 0) {
        Path wedge;
        wedge.moveTo(ac).addArc(ac, radius, m_starAngle, m_starAngle + m_angle * f, f > 0).close();
        ctx.fillPath(wedge, m_knobColor);
    }
    ctx.restore();

    // Hole.
    const Rect hole{ac.x - m_holeRadius / 2.0, ac.y - m_holeRadius / 2.0, m_holeRadius, m_holeRadius};
    ctx.setBlendMode(BlendMode::Clear);
    ctx.fillEllipse(hole, Color::white(1, 1));
    ctx.setBlendMode(BlendMode::Normal);
    ctx.fillEllipse(hole, kHoleColor);
}

void PXHovastoKnob::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    m_drag.begin(p, event.timestamp, bounds().contains(p));
    m_previousFinger = KnobGesture::fingerQuadrant(p, bounds().center());
    m_rotaryFirstMove = true;
    if (m_drag.tracking)
        sendActions(ControlEvent::TouchDown);
    setNeedsDisplay();
}

void PXHovastoKnob::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    if (!m_drag.acceptMove(p, event.timestamp))
        return;
    const auto res = static_cast<std::int32_t>(m_knobResolution);
    if (PXSliderButton::trackingMode() == 0) {
        float drag = dragValue();
        if (m_usingVelocity) {
            const auto dt = m_drag.stepTime(event.timestamp);
            if (!dt)
                return;
            const double d = KnobGesture::speedTerm(m_drag.trackingPosition.y - p.y, *dt,
                                                    KnobGesture::linearSensitivity(m_knobResolution));
            // Squares the speed term but keeps its sign: 0.5 adds a quarter of a step, 3 adds nine
            // and -2 takes away four.
            drag += m_knobStepSize * static_cast<float>(d * std::fabs(d));
        } else {
            drag += static_cast<float>(m_drag.trackingPosition.y - p.y) * kPlainDragPerPoint;
            m_drag.trackingTime = event.timestamp;
        }
        if (!std::isfinite(drag))
            drag = dragValue();
        drag = std::clamp(drag, minimum(), maximum());
        // The drag value runs on through step changes: a slow drag's fractions of a step add up to the
        // travel its speed gives instead of restarting from each step reached.
        storeValue_(drag);
        changeStepKeepingDrag_(CParameter::QuantizeToInt(drag, res, 0));
        m_drag.trackingPosition = p;
        return;
    }
    // One-finger turning.
    const Point c = bounds().center();
    if (std::hypot(p.x - c.x, p.y - c.y) < bounds().width() / 4)
        return;
    const int q = KnobGesture::fingerQuadrant(p, c);
    if (q != m_previousFinger) {
        // Passing from quadrant 0 to 1 sets the lowest step and from 1 to 0 the highest, so the
        // knob cannot jump between its ends. These returns leave m_previousFinger alone, which
        // holds the knob there until the finger goes back or enters another quadrant.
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
    // With the default start of 135 and travel of 270, an angle of -45 gives step 0, 90 gives
    // 63.5, cut to 63, and 225 gives 127.
    auto step = static_cast<std::int64_t>((180.0 - m_outBoundStartAngle + a) *
                                          static_cast<double>(m_knobResolution - 1) / m_angle);
    step = std::clamp<std::int64_t>(step, 0, m_knobResolution - 1);
    // The first turning move of a touch goes only halfway, which softens the jump to a distant
    // finger: from step 20 with the finger at 100 it sets 60.
    if (m_rotaryFirstMove) {
        step = static_cast<std::int64_t>(static_cast<double>(m_intValue + step) * 0.5);
        m_rotaryFirstMove = false;
    }
    changeValue(step);
}

void PXHovastoKnob::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty() || !m_drag.tracking)
        return;
    const Point p = touches.front()->locationInView(this);
    changeValueByFlick(KnobGesture::flickStep(m_intValue, m_drag.initialPosition, p,
                                              event.timestamp - m_drag.initialTime, maximum() - minimum(),
                                              minimum()));
    m_drag.tracking = false;
    sendActions(ControlEvent::TouchUpInside);
    setNeedsDisplay();
}

// Applies no flick; steps already reached by the moves stay.
void PXHovastoKnob::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_drag.tracking)
        return;
    m_drag.tracking = false;
    sendActions(ControlEvent::TouchCancel);
    setNeedsDisplay();
}
