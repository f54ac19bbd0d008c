/*
 * Draws a circled mark with two stacked shape layers: an initial one shown in full and an animated
 * one that starts with nothing drawn and is traced along its path. Both come from
 * createCheckmarkLayer_, which copies the current shape, stroke width and size into the layer. Set
 * the shape before calling setAnimated, and call setAnimated before animateWithDuration, which
 * otherwise does nothing.
 */
#include "app/widgets/CheckMarkView.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>

using namespace orvane::platform::ui;

namespace {

const Color kSystemBlue = Color::rgb255(0, 122, 255);
const Color kSystemRed = Color::rgb255(255, 59, 48);
const Color kCheckColor = Color::rgb255(114, 190, 71);
const Color kTimeOverColor = Color::rgb255(225, 192, 76);
const Color kInfoColor = Color::rgb255(102, 173, 197);

} // namespace

CheckMarkView::CheckMarkView(const Rect& frame)
    : View(frame), m_initialLayerColor(kSystemBlue), m_animatedLayerColor(kSystemRed) {
    setBackgroundColor(Color::clear());
    initialLayer();
}

QPainterPath CheckMarkView::markPath(const std::string& shape, Size size) {
    const double w = size.width, h = size.height, cx = w / 2, cy = h / 2;
    Path path;
    // The circle begins at the bottom and runs clockwise once round.
    path.moveTo({cx, cy + w / 2}).addArc({cx, cy}, w / 2, 90, 450, true);
    // The two clock hands are equally long: 0.19799 * w along both axes is a diagonal of 0.28 * w.
    // In a 60-point square they run from (30, 30) to (30, 13.2) and to about (41.9, 41.9).
    if (shape == "TimeOver") {
        path.moveTo({cx, cy}).lineTo({cx, cy - 0.28 * w});
        path.moveTo({cx, cy}).lineTo({cx + 0.19799 * w, cy + 0.19799 * w});
    } else if (shape == "InfoMark") {
        // The bar and dot scale with the height while the circle scales with the width, so the
        // mark is in proportion in a square. At 60 by 60 the bar covers y 25 to 50 and the dot, of
        // radius 5, covers y 10 to 20.
        path.addRect({cx - h / 24, cy - h / 12, h / 12, h / 3 + h / 12});
        const double r = h / 12;
        path.moveTo({cx + r, cy - h / 4}).addArc({cx, cy - h / 4}, r, 0, 360, true);
    } else {
        // At 60 by 60 the tick runs from (16.2, 29.4) down to (26.4, 39.54) and up to (43.68,
        // 21.96).
        path.moveTo({cx - 0.23 * w, cy - 0.01 * w})
            .lineTo({cx - 0.06 * w, cy + 0.159 * w})
            .lineTo({cx + 0.228 * w, cy - 0.134 * w});
    }
    return path.qt();
}

Color CheckMarkView::colorForShape(const std::string& shape) {
    if (shape == "TimeOver")
        return kTimeOverColor;
    if (shape == "InfoMark")
        return kInfoColor;
    return kCheckColor;
}

std::shared_ptr<ShapeLayer> CheckMarkView::createCheckmarkLayer_(const Color& color, double strokeEnd) const {
    auto layer = ShapeLayer::make();
    layer->setFrame(bounds());
    layer->setFillColor(Color::clear());
    layer->setLineWidth(m_strokeWidth);
    layer->setPath(markPath(m_shape, bounds().size));
    layer->setStrokeEnd(strokeEnd);
    layer->setStrokeColor(color);
    layer->setLineCap(LineCap::Round);
    return layer;
}

ShapeLayer& CheckMarkView::initialLayer() {
    if (!m_initialLayer) {
        m_initialLayer = createCheckmarkLayer_(m_initialLayerColor, 1.0);
        layer().addSublayer(m_initialLayer);
    }
    return *m_initialLayer;
}

// Recolours an existing animated layer at once, but its path changes only when setAnimated builds
// a new one.
void CheckMarkView::setShape(const std::string& shape) {
    m_shape = shape;
    setAnimatedLayerColor(colorForShape(shape));
}

void CheckMarkView::setInitialLayerColor(const Color& color) {
    m_initialLayerColor = color;
    initialLayer().setStrokeColor(color);
}

void CheckMarkView::setAnimatedLayerColor(const Color& color) {
    m_animatedLayerColor = color;
    if (m_animatedLayer)
        m_animatedLayer->setStrokeColor(color);
}

void CheckMarkView::setStrokeWidth(double width) {
    m_strokeWidth = width;
    initialLayer().setLineWidth(width);
    if (m_animatedLayer)
        m_animatedLayer->setLineWidth(width);
}

void CheckMarkView::setAnimated(bool animated) {
    if (!animated)
        return;
    // A repeated call replaces the layer, so the mark starts undrawn again and old layers do not
    // pile up.
    if (m_animatedLayer)
        m_animatedLayer->removeFromSuperlayer();
    m_animatedLayer = createCheckmarkLayer_(m_animatedLayerColor, 0.0);
    layer().addSublayer(m_animatedLayer);
}

void CheckMarkView::animateWithDuration(double seconds) {
    if (!m_animatedLayer)
        return;
    m_animatedLayer->addAnimation(
        Animation::single(PropertyAnimation{"strokeEnd", 0, 1, seconds, TimingFunction::EaseInEaseOut}),
        kAnimationKey);
    // The layer was created with a stroke end of 0; setting it to 1 keeps the mark drawn once the
    // animation is over.
    m_animatedLayer->setStrokeEnd(1.0);
}

void CheckMarkView::layoutSubviews() {
    for (auto* l : {m_initialLayer.get(), m_animatedLayer.get()})
        if (l != nullptr)
            l->setFrame(bounds());
}
