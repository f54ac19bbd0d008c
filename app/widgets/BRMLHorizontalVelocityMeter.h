// The header's velocity meter: a layer holding one coloured bar whose length shows the velocity of the
// last played note (0..127), falling linearly at 512 steps per second. Main thread only.
#pragma once

#include "app/widgets/MeterBar.h"

#include <memory>

class BRMLHorizontalVelocityMeter : public orvane::app::widgets::MeterBarLayer {
public:
    static std::shared_ptr<BRMLHorizontalVelocityMeter> make() {
        auto meter = std::make_shared<BRMLHorizontalVelocityMeter>();
        meter->placeBar_();
        return meter;
    }
    static constexpr float kFallPerSecond = 512.0f;
    static constexpr float kOneOver127 = 0.007874016f;

    float previousLevel() const { return m_previousLevel; }
    float level() const { return m_level; }
    // A velocity (0 lets the bar fall for `interval` seconds), `interval` seconds after the previous one.
    void setVelocity(unsigned velocity, double interval);
    void reset();

protected:
    void placeBar_() override;

private:
    float m_previousLevel = 0;
    float m_level = 0;
};
