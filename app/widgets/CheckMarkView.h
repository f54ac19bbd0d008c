// A mark inside a circle, stroked by two shape layers: a static one and one that draws itself
// ("CheckMark" tick, "TimeOver" clock hands or "InfoMark" bar and dot). The alert cards show it.
// Main thread only.
#pragma once

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class CheckMarkView : public orvane::platform::ui::View {
public:
    static constexpr const char* kAnimationKey = "animateCheckmark";

    explicit CheckMarkView(const orvane::platform::ui::Rect& frame = {});

    const std::string& shape() const { return m_shape; }
    // Stores the name and gives the self-drawing mark the shape's colour; the static mark keeps its path.
    void setShape(const std::string& shape);
    orvane::platform::ui::Color initialLayerColor() const { return m_initialLayerColor; }
    void setInitialLayerColor(const orvane::platform::ui::Color& color);
    orvane::platform::ui::Color animatedLayerColor() const { return m_animatedLayerColor; }
    void setAnimatedLayerColor(const orvane::platform::ui::Color& color);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    // YES adds the self-drawing mark (stroke end 0) above the static one; NO does nothing.
    void setAnimated(bool animated);
    // Draws the self-drawing mark over `seconds`; nothing without one.
    void animateWithDuration(double seconds);

    // The mark's outline for a view of `size` (a circle, then the shape's strokes).
    static QPainterPath markPath(const std::string& shape, orvane::platform::ui::Size size);
    static orvane::platform::ui::Color colorForShape(const std::string& shape);

    orvane::platform::ui::ShapeLayer& initialLayer();
    orvane::platform::ui::ShapeLayer* animatedLayer() const { return m_animatedLayer.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<orvane::platform::ui::ShapeLayer>
    createCheckmarkLayer_(const orvane::platform::ui::Color& color, double strokeEnd) const;
    orvane::platform::ui::Color m_initialLayerColor;
    double m_strokeWidth = 4.0;
    std::string m_shape = "CheckMark";
    orvane::platform::ui::Color m_animatedLayerColor;
    std::shared_ptr<orvane::platform::ui::ShapeLayer> m_animatedLayer;
    std::shared_ptr<orvane::platform::ui::ShapeLayer> m_initialLayer;
};
