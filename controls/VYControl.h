// Base of the kit's value controls: one float value between a minimum and a maximum. Setters ask for a
// redraw only when the number changes. Controls report only through target-action; a programmatic
// setValue never sends an event.
#pragma once

#include "platform/ui/Control.h"

class VYControl : public orvane::platform::ui::Control {
public:
    using Control::Control;

    virtual float value() const { return m_value; }
    virtual void setValue(float value);
    virtual float minimum() const { return m_minimum; }
    virtual void setMinimum(float minimum);
    virtual float maximum() const { return m_maximum; }
    virtual void setMaximum(float maximum);

protected:
    // Stores without a redraw (subclasses that keep other state in the value's storage).
    void storeValue_(float v) { m_value = v; }

private:
    float m_value = 0;
    float m_minimum = 0;
    float m_maximum = 0;
};
