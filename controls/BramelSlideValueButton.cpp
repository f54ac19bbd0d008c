/*
 * Changes an integer by arrow taps, vertical drags and short flicks. Taps go through setValue,
 * which refuses while a drag is tracked; drags and flicks go straight to setValueInternal_, which
 * clamps the number and refreshes the text, the label and the arrow states. During a drag m_fValue
 * gathers the fractions and m_value follows as its rounded form. The touch handlers share m_drag,
 * so a move or an end counts only after a touch-down inside the bounds.
 */
#include "controls/BramelSlideValueButton.h"

#include "controls/KnobGesture.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;

namespace {
constexpr double kStripWidth = 40.0;  // between the two arrow buttons
constexpr double kArrowInsetW = 34.0; // arrow pictures are (w/2 - 34) x (h - 22)
constexpr double kArrowInsetH = 22.0;
constexpr double kDisabledArrowAlpha = 0.4;
} // namespace

BramelSlideValueButton::BramelSlideValueButton(const Rect& frame) : Control(frame) {
    const double w = bounds().width(), h = bounds().height();
    // Each arrow gets half the width less half the strip: a field 120 wide has arrows at 0..40 and
    // 80..120.
    m_decButton = std::make_shared<Button>(Rect(0, 0, w / 2 - kStripWidth / 2, h));
    m_incButton = std::make_shared<Button>(Rect(w / 2 + kStripWidth / 2, 0, w / 2 - kStripWidth / 2, h));
    m_incButton->addTarget(
        this, [this](Control&, std::uint32_t) { touchUpInc(); }, ControlEvent::TouchUpInside);
    m_decButton->addTarget(
        this, [this](Control&, std::uint32_t) { touchUpDec(); }, ControlEvent::TouchUpInside);
    addSubview(m_decButton);
    addSubview(m_incButton);
    m_backgroundView = std::make_shared<View>(bounds().inset(m_valueInsets));
    m_backgroundView->setUserInteractionEnabled(false);
    addSubview(m_backgroundView);
    updateButtonImage_();
}

// A new label starts with m_text, because values set before it existed were stored only there. Its
// frame uses the insets of that moment; setValueInsets does not move an existing label.
Label& BramelSlideValueButton::valueLabel() {
    if (!m_label) {
        m_label = std::make_shared<Label>(bounds().inset(m_valueInsets));
        m_label->setBackgroundColor(Color::clear());
        m_label->setTextAlignment(TextAlignment::Center);
        m_label->setTextColor(Color::white(1, 1));
        m_label->setUserInteractionEnabled(false);
        m_label->setText(m_text);
        addSubview(m_label);
    }
    return *m_label;
}

void BramelSlideValueButton::setKeyColor(const Color& c) {
    m_keyColor = c;
    updateButtonImage_();
}

// Takes 64 bits so that a step past the 32-bit limits is clamped instead of wrapping. The inner
// max keeps the upper limit from falling below the lower one when the resolution is 0 or less.
std::int32_t BramelSlideValueButton::clampValue_(std::int64_t v) const {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, m_minValue, std::max(m_minValue, maxValue())));
}

void BramelSlideValueButton::setValue(std::int32_t v) {
    if (m_drag.tracking)
        return;
    setValueInternal_(v);
}

void BramelSlideValueButton::setValueInternal_(std::int32_t v) {
    m_value = clampValue_(v);
    // During a drag the fraction must survive, or slow moves that each add less than half a step
    // would never change the value.
    if (!m_drag.tracking)
        m_fValue = static_cast<float>(m_value);
    if (m_formatter) {
        m_text = m_formatter->getValueDisplay(m_value);
    } else {
        char buffer[16];
        // Ranges that start below zero show a sign: 5 reads +5 there and 5 elsewhere.
        std::snprintf(buffer, sizeof buffer, m_minValue < 0 ? "%+d" : "%d", m_value);
        m_text = buffer;
    }
    if (m_label)
        m_label->setText(m_text);
    setNeedsDisplay();
    m_incButton->setEnabled(v < maxValue());
    m_decButton->setEnabled(v > m_minValue);
}

// The division cuts the value to a multiple of the rate before the step is added: 64 at rate 10
// becomes 60, then 70. ValueChanged is sent even when the value stays the same.
void BramelSlideValueButton::touchUpInc() {
    const std::int64_t base = (m_value / m_incButtonRate) * static_cast<std::int64_t>(m_incButtonRate);
    setValue(clampValue_(base + m_incButtonRate));
    sendActions(ControlEvent::ValueChanged);
}

