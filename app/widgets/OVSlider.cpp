/*
 * Implements a horizontal slider whose handle sits at the left end of a lit part that runs up to
 * the maximum, with optional markers on the bar. Positions come from one function that turns a
 * span of values into a rectangle, and the bars are placed again after a change of value, range,
 * insets or layout. A touch on the handle becomes either a drag, whose speed moves the value, or a
 * quick flick, which moves it one step. Values from touches are clamped and announced; values set
 * by code through setValue are neither.
 */
#include "app/widgets/OVSlider.h"

#include "controls/BramelPalette.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;

namespace {

constexpr double kHandleCornerFraction = 0.25; // of the handle's width
constexpr double kHandleBorderWidth = 2.0;
constexpr double kLabelFontSize = 12.0;
constexpr double kAnimationSeconds = 0.3;
constexpr float kMinimumCellWidth = 2.0f;
const Color kHandleColor = Color::rgb255(18, 22, 31);
const Color kHandleBorderColor = Color::white(0.85);
const Color kMarkerColor = Color::rgb255(10, 179, 199);
const Color kUnsetBarColor{1, 0, 0, 1};

Point touchPoint(const TouchSet& touches, const View& view) {
    return touches.front()->locationInView(&view);
}

} // namespace

// Traveler markers.

void IZTTravelerIndicatorView::setNumMaxInputs(std::int64_t count) {
    count = std::max<std::int64_t>(count, 0);
    if (count == numMaxInputs())
        return;
    // A new count clears every marker, while an unchanged count returned above and keeps them.
    m_inputs.assign(static_cast<std::size_t>(count), 0);
}

void IZTTravelerIndicatorView::addInput(int index) {
    if (index < 0 || index >= numMaxInputs())
        return;
    m_inputs[static_cast<std::size_t>(index)] = 1;
}

void IZTTravelerIndicatorView::removeInput(int index) {
    if (index < 0 || index >= numMaxInputs())
        return;
    m_inputs[static_cast<std::size_t>(index)] = 0;
}

void IZTTravelerIndicatorView::setDataSource(const IZTTravelerIndicatorViewDataSource* source,
                                             std::weak_ptr<const void> lifetime) {
    m_dataSource = source;
    m_dataSourceLife = std::move(lifetime);
}

void IZTTravelerIndicatorView::draw(GraphicsContext& context, const Rect& rect) {
    context.clear(rect);
    // The source is a raw pointer, so the lifetime token is checked before it is used.
    if (m_dataSource == nullptr || m_dataSourceLife.expired())
        return;
    for (std::size_t i = 0; i < m_inputs.size(); ++i)
        if (m_inputs[i] == 1)
            context.fillRect(m_dataSource->rectForValue(static_cast<int>(i)), kMarkerColor);
}

// The slider.

OVSlider::OVSlider(const Rect& frame) : Control(frame) {
    m_backgroundView = std::make_shared<View>();
    m_backgroundView->setBackgroundColor(kUnsetBarColor);
    m_lightView = std::make_shared<View>();
    m_indicatorView = std::make_shared<IZTTravelerIndicatorView>();
    m_indicatorView->setBackgroundColor(Color::clear());
    m_indicatorView->setNumMaxInputs(m_resolution + 1);
    m_indicatorView->setDataSource(this, lifetime());
    m_valueHandle = std::make_shared<View>(Rect({0, 0}, m_handleSize));
    m_valueHandle->layer().setCornerRadius(m_handleSize.width * kHandleCornerFraction);
    m_valueHandle->setBackgroundColor(kHandleColor);
    m_valueHandle->layer().setBorderWidth(kHandleBorderWidth);
    m_valueHandle->layer().setBorderColor(kHandleBorderColor);
    // The parts ignore touches so that these reach the slider itself, which decides by the
    // handle's frame.
    for (auto* v : {m_backgroundView.get(), m_lightView.get(), static_cast<View*>(m_indicatorView.get()),
                    m_valueHandle.get()})
        v->setUserInteractionEnabled(false);
    // The order of adding is the order of drawing: bar, lit part, markers, then the handle on top.
    addSubview(m_backgroundView);
    addSubview(m_lightView);
    addSubview(m_indicatorView);
    addSubview(m_valueHandle);
    placeBars_();
}

