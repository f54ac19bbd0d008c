// An on/off switch: a rounded track with a round thumb; a tap flips it and sends value-changed. It
// draws at any size (a transform scales it as a whole).
#pragma once

#include "platform/ui/Control.h"

namespace orvane::platform::ui {

class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {0, 0, 51, 31});

    bool isOn() const { return m_on; }
    // Sets the state without an event.
    void setOn(bool on, bool animated = false);
    void setOnTintColor(const Color& c) {
        m_onTint = c;
        setNeedsDisplay();
    }
    void setThumbTintColor(const Color& c) {
        m_thumbTint = c;
        setNeedsDisplay();
    }

    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    bool m_on = false;
    Color m_onTint = Color::rgb255(52, 199, 89);
    Color m_offTint = Color::white(0.47, 0.32);
    Color m_thumbTint = Color::white(1, 1);
};

} // namespace orvane::platform::ui
