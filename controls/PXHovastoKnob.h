// A round knob drawn with vector graphics: a thin ring over its travel, a wedge that grows with the
// value and a translucent hole. It keeps an integer step of its own and a continuous drag value, so slow
// drags add up; gestures follow the film-strip knob's rules.
#pragma once

#include "controls/KnobGesture.h"
#include "controls/VYControl.h"
#include "platform/ui/Color.h"

#include <cstdint>

class PXHovastoKnob : public VYControl {
public:
    explicit PXHovastoKnob(const orvane::platform::ui::Rect& frame);

    // The value of the current step (not the drag value).
    float value() const override;
    // Sets the step from `v`, keeps `v` as the drag value and redraws, even when nothing changed.
    void setValue(float v) override;
    void setMinimum(float minimum) override;
    void setMaximum(float maximum) override;

    std::int64_t intValue() const { return m_intValue; }
    void setIntValue(std::int64_t step) { m_intValue = step; }
    float dragValue() const { return VYControl::value(); }
    bool changeValue(std::int64_t step);
    bool changeValueByFlick(std::int64_t step);

    std::int64_t knobResolution() const { return m_knobResolution; }
    void setKnobResolution(std::int64_t resolution);
    float knobStepSize() const { return m_knobStepSize; }
    std::int64_t mode() const { return m_mode; }
    void setMode(std::int64_t mode);
    float starAngle() const { return m_starAngle; }
    void setStarAngle(float a) { m_starAngle = a; }
    float outBoundStartAngle() const { return m_outBoundStartAngle; }
    void setOutBoundStartAngle(float a) { m_outBoundStartAngle = a; }
    float angle() const { return m_angle; }
    void setAngle(float a) { m_angle = a; }
    float holeRadius() const { return m_holeRadius; }
    void setHoleRadius(float r) { m_holeRadius = r; }
    const orvane::platform::ui::Color& knobColor() const { return m_knobColor; }
    void setKnobColor(const orvane::platform::ui::Color& c) { m_knobColor = c; }
    void setKnobBackgroundColor(const orvane::platform::ui::Color& c) { m_knobBackgroundColor = c; }
    void setKnobInsets(const orvane::platform::ui::EdgeInsets& insets) { m_knobInsets = insets; }
    bool usingVelocity() const { return m_usingVelocity; }
    void setUsingVelocity(bool v) { m_usingVelocity = v; }
    bool isTracking() const override { return m_drag.tracking; }
    orvane::platform::ui::Rect hitRect() const { return bounds(); }

    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;

private:
    void updateStepSize_();
    // Moves to `step` (clamped) without touching the drag value; sends value-changed when it moved.
    bool changeStepKeepingDrag_(std::int64_t step);

    std::int64_t m_intValue = 0;
    std::int64_t m_knobResolution = 128;
    float m_knobStepSize = 1.0f / 127.0f;
    std::int64_t m_mode = 0;
    float m_starAngle = 135;
    float m_outBoundStartAngle = 135;
    float m_angle = 270;
    float m_holeRadius = 10;
    orvane::platform::ui::Color m_knobColor{1, 1, 1, 1};
    orvane::platform::ui::Color m_knobBackgroundColor{};
    orvane::platform::ui::EdgeInsets m_knobInsets{};
    bool m_usingVelocity = true;
    KnobGesture::DragTracker m_drag;
    bool m_rotaryFirstMove = false;
    std::int32_t m_previousFinger = 0;
};
