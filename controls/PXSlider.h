// A fader: a thumb picture moved along a straight track by a horizontal drag that maps finger travel
// directly to value travel; style 1 stands it upright by turning the whole view. It sends value-changed
// on every move.
#pragma once

#include "controls/VYControl.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>

class PXSlider : public VYControl {
public:
    PXSlider(const orvane::platform::ui::Rect& frame, const orvane::platform::ui::Image& knobImage);

    std::int64_t style() const { return m_style; }
    void setStyle(std::int64_t style);
    // Clamps (a non-number becomes the maximum) and quantises; stores only when the step changes.
    void setValue(float value) override;
    std::int64_t resolution() const { return m_resolution; }
    void setResolution(std::int64_t r) { m_resolution = r; }
    std::int64_t centerDeadZone() const { return m_centerDeadZone; }
    void setCenterDeadZone(std::int64_t z) { m_centerDeadZone = z; }
    std::int64_t intValue() const { return m_intValue; }
    void setIntValue(std::int64_t v) { m_intValue = v; }
    const orvane::platform::ui::Rect& sliderRange() const { return m_sliderRange; }
    void setSliderRange(const orvane::platform::ui::Rect& r) { m_sliderRange = r; }
    void setImageEdgeInsets(const orvane::platform::ui::EdgeInsets& e) { m_imageEdgeInsets = e; }
    orvane::platform::ui::Layer& thumbLayer() { return *m_thumbLayer; }
    bool isTracking() const override { return m_trackingSlider; }

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;

private:
    void updateKnobPosition_();

    std::int64_t m_style = 0;
    std::int64_t m_resolution = 128;
    std::int64_t m_centerDeadZone = 0;
    std::int64_t m_intValue = 0;
    orvane::platform::ui::Rect m_sliderRange;
    orvane::platform::ui::EdgeInsets m_imageEdgeInsets;
    std::shared_ptr<orvane::platform::ui::Layer> m_thumbLayer;
    bool m_trackingSlider = false;
    orvane::platform::ui::Point m_startPosition;
    double m_startValue = 0;
};
