// A slider drawn from a film strip like the film-strip knob (so its picture can show a fader in
// perspective), dragged vertically with the speed rule; it never turns and keeps no dead zone.
#pragma once

#include "controls/FilmStrip.h"
#include "controls/KnobGesture.h"
#include "controls/VYControl.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>

// The value itself lives in the base control; this class adds the number of steps, the strip that
// pictures them and the state of the running drag.
class BramelObliqueSlider : public VYControl {
public:
    explicit BramelObliqueSlider(const orvane::platform::ui::Rect& frame);

    void setImages(const orvane::platform::ui::Image& strip);
    void setImageSorting(std::int64_t sorting);
    // This setter and the two bounds below can change which picture belongs to a step, so each
    // asks for a redraw.
    void setImageResolution(std::int64_t count) {
        m_strip.setImageResolution(count);
        setNeedsDisplay();
    }
    void setImageBoundMax(std::int64_t v) {
        m_strip.setImageBoundMax(v);
        setNeedsDisplay();
    }
    void setImageBoundMin(std::int64_t v) {
        m_strip.setImageBoundMin(v);
        setNeedsDisplay();
    }
    void setUseCachedImages(bool use) { m_strip.setUseCachedImages(use); }
    // Changes made through this reference ask for no redraw; the caller has to do that.
    FilmStrip& filmStrip() { return m_strip; }
    void setImageInsets(const orvane::platform::ui::EdgeInsets& insets);
    std::int64_t knobResolution() const { return m_knobResolution; }
    // Anything below 3, zero and negative numbers included, becomes 2, which keeps the division by
    // resolution minus one valid in retrieveKnobStepSize().
    void setKnobResolution(std::int64_t r) { m_knobResolution = r < 3 ? 2 : r; }
    void setEnabled(bool enabled) override;
    orvane::platform::ui::Layer& knobLayer() { return *m_knobLayer; }

    // The current value as a step, counted from 0: with 128 steps the highest is 127.
    std::int32_t retrieveIntValue() const;
    float retrieveKnobStepSize() const;
    // Limits the step to the valid range and sends ValueChanged only if it differs from the
    // current one, whether a touch or other code calls it.
    void changeValue(std::int64_t step);
    // Still true while the targets of TouchUpInside and TouchCancel run, since the flag is cleared
    // after those actions are sent.
    bool isTracking() const override { return m_drag.tracking; }
    bool pointInside(orvane::platform::ui::Point p,
                     const orvane::platform::ui::TouchEvent* event) const override;
    void clearCachedImages() { m_strip.clearCachedImages(); }
    void didReceiveMemoryWarning() { clearCachedImages(); }

    void layoutSubviews() override;
    // draw() is where the strip image is chosen, so the view must count as drawing content
    // although it paints nothing itself.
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
    FilmStrip m_strip;
    std::int64_t m_knobResolution = 128;
    orvane::platform::ui::EdgeInsets m_imageInsets;
    // Made once in the constructor and never replaced, so knobLayer() can dereference it without a
    // check.
    std::shared_ptr<orvane::platform::ui::Layer> m_knobLayer;
    KnobGesture::DragTracker m_drag;
};
