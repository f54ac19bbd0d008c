// The clock of the user interface: touch time stamps, timers and animations read it. Tests install a
// manual clock and step it; windows use the monotonic system clock.
#pragma once

namespace orvane::platform::ui {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0; // seconds
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1000.0) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

// The clock every part of the layer reads. Never null: a system clock until another is installed.
Clock& uiClock();
// Installs `clock` (not owned) as the layer's clock; null puts the system clock back.
void setUiClock(Clock* clock);

} // namespace orvane::platform::ui