void BramelSlideValueButton::touchUpDec() {
    const std::int64_t base = (m_value / m_incButtonRate) * static_cast<std::int64_t>(m_incButtonRate);
    setValue(clampValue_(base - m_incButtonRate));
    sendActions(ControlEvent::ValueChanged);
}

// Renders the arrows in the current m_keyColor, so it must run again after a colour change. A 120
// x 40 field gets 26 x 18 pictures; the limit of 1 keeps small fields from asking for a zero or
// negative size.
void BramelSlideValueButton::updateButtonImage_() {
    const double w = bounds().width(), h = bounds().height();
    const Size size{std::max(1.0, w / 2 - kArrowInsetW), std::max(1.0, h - kArrowInsetH)};
    const double scale = mainScreenScale();
    const std::vector<Point> inc{{1, 0}, {size.width, size.height / 2}, {1, size.height}};
    const std::vector<Point> dec{{size.width - 1, 0}, {0, size.height / 2}, {size.width - 1, size.height}};
    auto outline = [&](const std::vector<Point>& pts, const Color& c) {
        return renderImage(size, scale,
                           [&](GraphicsContext& ctx) { ctx.strokePath(Path().addPolygon(pts), c, 0.5); });
    };
    auto filled = [&](const std::vector<Point>& pts) {
        return renderImage(size, scale,
                           [&](GraphicsContext& ctx) { ctx.fillPath(Path().addPolygon(pts), m_keyColor); });
    };
    const Color dim = m_keyColor.withAlpha(m_keyColor.alpha * kDisabledArrowAlpha);
    for (auto& [button, pts] : {std::pair{m_incButton, inc}, std::pair{m_decButton, dec}}) {
        button->setImage(outline(pts, m_keyColor), ControlState::Normal);
        button->setImage(filled(pts), ControlState::Highlighted);
        button->setImage(outline(pts, dim), ControlState::Disabled);
    }
}

void BramelSlideValueButton::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    m_drag.begin(p, event.timestamp, bounds().contains(p));
    if (m_drag.tracking)
        sendActions(ControlEvent::TouchDown);
    setNeedsDisplay();
}

void BramelSlideValueButton::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty())
        return;
    const Point p = touches.front()->locationInView(this);
    if (!m_drag.acceptMove(p, event.timestamp))
        return;
    const auto dt = m_drag.stepTime(event.timestamp);
    if (!dt)
        return;
    // Upward movement is positive. With 128 steps, 14 points in 0.02 s give d = 14 / (0.02 * 140)
    // = 5, and the signed square adds 25 to the value.
    const double d = KnobGesture::speedTerm(m_drag.trackingPosition.y - p.y, *dt,
                                            KnobGesture::linearSensitivity(m_resolution));
    float next = m_fValue + static_cast<float>(d * std::fabs(d));
    // A NaN would pass through the clamp and stay in m_fValue for the moves that follow.
    if (!std::isfinite(next))
        next = m_fValue;
    m_fValue = std::clamp(next, static_cast<float>(m_minValue),
                          static_cast<float>(std::max(m_minValue, maxValue())));
    const std::int32_t v = clampValue_(std::llround(m_fValue));
    if (v != m_value) {
        setValueInternal_(v);
        sendActions(ControlEvent::ValueChanged);
    }
    m_drag.trackingPosition = p;
}

void BramelSlideValueButton::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (touches.empty() || !m_drag.tracking)
        return;
    const Point p = touches.front()->locationInView(this);
    const double dx = p.x - m_drag.initialPosition.x, dy = m_drag.initialPosition.y - p.y;
    // Moves within the start delay were ignored, so a quick touch changes the value by one step
    // here: right or up adds, left or down subtracts, and equal distances count as vertical.
    if (event.timestamp - m_drag.initialTime < KnobGesture::kStartDelay &&
        dx * dx + dy * dy > KnobGesture::kFlickDistanceSquared) {
        const int direction = std::fabs(dx) > std::fabs(dy) ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
        const std::int32_t v = clampValue_(static_cast<std::int64_t>(m_value) + direction);
        if (v != m_value) {
            setValueInternal_(v);
            sendActions(ControlEvent::ValueChanged);
        }
    }
    // Tracking is still on while the action runs, so a setValue called from its handler is
    // ignored.
    sendActions(ControlEvent::TouchUpInside);
    m_drag.tracking = false;
    setNeedsDisplay();
}

// Keeps the value the drag had reached. Tracking must end here too, or setValue would go on
// refusing values.
void BramelSlideValueButton::touchesCancelled(const TouchSet& touches, const TouchEvent&) {
    if (touches.empty() || !m_drag.tracking)
        return;
    sendActions(ControlEvent::TouchCancel);
    m_drag.tracking = false;
    setNeedsDisplay();
}
