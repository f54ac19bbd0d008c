/*
 * Turns touches into changes of an integer step and draws that step as squares, a numbered box or
 * a knob. touchesBegan records where the finger landed, the first move only sets the reference
 * point and time, and later moves go to trackLinear_ or trackRotary_. Both of these end in
 * changeValue, which stores the step, asks for a redraw and sends ValueChanged only when the step
 * differs. The base class holds a second, unsnapped value in which small linear drags add up.
 * Setters called from outside redraw but send no action.
 */
#include "app/voicing/BramelVEValueControl.h"

#include "controls/KnobGesture.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace orvane::platform::ui;

namespace {

const Color kHoleColor = Color::rgb255(1, 26, 59, 0.6);
constexpr float kPlainDragPerPoint = 0.004f;
// Far larger than the knob, so pies drawn with this radius reach past its edge and the ellipse
// clip in drawKnob_ gives them their round outline.
constexpr double kEraseRadius = 1000.0;

// Each channel second * w + first * (1 - w), w limited to 0..1.
Color mix(const Color& first, const Color& second, double w) {
    w = std::clamp(w, 0.0, 1.0);
    return {second.red * w + first.red * (1 - w), second.green * w + first.green * (1 - w),
            second.blue * w + first.blue * (1 - w), second.alpha * w + first.alpha * (1 - w)};
}

std::int32_t i32(std::int64_t v) {
    return static_cast<std::int32_t>(v);
}

} // namespace

// The qualified base call sets the maximum without this class's override, so the step size is
// worked out once, at the end, from the final range.
BramelVEValueControl::BramelVEValueControl(const Rect& frame) : VYControl(frame) {
    VYControl::setMaximum(1.0f);
    setBackgroundColor(Color::clear());
    setMultipleTouchEnabled(false);
    updateStepSize_();
}

// Derived from the step, so it can differ from dragValue() in the middle of a drag.
float BramelVEValueControl::value() const {
    return CParameter::RegulateFromInt(i32(m_intValue), i32(m_knobResolution), 0);
}

// Stores v unsnapped in the base class and its nearest step here. No action is sent, so outside
// code can set the control without hearing itself back.
void BramelVEValueControl::setValue(float v) {
    storeValue_(v);
    m_intValue = CParameter::QuantizeToInt(v, i32(m_knobResolution), 0);
    setNeedsDisplay();
}

void BramelVEValueControl::setMinimum(float v) {
    VYControl::setMinimum(v);
    updateStepSize_();
}

void BramelVEValueControl::setMaximum(float v) {
    VYControl::setMaximum(v);
    updateStepSize_();
}

void BramelVEValueControl::updateStepSize_() {
    // The range is divided among the gaps between steps, one fewer than the steps: 128 steps over
    // 0..1 give 1/127. The resolution setters keep at least two steps, so the divisor is 1 or
    // more.
    m_knobStepSize = (maximum() - minimum()) / static_cast<float>(m_knobResolution - 1);
}

void BramelVEValueControl::setKnobResolution(std::int64_t n) {
    // Anything below 3 becomes 2, the smallest count that leaves a gap between steps and so a
    // non-zero divisor.
    if (n < 3)
        n = 2;
    if (n == m_knobResolution)
        return;
    m_knobResolution = n;
    // The reachable steps can't outnumber all steps, so lowering the resolution pulls the valid
    // count down with it.
    if (m_knobValidResolution > n)
        m_knobValidResolution = n;
    updateStepSize_();
    setNeedsDisplay();
}

void BramelVEValueControl::setKnobValidResolution(std::int64_t n) {
    if (n < 3)
        n = 2;
    if (n == m_knobValidResolution)
        return;
    m_knobValidResolution = n;
    // The same rule from the other side: a larger valid count raises the whole resolution. With
    // both at 128, asking for 200 valid steps makes both 200.
    if (m_knobResolution < n)
        m_knobResolution = n;
    updateStepSize_();
    setNeedsDisplay();
}

bool BramelVEValueControl::changeValue(std::int64_t step) {
    step = std::clamp<std::int64_t>(step, 0, m_knobResolution - 1);
    // Returning here leaves the unsnapped base value alone, which lets trackLinear_ gather moves
    // smaller than one step. When the step does change, the setValue below replaces that value
    // with the step's own.
    if (step == m_intValue)
        return false;
    m_intValue = step;
    setValue(CParameter::RegulateFromInt(i32(step), i32(m_knobResolution), 0));
    sendActions(ControlEvent::ValueChanged);
    return true;
}

