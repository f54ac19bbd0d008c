// Two-digit tempo entry built from button sliders: `PXIncDecButtonSlider` is a float value dragged on
// either of two stacked strips, `PXTempoButtonSlider` puts a tens and a units one side by side.
// Main thread only.
#pragma once

#include "app/widgets/PXButtonSlider.h"

#include <cstdint>
#include <memory>

class PXIncDecButtonSlider : public orvane::platform::ui::Control {
public:
    explicit PXIncDecButtonSlider(const orvane::platform::ui::Rect& frame = {});
    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }
    float value() const { return m_value; }
    // Clamped; the strips get the number as given (they clamp themselves).
    void setValue(float value);
    void setMinValue(float value);
    void setMaxValue(float value);
    PXButtonSlider& incButton() { return *m_incButton; }
    PXButtonSlider& decButton() { return *m_decButton; }

private:
    float m_minValue = 0;
    float m_maxValue = 127;
    float m_value = 0;
    std::shared_ptr<PXButtonSlider> m_incButton;
    std::shared_ptr<PXButtonSlider> m_decButton;
};

class PXTempoButtonSlider : public orvane::platform::ui::Control {
public:
    static constexpr double kTensShare = 0.65; // of the width; the units take the rest

    PXTempoButtonSlider(const orvane::platform::ui::Rect& frame, std::int64_t minValue,
                        std::int64_t maxValue);
    std::int64_t minValue() const { return m_minValue; }
    std::int64_t maxValue() const { return m_maxValue; }
    std::int64_t value() const { return m_value; }
    void setValue(std::int64_t value);
    PXIncDecButtonSlider& leftButton() { return *m_leftButton; }
    PXIncDecButtonSlider& rightButton() { return *m_rightButton; }

private:
    void valueChanged_();
    std::int64_t m_minValue;
    std::int64_t m_maxValue;
    std::int64_t m_value = 0;
    std::shared_ptr<PXIncDecButtonSlider> m_leftButton;
    std::shared_ptr<PXIncDecButtonSlider> m_rightButton;
};
