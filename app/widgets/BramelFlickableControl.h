// A transparent control laid over a view that tells a quick flick from a tap: a flick sends
// value-changed with `direction` -1 or +1, anything else ends as touch-up-inside or touch-up-outside.
// Main thread only.
#pragma once

#include "platform/ui/Control.h"

#include <cstdint>

class BramelFlickableControl : public orvane::platform::ui::Control {
public:
    explicit BramelFlickableControl(const orvane::platform::ui::Rect& frame = {});

    double flickInterval() const { return m_flickInterval; }
    void setFlickInterval(double seconds) { m_flickInterval = seconds; }
    double flickDelta() const { return m_flickDelta; }
    void setFlickDelta(double points) { m_flickDelta = points; }
    std::int64_t direction() const { return m_direction; }
    void setDirection(std::int64_t d) { m_direction = d; }
    bool isTracking() const override { return m_isTracking; }

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet&,
                      const orvane::platform::ui::TouchEvent&) override {}
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    // A cancelled touch sends nothing; the next touch-down starts afresh.
    void touchesCancelled(const orvane::platform::ui::TouchSet&,
                          const orvane::platform::ui::TouchEvent&) override {}

private:
    double m_flickInterval = 0.12;
    double m_flickDelta = 10;
    std::int64_t m_direction = 0;
    bool m_isTracking = false;
    double m_initialTimestamp = 0;
    orvane::platform::ui::Point m_initialPosition;
};
