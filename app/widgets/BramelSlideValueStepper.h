// An integer stepper of the settings screens: a decrement arrow, an increment arrow (each disabled at
// its end of the range) and between them a 40-point strip that a vertical drag moves over the whole
// range in 200 points. Main thread only.
#pragma once

#include "app/widgets/PXButtonSlider.h"
#include "platform/ui/Button.h"

#include <cstdint>
#include <memory>

class BramelSlideValueStepper : public orvane::platform::ui::Control {
public:
    static constexpr double kStripHalfWidth = 20.0; // points left free next to the middle on each side

    explicit BramelSlideValueStepper(const orvane::platform::ui::Rect& frame = {});

    std::int64_t minValue() const { return m_minValue; }
    std::int64_t maxValue() const { return m_maxValue; }
    std::int64_t value() const { return m_value; }
    void setValue(std::int64_t value);
    // The value and the arrows stay as they are until the next setValue.
    void setMinValue(std::int64_t value);
    void setMaxValue(std::int64_t value);
    orvane::platform::ui::Color keyColor() const { return m_keyColor; }
    void setKeyColor(const orvane::platform::ui::Color& color);

    orvane::platform::ui::Button& incButton() { return *m_incButton; }
    orvane::platform::ui::Button& decButton() { return *m_decButton; }
    PXButtonSlider& incSlider() { return *m_incSlider; }
    PXButtonSlider& decSlider() { return *m_decSlider; }

    void updateButtonImages();
    static orvane::platform::ui::Image retrieveIncButtonImage(orvane::platform::ui::Size size,
                                                              bool highlighted,
                                                              const orvane::platform::ui::Color& color);
    static orvane::platform::ui::Image retrieveDecButtonImage(orvane::platform::ui::Size size,
                                                              bool highlighted,
                                                              const orvane::platform::ui::Color& color);

private:
    void valueChanged_(PXButtonSlider& sender);
    void touchUpInc_();
    void touchUpDec_();
    std::int64_t m_minValue = 0;
    std::int64_t m_maxValue = 127;
    std::int64_t m_value = 0;
    orvane::platform::ui::Color m_keyColor;
    std::shared_ptr<PXButtonSlider> m_incSlider;
    std::shared_ptr<PXButtonSlider> m_decSlider;
    std::shared_ptr<orvane::platform::ui::Button> m_incButton;
    std::shared_ptr<orvane::platform::ui::Button> m_decButton;
};
