// The header's output level meter: a layer holding one coloured bar that grows from its left edge with
// the level in decibels (linear in dB between minimum and maximum), rising at once and falling at a
// fixed rate. The bar is framed again only when its frame really changes. Main thread only.
#pragma once

#include "app/widgets/MeterBar.h"

#include <memory>

class BRMLHorizontalLevelMeter : public orvane::app::widgets::MeterBarLayer {
public:
    static std::shared_ptr<BRMLHorizontalLevelMeter> make() {
        return std::make_shared<BRMLHorizontalLevelMeter>();
    }

    float minimum = -60.0f; // dB shown as an empty bar
    float maximum = 6.0f;   // dB shown as a full bar
    float decay = 60.0f;    // dB per second of fall

    float prevLevel() const { return m_prevLevel; }
    float level() const { return m_level; }
    // One linear gain, `interval` seconds after the previous one. A gain that is not a finite
    // non-negative number counts as silence.
    void setGain(float gain, double interval);
    void reset();

protected:
    void placeBar_() override;

private:
    float m_prevLevel = -60.0f;
    float m_level = -60.0f;
};
