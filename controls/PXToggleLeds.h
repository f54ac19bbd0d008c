// Rows of LED views: PXToggleLeds advances its state with each touch-down on a push button of its own;
// PXToggleSwitchLeds follows a toggle switch and lights the LED of the switch's state.
#pragma once

#include "controls/PXToggleSwitch.h"
#include "controls/VYControl.h"

#include <cstdint>
#include <memory>
#include <vector>

class PXToggleLedRow : public VYControl {
public:
    explicit PXToggleLedRow(const orvane::platform::ui::Rect& frame = {});
    const std::vector<std::shared_ptr<orvane::platform::ui::Control>>& leds() const { return m_leds; }
    // Keeps the row, tags each LED with its index and resets to state 0.
    void setLeds(std::vector<std::shared_ptr<orvane::platform::ui::Control>> leds);

protected:
    // Lights the LED of `state` (with one LED: lit in state 1).
    void lightLeds_(std::int64_t state);

    std::vector<std::shared_ptr<orvane::platform::ui::Control>> m_leds;
};

class PXToggleLeds : public PXToggleLedRow {
public:
    using PXToggleLedRow::PXToggleLedRow;
    ~PXToggleLeds() override;

    const std::shared_ptr<orvane::platform::ui::Control>& button() const { return m_button; }
    void setButton(std::shared_ptr<orvane::platform::ui::Control> button);
    std::int64_t current() const { return m_current; }
    std::int64_t numberOfStates() const;
    void setValue(float value) override;
    bool isTracking() const override { return m_button && m_button->isTracking(); }
    void buttonPushed();

private:
    std::shared_ptr<orvane::platform::ui::Control> m_button;
    std::int64_t m_current = 0;
};

class PXToggleSwitchLeds : public PXToggleLedRow {
public:
    using PXToggleLedRow::PXToggleLedRow;
    ~PXToggleSwitchLeds() override;

    const std::shared_ptr<PXToggleSwitch>& button() const { return m_switch; }
    void setButton(std::shared_ptr<PXToggleSwitch> toggle);
    std::int64_t numberOfStates() const { return m_switch ? m_switch->numberOfStates() : 0; }
    float value() const override { return m_switch ? m_switch->value() : 0.0f; }
    void setValue(float value) override;
    bool isTracking() const override { return m_switch && m_switch->isTracking(); }
    void buttonPushed();

private:
    std::shared_ptr<PXToggleSwitch> m_switch;
};
