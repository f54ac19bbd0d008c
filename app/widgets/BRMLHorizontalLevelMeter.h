// The header's output level meter: a layer holding one coloured bar that grows from its left edge with
// the level in decibels (linear in dB between minimum and maximum), rising at once and falling at a
// fixed rate. The bar is framed again only when its frame really changes. Main thread only.
#pragma once

#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>

class BRMLHorizontalLevelMeter : public orvane::platform::ui::Layer {
public:
    static std::shared_ptr<BRMLHorizontalLevelMeter> make();

    float minimum = -60.0f;  // dB shown as an empty bar
    float maximum = 6.0f;    // dB shown as a full bar
    float decay = 60.0f;     // dB per second of fall

    float prevLevel() const { return m_prevLevel; }
    float level() const { return m_level; }
    void setMeterColor(const orvane::platform::ui::Color& color);
    // Sets the frame and places the bar again (hides Layer::setFrame on purpose).
    void setFrame(const orvane::platform::ui::Rect& frame);
    // One linear gain, `interval` seconds after the previous one. A gain that is not a finite
    // non-negative number counts as silence.
    void setGain(float gain, double interval);
    void reset();

    const std::shared_ptr<orvane::platform::ui::Layer> meterLayer() const { return m_meterLayer.lock(); }
    // How many times the bar was framed again (the meter skips what would change nothing).
    std::uint64_t barFrameChanges() const { return m_barFrameChanges; }

    BRMLHorizontalLevelMeter();

private:
    void placeBar_();
    float m_prevLevel = -60.0f;
    float m_level = -60.0f;
    std::weak_ptr<orvane::platform::ui::Layer> m_meterLayer;
    std::uint64_t m_barFrameChanges = 0;
};