void OVSlider::setMinValue(int value) {
    m_minValue = value;
    placeBars_();
}

void OVSlider::setResolution(int resolution) {
    // The resolution is a divisor in spanFrame_, so it is kept at 1 or more.
    m_resolution = std::max(resolution, 1);
    placeBars_();
    m_indicatorView->setNumMaxInputs(static_cast<std::int64_t>(m_resolution) + 1);
}

void OVSlider::setValue(int value, bool animated) {
    m_lowerValue = value;
    if (!animated) {
        placeBars_();
        updateValueText_();
        return;
    }
    // The text jumps to the new value at once while the bars glide to it.
    updateValueText_();
    View::animate(kAnimationSeconds, [this] { placeBars_(); });
}

void OVSlider::setSliderInsets(const EdgeInsets& insets) {
    // Adds half the handle's width on both sides so the handle does not stick out at the ends: a
    // handle 20 wide with an inset of 5 gives 15.
    const double half = m_handleSize.width / 2;
    m_insets = {insets.top, insets.left + half, insets.bottom, insets.right + half};
    placeBars_();
}

void OVSlider::setFormatter(std::shared_ptr<const KnobValueFormatter> formatter) {
    m_formatter = std::move(formatter);
    updateValueText_();
}

Label& OVSlider::valueLabel() {
    // The label is made on first request; a slider that is never asked for it shows no number.
    if (!m_upperLabel) {
        m_upperLabel = std::make_shared<Label>(m_valueHandle->frame());
        m_upperLabel->setBackgroundColor(Color::clear());
        m_upperLabel->setFont(BramelFont::defaultFontOfSize(kLabelFontSize));
        m_upperLabel->setTextColor(Color::white(1));
        m_upperLabel->setTextAlignment(TextAlignment::Center);
        m_upperLabel->setText("127");
        m_upperLabel->setUserInteractionEnabled(false);
        addSubview(m_upperLabel);
        updateValueText_();
    }
    return *m_upperLabel;
}

bool OVSlider::applyValue(int value) {
    value = std::clamp(value, m_minValue, maxValue());
    // A value that is unchanged after clamping sends no event, so dragging on at the end of the
    // range stays silent.
    if (value == m_lowerValue)
        return false;
    setLowerValue(value);
    sendActions(ControlEvent::ValueChanged);
    return true;
}

void OVSlider::changeValueByFlick(int value) {
    applyValue(value);
}

Rect OVSlider::spanFrame_(int from, int to) const {
    const Rect b = bounds();
    const float usable = static_cast<float>(b.width() - (m_insets.left + m_insets.right));
    const float resolution = static_cast<float>(m_resolution);
    // With minimum 0, resolution 128 and 256 usable points, the span 64 to 127 starts at g = 0.5,
    // which is 128 points in, and is (128 / 128 - 0.5) * 256 = 128 wide.
    const float g = static_cast<float>(from - m_minValue) / resolution;
    float x = static_cast<float>(b.minX() + m_insets.left) + g * usable;
    float w = (static_cast<float>(to - m_minValue + 1) / resolution - g) * usable;
    if (w < kMinimumCellWidth) {
        // Widens a narrow span about its centre: a width of 1 moves x left by 0.5 and becomes 2.
        x = x - (1.0f - w / 2.0f);
        w = kMinimumCellWidth;
    }
    return {x, b.minY() + m_insets.top, w, b.height() - (m_insets.top + m_insets.bottom)};
}

Rect OVSlider::litFrame_() const {
    // A value outside the range (a split point read from a file) keeps its number; its handle sits at
    // the bar's end.
    if (m_lowerValue > maxValue()) {
        const Rect whole = spanFrame_(m_minValue, maxValue());
        return {whole.maxX(), whole.minY(), 0, whole.height()};
    }
    return spanFrame_(std::max(m_lowerValue, m_minValue), maxValue());
}

Rect OVSlider::rectForValue(int value) const {
    // The marker view draws in its own coordinates, while the span is computed in the slider's.
    return m_indicatorView->convertRectFrom(spanFrame_(value, value), this);
}

