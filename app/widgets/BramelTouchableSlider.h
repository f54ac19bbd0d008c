// A slider that a drag starting anywhere on it moves (not only one that grabs the thumb): the thumb
// follows the finger's horizontal movement from where it was. Main thread only.
#pragma once

#include "platform/ui/Slider.h"

class BramelTouchableSlider : public orvane::platform::ui::Slider {
public:
    using Slider::Slider;
    void setSliderColor(const orvane::platform::ui::Color& color) {
        m_color = color;
        setMinimumTrackTintColor(color);
    }
    orvane::platform::ui::Color sliderColor() const { return m_color; }

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;
    bool isTracking() const override { return m_tracking; }

private:
    orvane::platform::ui::Color m_color = orvane::platform::ui::Color::rgb255(0, 122, 255);
    bool m_tracking = false;
    double m_lastX = 0;
};