void BramelVEValueControl::setMode(std::int64_t mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Angles are in degrees with y growing downward: -90 is the top, where a centred knob has its
    // zero, and 135 is the lower left, where a plain knob starts.
    m_starAngle = mode == 1 ? -90.0f : 135.0f;
    setNeedsDisplay();
}

// drawKnob_ uses r as the full width of the hole, so 10 gives a hole 10 points across.
void BramelVEValueControl::setHoleRadius(double r) {
    m_holeRadius = r;
    setNeedsDisplay();
}

void BramelVEValueControl::setKnobColor(const Color& c) {
    m_knobColor = c;
    setNeedsDisplay();
}

void BramelVEValueControl::setTintColor(const Color& c) {
    m_tintColor = c;
    setNeedsDisplay();
}

void BramelVEValueControl::setSecondaryValue(float v) {
    m_secondaryValue = v;
    setNeedsDisplay();
}

void BramelVEValueControl::setKnobInsets(const EdgeInsets& insets) {
    m_knobInsets = insets;
    setNeedsDisplay();
}

int BramelVEValueControl::fingerPosition(Point p) const {
    return KnobGesture::fingerQuadrant(p, centerPoint());
}

double BramelVEValueControl::calcLinearSens() const {
    return KnobGesture::linearSensitivity(m_knobResolution);
}

// The square around the circle tested by inKnobsDeadBand: for a control 40 wide the side is 20 and
// the circle's radius 10.
Rect BramelVEValueControl::deadbandRect() const {
    const double side = hitRect().width() / 2;
    const Point c = centerPoint();
    return {c.x - side / 2, c.y - side / 2, side, side};
}

bool BramelVEValueControl::inKnobsDeadBand(Point p) const {
    const Point c = centerPoint();
    return std::hypot(p.x - c.x, p.y - c.y) < hitRect().width() / 4;
}

// Touches.

void BramelVEValueControl::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    m_trackingPosition = p;
    m_previousFingerPosition = fingerPosition(p);
    m_isFirstMoveTracking = true;
    m_rotaryFirstChange = true;
    // Remembered until the touch ends: moves, end and cancel do nothing unless the touch began
    // inside the control.
    m_trackingKnob = hitRect().contains(p);
    if (m_trackingKnob && !isSwitch())
        sendActions(ControlEvent::TouchDown);
    setNeedsDisplay();
}

void BramelVEValueControl::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty() || !m_trackingKnob || isSwitch())
        return;
    const Point p = touches.front()->locationInView(this);
    const double t = event.timestamp;
    // The first move changes no value. It supplies the time and position from which the next
    // move's distance and speed are measured.
    if (m_isFirstMoveTracking) {
        m_trackingTime = t;
        m_trackingPosition = p;
        m_isFirstMoveTracking = false;
        return;
    }
    if (PXSliderButton::trackingMode() == 0) {
        trackLinear_(p, t);
    } else {
        trackRotary_(p);
    }
}

void BramelVEValueControl::trackLinear_(Point p, double t) {
    // y grows downward, so an upward drag gives a positive distance and raises the value.
    const double dy = m_trackingPosition.y - p.y;
    float next;
    if (m_usingVelocity) {
        const double dt = t - m_trackingTime;
        // A move at the same instant (or earlier) carries no speed: it is ignored, and its distance counts
        // with the next move.
        if (!(dt > 0))
            return;
        const double d = KnobGesture::speedTerm(dy, dt, calcLinearSens());
        // Multiplying by the absolute value squares the speed term but keeps its sign: 3 moves
        // nine step sizes up, -3 nine down, so fast drags cover far more range than slow ones.
        next = dragValue() + static_cast<float>(std::fabs(d) * d) * m_knobStepSize;
    } else {
        // Without the speed rule, 100 points add 0.4, whatever the resolution, so a range of 0..1
        // takes 250 points.
        next = dragValue() + static_cast<float>(dy) * kPlainDragPerPoint;
    }
    // Leaves before the time and position are updated, so a result that is infinite or not a
    // number can't reach the stored value.
    if (!std::isfinite(next))
        return;
    m_trackingTime = t;
    next = next < minimum() ? minimum() : std::min(next, maximum());
    // The unsnapped value must be stored before changeValue, which returns early when the step
    // stays the same. Without this line a slow drag would start again from the same value at each
    // move and never reach the next step.
    storeValue_(next);
    changeValue(CParameter::QuantizeToInt(next, i32(m_knobResolution), 0));
    m_trackingPosition = p;
}

