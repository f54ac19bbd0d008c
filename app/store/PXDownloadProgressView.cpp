/*
 * Draws a progress ring with its texts, and keeps one such indicator centred on an overlay between
 * startAnimation and stopAnimation. The overlay holds progress and title itself, so both can be
 * set while no indicator exists, and startAnimation hands them to the new one. While an indicator
 * is there, the setters pass each change on to it, and it redraws itself.
 */
#include "app/store/PXDownloadProgressView.h"

#include "controls/BramelPalette.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::morv {

namespace ui = orvane::platform::ui;

void PXRoundProgressIndicator::setValue(float value) {
    value_ = value;
    setNeedsDisplay();
}
void PXRoundProgressIndicator::setColor(const ui::Color& color) {
    color_ = color;
    setNeedsDisplay();
}
void PXRoundProgressIndicator::setShowsValue(bool shows) {
    showsValue_ = shows;
    setNeedsDisplay();
}
void PXRoundProgressIndicator::setValueText(const std::string& text) {
    valueText_ = text;
    setNeedsDisplay();
}
void PXRoundProgressIndicator::setTitle(const std::string& title) {
    title_ = title;
    setNeedsDisplay();
}

void PXRoundProgressIndicator::draw(ui::GraphicsContext& context, const ui::Rect&) {
    const ui::Rect b = bounds();
    const double line = 8.0;
    // A stroke lies half on each side of its path, so the ring moves in by 4 for that half and by
    // 1 more as a margin: a 160 wide view gets a ring 150 wide.
    const ui::Rect ring = b.insetBy(line / 2 + 1, line / 2 + 1);
    context.strokeEllipse(ring, ui::Color::white(1.0, 0.15), line);
    if (value_ > 0.0f) {
        ui::Path arc;
        // The arc starts at -90 degrees, the top of the ring; a value of 0.25 ends it at 0 and 1.0
        // at 270.
        arc.addArc(ring.center(), ring.width() / 2, -90.0,
                   -90.0 + 360.0 * std::clamp(double(value_), 0.0, 1.0), true);
        context.strokePath(arc, color_, line);
    }
    if (showsValue_) {
        context.drawText(valueText_, {b.minX(), b.midY() - 26, b.width(), 40},
                         BramelFont::defaultMediumFontOfSize(32), color_, ui::TextAlignment::Center);
    }
    context.drawText(title_, {b.minX() + 16, b.midY() + 16, b.width() - 32, 22},
                     BramelFont::defaultFontOfSize(15), ui::Color::white(1.0, 0.9),
                     ui::TextAlignment::Center);
}

void PXDownloadProgressView::startAnimation() {
    // A second call would add another indicator and lose track of the first, which could then not
    // be removed.
    if (animated_)
        return;
    animated_ = true;
    auto indicator = std::make_shared<PXRoundProgressIndicator>();
    indicator->setColor(BramelColor::touchLabelColor());
    indicator->setShowsValue(true);
    indicator->setBackgroundColor(ui::Color::clear());
    indicator->setValue(progress_);
    indicator->setTitle(title_);
    addSubview(indicator);
    // Only a weak reference is kept: the view tree owns the indicator.
    indicator_ = indicator;
    setNeedsLayout();
    layoutIfNeeded();
}

void PXDownloadProgressView::stopAnimation() {
    if (!animated_)
        return;
    animated_ = false;
    if (auto indicator = indicator_.lock())
        indicator->removeFromSuperview();
    indicator_.reset();
}

void PXDownloadProgressView::layoutSubviews() {
    if (auto indicator = indicator_.lock()) {
        const ui::Rect b = bounds();
        // Cutting the centre to a whole number keeps the frame off half points: a middle of 187.5
        // puts the left edge at 107.
        indicator->setFrame({std::trunc(b.midX()) - kIndicatorSize / 2,
                             std::trunc(b.midY()) - kIndicatorSize / 2, kIndicatorSize, kIndicatorSize});
    }
}

void PXDownloadProgressView::setProgress(float progress) {
    // NaN and the infinities become 0, since clamp would let NaN through to the int conversion
    // below.
    progress_ = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
    char value[16];
    // The cast cuts off, so 0.999 reads "99 %" and "100 %" appears only at 1.0.
    std::snprintf(value, sizeof value, "%d %%", int(double(progress_) * 100.0));
    if (auto indicator = indicator_.lock()) {
        indicator->setValue(progress_);
        indicator->setValueText(value);
    }
}

void PXDownloadProgressView::setTitle(const std::string& title) {
    title_ = title;
    if (auto indicator = indicator_.lock())
        indicator->setTitle(title);
}

} // namespace vesk::morv
