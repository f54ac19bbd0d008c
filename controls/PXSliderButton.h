// The kit's main knob: a value control drawn from a film strip, one frame per step. Dragging follows
// the process-wide gesture mode: 0 vertical drag with the speed rule (or, with a centre dead zone, by
// distance from touch-down), 1 one-finger turning around the knob; a short fast touch flicks one step.
#pragma once

#include "controls/FilmStrip.h"
#include "controls/KnobGesture.h"
#include "controls/VYControl.h"
#include "platform/ui/Layer.h"
#include "platform/ui/WheelTarget.h"

#include <cstdint>
#include <memory>

class PXSliderButton : public VYControl, public orvane::platform::ui::WheelTarget {
public:
    explicit PXSliderButton(const orvane::platform::ui::Rect& frame);

    // The process-wide gesture mode: 0 vertical drag (the start value), 1 one-finger turning; any other
    // value makes moves change nothing.
    static void setTrackingMode(std::int64_t mode);
    static std::int64_t trackingMode();

    void setMinimum(float minimum) override;
    void setMaximum(float maximum) override;

    // The film strip.
    const orvane::platform::ui::Image& images() const { return m_strip.images(); }
    void setImages(const orvane::platform::ui::Image& strip) { m_strip.storeImages(strip); }
    void setAnimatingImages(const orvane::platform::ui::Image& strip);
    std::int64_t imageResolution() const { return m_strip.imageResolution(); }
    void setImageResolution(std::int64_t count);
    std::int64_t imageSorting() const { return m_strip.imageSorting(); }
    void setImageSorting(std::int64_t sorting) { m_strip.setImageSorting(sorting); }
    std::int64_t imageBoundMin() const { return m_strip.imageBoundMin(); }
    void setImageBoundMin(std::int64_t v) {
        m_strip.setImageBoundMin(v);
        setNeedsDisplay();
    }
    std::int64_t imageBoundMax() const { return m_strip.imageBoundMax(); }
    void setImageBoundMax(std::int64_t v) {
        m_strip.setImageBoundMax(v);
        setNeedsDisplay();
    }
    double imageWidth() const { return m_strip.imageWidth(); }
    double imageHeight() const { return m_strip.imageHeight(); }
    bool useCachedImages() const { return m_strip.useCachedImages(); }
    void setUseCachedImages(bool use) { m_strip.setUseCachedImages(use); }
    FilmStrip& filmStrip() { return m_strip; }

    std::int64_t knobResolution() const { return m_knobResolution; }
    void setKnobResolution(std::int64_t resolution);
    float knobStepSize() const { return m_knobStepSize; }
    std::int64_t centerDeadZone() const { return m_centerDeadZone; }
    void setCenterDeadZone(std::int64_t steps) { m_centerDeadZone = steps; }
    float angle() const { return m_angle; }
    void setAngle(float degrees) { m_angle = degrees; }
    orvane::platform::ui::Layer& knobLayer() { return *m_knobLayer; }
    const orvane::platform::ui::Rect& hitRect() const { return m_hitRect; }
    const orvane::platform::ui::Rect& knobRect() const { return m_knobRect; }

    // The current step.
    std::int32_t intValue() const;
    // Moves to `step` (clamped); sends value-changed when the step changed. True when it changed.
    bool changeValue(std::int64_t step);
    // The sweep of one-finger turning for a resolution: 60, 90, 120, 150 degrees for 3 to 6 steps,
    // otherwise angle().
    float knobAngle(std::int64_t resolution) const;
    bool isTracking() const override { return m_drag.tracking; }
    void clearCachedImages() { m_strip.clearCachedImages(); }
    void didReceiveMemoryWarning() { clearCachedImages(); }

    // Shows the frame of the current step in the knob layer (the drawing pass runs it).
    void updateCurrentImage();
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
    // The mouse wheel turns the knob one step per notch (turning it away from the user raises the
    // value), bracketed like a touch: touch-down, value-changed, touch-up.
    bool wheelTurned(double dx, double dy) override;
    // The points of wheel movement that make one step (one notch of a wheel).
    static constexpr double kWheelPointsPerStep = 40.0;

private:
    void updateStepSize_();
    void trackLinear_(orvane::platform::ui::Point touch, double timestamp);
    void trackRotary_(orvane::platform::ui::Point touch);

    FilmStrip m_strip;
    std::int64_t m_knobResolution = 128;
    float m_knobStepSize = 1.0f / 127.0f;
    std::int64_t m_centerDeadZone = 0;
    float m_angle = 300;
    std::shared_ptr<orvane::platform::ui::Layer> m_knobLayer;
    orvane::platform::ui::Rect m_knobRect;
    orvane::platform::ui::Rect m_hitRect;
    KnobGesture::DragTracker m_drag;
    float m_initialValue = 0;
    std::int32_t m_previousFinger = 0;
    // A mouse drag: the speed rule's sub-step remainder is kept between moves, and a sideways move to
    // the right counts as a move up, so a pointer turns the knob at any speed and in either direction.
    bool m_pointerDrag = false;
    float m_pointerValue = 0;
    // Wheel movement short of a whole step (touch pads), kept for the next turn.
    double m_wheelRemainder = 0;
};