void BramelVEValueControl::trackRotary_(Point p) {
    // Close to the centre a tiny movement swings the angle widely, so such points are ignored.
    if (inKnobsDeadBand(p))
        return;
    const int q = fingerPosition(p);
    if (q != m_previousFingerPosition) {
        // The finger crossed the open bottom of the scale from the left (0) to the right (1), so
        // the knob stays at its lowest step instead of jumping to the highest. The previous
        // position is left at 0, which holds the knob there until the finger goes back or over the
        // top. The next case mirrors this for the highest step.
        if (m_previousFingerPosition == 0 && q == 1) {
            changeValue(0);
            return;
        }
        if (m_previousFingerPosition == 1 && q == 0) {
            changeValue(m_knobResolution - 1);
            return;
        }
        m_previousFingerPosition = q;
    }
    const double a = KnobGesture::turningAngle(p, centerPoint());
    // Maps the angle onto the scale. With the default start of 135, span of 270 and 128 steps, an
    // angle of 90 gives (45 + 90) * 127 / 270 = 63.5, cut to step 63.
    auto step = static_cast<std::int64_t>((180.0 - m_outBoundStartAngle + a) *
                                          static_cast<double>(m_knobResolution - 1) / m_angle);
    step = std::clamp<std::int64_t>(step, 0, m_knobResolution - 1);
    // The first change of a touch goes only halfway to the finger, which softens the jump: at step
    // 20 with the finger at 100 it lands on 60.
    if (m_rotaryFirstChange) {
        m_rotaryFirstChange = false;
        step = static_cast<std::int64_t>(static_cast<double>(m_intValue + step) * 0.5);
    }
    changeValue(step);
}

void BramelVEValueControl::touchesEnded(const TouchSet&, const TouchEvent&) {
    if (!m_trackingKnob)
        return;
    if (!isSwitch()) {
        sendActions(ControlEvent::TouchUpInside);
    } else {
        const float s = (maximum() - minimum()) / static_cast<float>(m_knobResolution - 1);
        float v = value() + s;
        // The last reachable step plus half a step. One step beyond the last exceeds it and wraps
        // to the minimum, while the half step of slack keeps float rounding from wrapping too
        // early.
        const float top =
            CParameter::RegulateFromInt(i32(m_knobValidResolution - 1), i32(m_knobResolution), 0) + s / 2;
        if (v > top) {
            v = minimum();
        } else if (v < minimum()) {
            v = minimum();
        } else {
            v = std::min(v, maximum());
        }
        storeValue_(v);
        changeValue(CParameter::QuantizeToInt(v, i32(m_knobResolution), 0));
        sendActions(ControlEvent::ValueChanged);
    }
    m_trackingKnob = false;
    setNeedsDisplay();
}

// Ends the touch without restoring the earlier step: changes already made by the drag stay.
void BramelVEValueControl::touchesCancelled(const TouchSet&, const TouchEvent&) {
    if (!m_trackingKnob)
        return;
    sendActions(ControlEvent::TouchCancel);
    m_trackingKnob = false;
    setNeedsDisplay();
}

// Drawing.

void BramelVEValueControl::draw(GraphicsContext& ctx, const Rect& rect) {
    ctx.clear(rect);
    const Rect r = bounds().inset(m_knobInsets);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The switch test comes first, so a control with few steps is drawn as squares whatever its
    // mode.
    if (isSwitch()) {
        drawSwitch_(ctx, r);
    } else if (m_mode == 2) {
        drawSelector_(ctx, r);
    } else {
        drawKnob_(ctx, r);
    }
}

