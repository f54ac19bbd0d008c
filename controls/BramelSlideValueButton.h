// An integer value field: the value's text, a decrement arrow on the left and an increment arrow on the
// right, and between them a strip that is dragged up and down or flicked to change the value. While a
// drag is in progress, values set by screens are ignored, so engine refreshes cannot fight the finger.
#pragma once

#include "controls/KnobGesture.h"
#include "controls/KnobValueFormatter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>

class BramelSlideValueButton : public orvane::platform::ui::Control {
public:
    explicit BramelSlideValueButton(const orvane::platform::ui::Rect& frame);

    std::int32_t value() const { return m_value; }
    void setValue(std::int32_t value);
    std::int32_t minValue() const { return m_minValue; }
    void setMinValue(std::int32_t v) {
        m_minValue = v;
        setNeedsDisplay();
    }
    std::int32_t maxValue() const { return m_minValue + m_resolution - 1; }
    std::int32_t resolution() const { return m_resolution; }
    void setResolution(std::int32_t r) { m_resolution = r; }
    std::int32_t incButtonRate() const { return m_incButtonRate; }
    void setIncButtonRate(std::int32_t r) { m_incButtonRate = r > 0 ? r : 1; }
    float fValue() const { return m_fValue; }
    void setFormatter(std::shared_ptr<const KnobValueFormatter> f) { m_formatter = std::move(f); }
    const orvane::platform::ui::Color& keyColor() const { return m_keyColor; }
    void setKeyColor(const orvane::platform::ui::Color& c);
    void setButtonBackgroundColor(const orvane::platform::ui::Color& c) {
        m_backgroundView->setBackgroundColor(c);
    }
    orvane::platform::ui::Color buttonBackgroundColor() const { return m_backgroundView->backgroundColor(); }
    void setValueInsets(const orvane::platform::ui::EdgeInsets& e) { m_valueInsets = e; }

    // The value text, made on first request; until then the field shows no text.
    orvane::platform::ui::Label& valueLabel();
    bool hasValueLabel() const { return static_cast<bool>(m_label); }
    orvane::platform::ui::Button& incButton() { return *m_incButton; }
    orvane::platform::ui::Button& decButton() { return *m_decButton; }
    float knobStepSize() const { return 1.0f; }
    bool trackingKnob() const { return m_drag.tracking; }
    // The text the field shows for its value (the label's text once it exists).
    std::string displayText() const { return m_text; }

    void touchUpInc();
    void touchUpDec();

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;

private:
    void setValueInternal_(std::int32_t v);
    void updateButtonImage_();
    std::int32_t clampValue_(std::int64_t v) const;

    std::int32_t m_value = 64;
    std::int32_t m_minValue = 0;
    std::int32_t m_resolution = 128;
    std::int32_t m_incButtonRate = 1;
    float m_fValue = 0;
    std::shared_ptr<const KnobValueFormatter> m_formatter;
    orvane::platform::ui::Color m_keyColor = orvane::platform::ui::Color::rgb255(14, 56, 127, 1);
    std::shared_ptr<orvane::platform::ui::Button> m_incButton;
    std::shared_ptr<orvane::platform::ui::Button> m_decButton;
    std::shared_ptr<orvane::platform::ui::View> m_backgroundView;
    std::shared_ptr<orvane::platform::ui::Label> m_label;
    orvane::platform::ui::EdgeInsets m_valueInsets;
    std::string m_text;
    KnobGesture::DragTracker m_drag;
};
