/*
 * Shows a choice of states on a row of LEDs and passes each push on as a ValueChanged event. A
 * push runs from the button's action to buttonPushed, which turns the state into a value, has
 * setValue light the LEDs and then sends the event. PXToggleLeds counts its own state from the
 * number of LEDs, while PXToggleSwitchLeds keeps none and reads value and state from its switch.
 */
#include "controls/PXToggleLeds.h"

#include "core/param/CParameter.h"

using namespace orvane::platform::ui;

PXToggleLedRow::PXToggleLedRow(const Rect& frame) : VYControl(frame) {
    // The base starts with a maximum of 0, which would make the range handed to Regulate 0 to 0.
    VYControl::setMaximum(1.0f);
}

void PXToggleLedRow::setLeds(std::vector<std::shared_ptr<Control>> leds) {
    m_leds = std::move(leds);
    for (std::size_t i = 0; i < m_leds.size(); ++i)
        m_leds[i]->setTag(static_cast<long>(i));
    // Must follow the new LEDs and their tags, since the overrides light the row that is in place.
    setValue(0);
}

void PXToggleLedRow::lightLeds_(std::int64_t state) {
    // A single LED has tag 0, so comparing tags would light it in state 0; here it is dark in
    // state 0 and lit in state 1.
    if (m_leds.size() == 1) {
        m_leds.front()->setSelected(state == 1);
        return;
    }
    for (auto& led : m_leds)
        led->setSelected(led->tag() == state);
}

// The button may outlive the row (a screen keeps it): the row's action leaves with the row.
PXToggleLeds::~PXToggleLeds() {
    if (m_button)
        m_button->removeTarget(this, ControlEvent::AllEvents);
}

void PXToggleLeds::setButton(std::shared_ptr<Control> button) {
    if (button == m_button)
        return;
    if (m_button)
        m_button->removeTarget(this, ControlEvent::TouchDown);
    m_button = std::move(button);
    if (m_button)
        m_button->addTarget(
            this, [this](Control&, std::uint32_t) { buttonPushed(); }, ControlEvent::TouchDown);
}

std::int64_t PXToggleLeds::numberOfStates() const {
    return m_leds.size() == 1 ? 2 : static_cast<std::int64_t>(m_leds.size());
}

void PXToggleLeds::setValue(float v) {
    storeValue_(v);
    const std::int64_t n = numberOfStates();
    // The value is kept as given and only m_current is quantised; an empty row has no states and
    // stays at 0.
    m_current = n >= 1 ? CParameter::QuantizeToInt(v, static_cast<std::int32_t>(n), 0) : 0;
    lightLeds_(m_current);
}

void PXToggleLeds::buttonPushed() {
    const std::int64_t n = numberOfStates();
    // With three LEDs the states run 0, 1, 2, 0; with one LED they run 0, 1, 0.
    const std::int64_t next = m_current + 1 < n ? m_current + 1 : 0;
    const float f =
        n >= 2 ? CParameter::RegulateFromInt(static_cast<std::int32_t>(next), static_cast<std::int32_t>(n), 0)
               : 0.0f;
    setValue(CParameter::Regulate(f, minimum(), maximum()));
    sendActions(ControlEvent::ValueChanged);
}

PXToggleSwitchLeds::~PXToggleSwitchLeds() {
    if (m_switch)
        m_switch->removeTarget(this, ControlEvent::AllEvents);
}

void PXToggleSwitchLeds::setButton(std::shared_ptr<PXToggleSwitch> toggle) {
    if (toggle == m_switch)
        return;
    if (m_switch)
        m_switch->removeTarget(this, ControlEvent::ValueChanged);
    m_switch = std::move(toggle);
    if (m_switch)
        m_switch->addTarget(
            this, [this](Control&, std::uint32_t) { buttonPushed(); }, ControlEvent::ValueChanged);
}

void PXToggleSwitchLeds::setValue(float v) {
    if (!m_switch)
        return;
    // The switch's setValue sends no event, so this does not come back through buttonPushed.
    m_switch->setValue(v);
    lightLeds_(m_switch->currentState());
}

void PXToggleSwitchLeds::buttonPushed() {
    if (!m_switch)
        return;
    // The switch has already moved on when its event arrives, so its state is only turned back
    // into a value here. The count comes from its pictures, not from the LEDs.
    const std::int64_t n = numberOfStates();
    const std::int64_t s = m_switch->currentState();
    const float f = n >= 2 ? CParameter::RegulateFromInt(static_cast<std::int32_t>(s < n ? s : 0),
                                                         static_cast<std::int32_t>(n), 0)
                           : 0.0f;
    setValue(CParameter::Regulate(f, minimum(), maximum()));
    sendActions(ControlEvent::ValueChanged);
}