void BramelVEValueControl::drawSwitch_(GraphicsContext& ctx, const Rect& r) const {
    const std::int64_t count = m_knobValidResolution;
    // Up to four squares share a row and fill its width: six steps in 80 points give squares of 20
    // in two rows, with step 5 in the second column of the second row.
    const double b = r.width() / static_cast<double>(std::min<std::int64_t>(count, 4));
    // Right for the 1 to 8 steps a switch can have: 4 / 5 + 1 is one row, 5 / 5 + 1 is two.
    const std::int64_t rows = count / 5 + 1;
    const double top = r.minY() + (r.height() - b * static_cast<double>(rows)) / 2;
    const Color outline = mix(Color::white(1, 0.7), m_tintColor, 0.6);
    for (std::int64_t i = 0; i < count; ++i) {
        const double x = r.minX() + b * static_cast<double>(i % 4);
        const double y = top + b * static_cast<double>(i / 4);
        ctx.strokeRect({x + 2, y + 2, b - 4, b - 4}, outline, 2);
        if (i == m_intValue)
            ctx.fillRect({x + 4, y + 4, b - 8, b - 8}, m_knobColor);
    }
}

void BramelVEValueControl::drawSelector_(GraphicsContext& ctx, const Rect& r) const {
    const Color outline = mix(Color::white(1, 0.7), m_tintColor, 0.6);
    const double side = r.width() - 4;
    const Rect box{r.minX() + 2, r.minY() + (r.height() - side) / 2, side, side};
    ctx.strokeRect(box, outline, 2);
    ctx.drawText(std::to_string(m_intValue), box, Font::named("Helvetica", 16), outline,
                 TextAlignment::Center);
}

void BramelVEValueControl::drawKnob_(GraphicsContext& ctx, const Rect& r) const {
    // The value as a share of the scale, 0..1, or -0.5..0.5 for a centred knob. Times 270 degrees,
    // the centred form reaches 135 degrees to either side of the top.
    const double m = static_cast<double>(m_intValue) / static_cast<double>(m_knobResolution - 1) -
                     (m_mode == 1 ? 0.5 : 0.0);
    const Point c = r.center();

    // Outer ring with the secondary value's arc.
    ctx.save();
    ctx.clipToEllipse(r);
    ctx.fillEllipse(r.insetBy(1, 1), mix(Color::white(1, 0.7), m_tintColor, 0.3));
    if (m_secondaryValue != 0) {
        const double v = m_starAngle + m_angle * m;
        const double sweep = m_secondaryValue * 270.0 * (m_mode == 1 ? 0.5 : 1.0);
        // 405 is the end of the scale, 135 + 270. From the middle at 270, a secondary value of
        // 0.75 would sweep 202.5 degrees to 472.5 and is cut to 405.
        const double end = std::min(v + sweep, 405.0);
        Path arc;
        arc.moveTo(c).addArc(c, kEraseRadius, v, end, sweep > 0).close();
        ctx.fillPath(arc, m_tintColor);
    }
    // Clear mode erases whatever the fill covers, so the white has no effect on the result. The
    // ring and arc are painted as full shapes first and then hollowed out, which leaves only a
    // thin rim; erasing earlier would let the arc fill the middle again.
    ctx.setBlendMode(BlendMode::Clear);
    const double inner = r.width() / 2 - 2;
    ctx.fillEllipse({c.x - inner, c.y - inner, 2 * inner, 2 * inner}, Color::white(1, 1));
    Path gap;
    // The wedge below passes true for a growing angle, so false runs from 135 the other way to 405
    // (that is, 45) and erases the 90 degrees at the bottom that the scale leaves free.
    gap.moveTo(c)
        .addArc(c, kEraseRadius, m_outBoundStartAngle, m_outBoundStartAngle + m_angle, false)
        .close();
    ctx.fillPath(gap, Color::white(1, 1));
    ctx.setBlendMode(BlendMode::Normal);
    ctx.restore();

    // Value wedge and the hole.
    const Rect w = r.insetBy(2, 2);
    ctx.save();
    ctx.clipToEllipse(w);
    if (m != 0) {
        Path wedge;
        wedge.moveTo(c).addArc(c, kEraseRadius, m_starAngle, m_starAngle + m * m_angle, m > 0).close();
        ctx.fillPath(wedge, m_knobColor);
    }
    const Rect hole{c.x - m_holeRadius / 2, c.y - m_holeRadius / 2, m_holeRadius, m_holeRadius};
    // The hole is erased before it is filled because its colour is translucent; otherwise the
    // wedge would show through.
    ctx.setBlendMode(BlendMode::Clear);
    ctx.fillEllipse(hole, Color::white(1, 1));
    ctx.setBlendMode(BlendMode::Normal);
    ctx.fillEllipse(hole, kHoleColor);
    ctx.restore();
}
