// The voicing editor's value control: a small vector-drawn knob whose integer step is the truth. With
// eight or fewer reachable steps it draws one square per step and a tap advances one step (wrapping);
// otherwise it is a knob (plain or centred) or a selector box showing the step number, dragged
// linearly with a speed rule or turned around its centre (the kit's tracking mode decides). A second,
// bipolar value is drawn as an arc on the outer ring.
#pragma once

#include "controls/VYControl.h"
#include "platform/ui/Color.h"

#include <cstdint>

class BramelVEValueControl : public VYControl {
public:
    explicit BramelVEValueControl(const orvane::platform::ui::Rect& frame = {});

    // The current step's value (the step is the truth; a drag keeps its unsnapped value apart).
    float value() const override;
    void setValue(float v) override;
    void setMinimum(float minimum) override;
    void setMaximum(float maximum) override;
    // The unsnapped value a drag adds up in.
    float dragValue() const { return VYControl::value(); }

    std::int64_t knobResolution() const { return m_knobResolution; }
    void setKnobResolution(std::int64_t resolution);
    std::int64_t knobValidResolution() const { return m_knobValidResolution; }
    void setKnobValidResolution(std::int64_t resolution);
    float knobStepSize() const { return m_knobStepSize; }
    std::int64_t intValue() const { return m_intValue; }
    // Moves to `step` (clamped); sends value-changed and answers true when the step changed.
    bool changeValue(std::int64_t step);

    std::int64_t mode() const { return m_mode; }
    void setMode(std::int64_t mode);
    float starAngle() const { return m_starAngle; }
    float angle() const { return m_angle; }
    float outBoundStartAngle() const { return m_outBoundStartAngle; }
    double holeRadius() const { return m_holeRadius; }
    void setHoleRadius(double r);
    const orvane::platform::ui::Color& knobColor() const { return m_knobColor; }
    void setKnobColor(const orvane::platform::ui::Color& c);
    const orvane::platform::ui::Color& tintColor() const { return m_tintColor; }
    void setTintColor(const orvane::platform::ui::Color& c);
    float secondaryValue() const { return m_secondaryValue; }
    void setSecondaryValue(float v);
    void setKnobInsets(const orvane::platform::ui::EdgeInsets& insets);
    bool usingVelocity() const { return m_usingVelocity; }
    void setUsingVelocity(bool v) { m_usingVelocity = v; }

    bool isTracking() const override { return m_trackingKnob; }
    orvane::platform::ui::Rect hitRect() const { return bounds(); }
    orvane::platform::ui::Point centerPoint() const { return hitRect().center(); }
    // 2 at or above the centre, else 0 left of it and 1 right of it.
    int fingerPosition(orvane::platform::ui::Point p) const;
    double calcLinearSens() const;
    orvane::platform::ui::Rect deadbandRect() const;
    bool inKnobsDeadBand(orvane::platform::ui::Point p) const;
    // Eight or fewer reachable steps: drawn as a switch, stepped by taps.
    bool isSwitch() const { return m_knobValidResolution <= kSwitchSteps; }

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

    static constexpr std::int64_t kSwitchSteps = 8;

private:
    void updateStepSize_();
    void trackLinear_(orvane::platform::ui::Point p, double timestamp);
    void trackRotary_(orvane::platform::ui::Point p);
    void drawSwitch_(orvane::platform::ui::GraphicsContext& ctx, const orvane::platform::ui::Rect& r) const;
    void drawSelector_(orvane::platform::ui::GraphicsContext& ctx, const orvane::platform::ui::Rect& r) const;
    void drawKnob_(orvane::platform::ui::GraphicsContext& ctx, const orvane::platform::ui::Rect& r) const;

    std::int64_t m_knobResolution = 128;
    std::int64_t m_knobValidResolution = 128;
    float m_knobStepSize = 1.0f / 127.0f;
    std::int64_t m_intValue = 0;
    std::int64_t m_mode = 0;
    float m_starAngle = 135;
    float m_angle = 270;
    float m_outBoundStartAngle = 135;
    double m_holeRadius = 10;
    orvane::platform::ui::Color m_knobColor{1, 1, 1, 1};
    orvane::platform::ui::Color m_tintColor{0, 122.0 / 255.0, 1, 1};
    float m_secondaryValue = 0;
    orvane::platform::ui::EdgeInsets m_knobInsets{};
    bool m_usingVelocity = true;
    bool m_trackingKnob = false;
    orvane::platform::ui::Point m_trackingPosition;
    double m_trackingTime = 0;
    bool m_isFirstMoveTracking = false;
    bool m_rotaryFirstChange = false;
    int m_previousFingerPosition = 0;
};