void OVSlider::placeBars_() {
    m_backgroundView->setFrame(bounds().inset(m_insets));
    const Rect lit = litFrame_();
    m_lightView->setFrame(lit);
    m_indicatorView->setFrame(spanFrame_(m_minValue, maxValue()));
    m_indicatorView->setNeedsDisplay();
    m_valueHandle->setFrame({lit.minX() - m_handleSize.width / 2, lit.midY() - m_handleSize.height / 2,
                             m_handleSize.width, m_handleSize.height});
    if (m_upperLabel)
        m_upperLabel->setFrame(m_valueHandle->frame());
}

void OVSlider::layoutSubviews() {
    placeBars_();
}

void OVSlider::updateValueText_() {
    if (!m_upperLabel)
        return;
    if (m_formatter) {
        m_upperLabel->setText(m_formatter->getValueDisplay(m_lowerValue));
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_lowerValue);
    m_upperLabel->setText(text);
}

void OVSlider::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    const Point p = touchPoint(touches, *this);
    // Keeps the value as a fraction during the drag, so that slow moves add up instead of being
    // rounded away.
    m_fValue = static_cast<float>(m_lowerValue);
    m_initialTime = event.timestamp;
    m_initialPosition = m_trackingPosition = p;
    m_isFirstMoveTracking = true;
    m_trackingKnob = m_valueHandle->frame().contains(p);
    if (m_trackingKnob)
        sendActions(ControlEvent::TouchDown);
}

void OVSlider::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (!m_trackingKnob)
        return;
    // Until this time has passed the touch may still be a flick, so moves do not change the value
    // yet.
    if (event.timestamp - m_initialTime <= kFlickSeconds)
        return;
    const Point p = touchPoint(touches, *this);
    // The first move that counts just sets the reference point and time; otherwise the distance
    // covered during the wait would make the value jump.
    if (m_isFirstMoveTracking) {
        m_trackingTime = event.timestamp;
        m_trackingPosition = p;
        m_isFirstMoveTracking = false;
        return;
    }
    // Scales the speed to the range: a resolution of 128 gives 1, and 32 gives 0.5.
    const float sensitivity = std::sqrt(static_cast<float>(m_resolution) / 128.0f);
    const float dx = static_cast<float>(p.x - m_trackingPosition.x);
    const float dt = static_cast<float>(event.timestamp - m_trackingTime);
    // Two events with the same timestamp would divide by zero. The step depends on dx / dt, so the
    // same distance moves the value further when covered faster.
    if (dt > 0) {
        m_fValue += sensitivity * dx * static_cast<float>(knobStepSize()) / (dt * kSpeedDivisor);
        // Clamping the fraction as well means that turning back at an end takes effect at once,
        // with no overshoot to undo first.
        m_fValue = std::clamp(m_fValue, static_cast<float>(m_minValue), static_cast<float>(maxValue()));
    }
    applyValue(static_cast<int>(std::lround(m_fValue)));
    m_trackingTime = event.timestamp;
    m_trackingPosition = p;
}

void OVSlider::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (!m_trackingKnob)
        return;
    const Point p = touchPoint(touches, *this);
    int result = m_lowerValue;
    const double dx = p.x - m_initialPosition.x;
    // Flipped against dx because y grows downwards, so an upward flick counts as positive.
    const double dy = m_initialPosition.y - p.y;
    if (event.timestamp - m_initialTime < kFlickSeconds &&
        dx * dx + dy * dy > kFlickDistance * kFlickDistance) {
        // The larger movement decides the direction: dx = -5 with dy = 30 gives 30, so the value
        // goes up by one.
        const double dominant = std::fabs(dx) > std::fabs(dy) ? dx : dy;
        result = dominant > 0 ? m_lowerValue + 1 : m_lowerValue - 1;
    }
    // A touch that is no flick passes the current value, which changes nothing while it is in
    // range. Any value-changed event goes out before the touch-up.
    changeValueByFlick(result);
    sendActions(ControlEvent::TouchUpInside);
    m_trackingKnob = false;
}

void OVSlider::touchesCancelled(const TouchSet&, const TouchEvent&) {
    if (!m_trackingKnob)
        return;
    // Values already applied by the drag stay; a cancel does not go back to the starting value.
    sendActions(ControlEvent::TouchCancel);
    m_trackingKnob = false;
}
