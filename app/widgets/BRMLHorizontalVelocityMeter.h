// The header's velocity meter: a layer holding one coloured bar whose length shows the velocity of the
// last played note (0..127), falling linearly at 512 steps per second. Main thread only.
#pragma once

#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>

class BRMLHorizontalVelocityMeter : public orvane::platform::ui::Layer {
public:
    static std::shared_ptr<BRMLHorizontalVelocityMeter> make();
    static constexpr float kFallPerSecond = 512.0f;
    static constexpr float kOneOver127 = 0.007874016f;

    BRMLHorizontalVelocityMeter();

    float previousLevel() const { return m_previousLevel; }
    float level() const { return m_level; }
    void setMeterColor(const orvane::platform::ui::Color& color);
    // Sets the frame and places the bar again (hides Layer::setFrame on purpose).
    void setFrame(const orvane::platform::ui::Rect& frame);
    // A velocity (0 lets the bar fall for `interval` seconds), `interval` seconds after the previous one.
    void setVelocity(unsigned velocity, double interval);
    void reset();

    const std::shared_ptr<orvane::platform::ui::Layer> meterLayer() const { return m_meterLayer.lock(); }
    std::uint64_t barFrameChanges() const { return m_barFrameChanges; }

private:
    void placeBar_();
    float m_previousLevel = 0;
    float m_level = 0;
    std::weak_ptr<orvane::platform::ui::Layer> m_meterLayer;
    std::uint64_t m_barFrameChanges = 0;
};
