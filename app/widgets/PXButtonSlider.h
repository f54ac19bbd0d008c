// An invisible strip that turns a vertical drag into a float value: after the first 0.12 s the value
// follows the finger, upwards increasing, the whole range over `sliderSize` points. Main thread only.
#pragma once

#include "platform/ui/Control.h"

#include <cstdint>

class PXButtonSlider : public orvane::platform::ui::Control {
public:
    static constexpr double kSettleSeconds = 0.12; // moves until then are ignored

    using Control::Control;

    float minValue() const { return m_minValue; }
    void setMinValue(float v) { m_minValue = v; }
    float maxValue() const { return m_maxValue; }
    void setMaxValue(float v) { m_maxValue = v; }
    float value() const { return m_value; }
    // Clamped to minValue..maxValue.
    void setValue(float v);
    std::int64_t sliderSize() const { return m_sliderSize; }
    void setSliderSize(std::int64_t points) { m_sliderSize = points; }

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet&,
                      const orvane::platform::ui::TouchEvent&) override {
        m_tracking = false;
    }
    void touchesCancelled(const orvane::platform::ui::TouchSet&,
                          const orvane::platform::ui::TouchEvent&) override {
        m_tracking = false;
    }
    bool isTracking() const override { return m_tracking; }

private:
    float m_minValue = 0;
    float m_maxValue = 127;
    float m_value = 0;
    std::int64_t m_sliderSize = 200;
    double m_initialTouchTime = 0;
    orvane::platform::ui::Point m_initialTouchPosition;
    float m_initialValue = 0;
    bool m_firstMove = false;
    bool m_tracking = false;
};
