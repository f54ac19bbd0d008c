// A horizontal slider: a track tinted left and right of a thumb (a drawn circle or a picture per
// state); dragging the thumb moves the value continuously between minimum and maximum and sends
// value-changed while it moves (or once at touch-up when not continuous).
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <map>

namespace orvane::platform::ui {

class Slider : public Control {
public:
    explicit Slider(const Rect& frame = {0, 0, 200, 31});

    float value() const { return m_value; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return m_min; }
    float maximumValue() const { return m_max; }
    void setMinimumValue(float v);
    void setMaximumValue(float v);
    void setContinuous(bool c) { m_continuous = c; }
    void setMinimumTrackTintColor(const Color& c) {
        m_minTint = c;
        setNeedsDisplay();
    }
    void setMaximumTrackTintColor(const Color& c) {
        m_maxTint = c;
        setNeedsDisplay();
    }
    void setThumbImage(const Image& image, ControlState state = ControlState::Normal);
    Image currentThumbImage() const;
    // The thumb's rectangle in the bounds for the current value.
    Rect thumbRect() const;

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    bool isTracking() const override { return m_dragging; }
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    Size thumbSize_() const;
    float valueAt_(double x) const;

    float m_value = 0;
    float m_min = 0;
    float m_max = 1;
    bool m_continuous = true;
    bool m_dragging = false;
    double m_grabOffset = 0;
    Color m_minTint = Color::rgb255(0, 122, 255);
    Color m_maxTint = Color::white(0.47, 0.32);
    std::map<std::uint32_t, Image> m_thumbs;
};

} // namespace orvane::platform::ui
