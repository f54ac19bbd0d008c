// Test helpers for the view tree: an offscreen Qt application, a manual clock installed for the test's
// life, and a driver that sends touches to a window at stepped times.
#pragma once

#include "platform/ui/Clock.h"
#include "platform/ui/Window.h"

#include <QImage>
#include <memory>
#include <string>

namespace orvane::testing {

// Installs a manual clock (and the offscreen platform) while it lives.
class UiTestClock {
public:
    UiTestClock();
    ~UiTestClock();
    platform::ui::ManualClock& clock() { return m_clock; }
    // Steps the clock and runs the main loop's due work (timers, main-queue tasks, notifications).
    void advance(double seconds);

private:
    platform::ui::ManualClock m_clock;
};

// Sends touches to a window; every call may first step the clock.
class TouchDriver {
public:
    TouchDriver(platform::ui::Window& window, UiTestClock& clock) : m_window(window), m_clock(clock) {}
    void down(platform::ui::Point p, int id = 1) { send(id, platform::ui::TouchPhase::Began, p); }
    void move(platform::ui::Point p, int id = 1) { send(id, platform::ui::TouchPhase::Moved, p); }
    void up(platform::ui::Point p, int id = 1) { send(id, platform::ui::TouchPhase::Ended, p); }
    void cancel(platform::ui::Point p, int id = 1) { send(id, platform::ui::TouchPhase::Cancelled, p); }
    void tap(platform::ui::Point p, int id = 1) {
        down(p, id);
        up(p, id);
    }
    void wait(double seconds) { m_clock.advance(seconds); }
    void send(int id, platform::ui::TouchPhase phase, platform::ui::Point p);
    // Later touches come from the mouse pointer (Pointer) or a finger (Direct, the default).
    void setType(platform::ui::TouchType type) { m_type = type; }

private:
    platform::ui::TouchType m_type = platform::ui::TouchType::Direct;
    platform::ui::Window& m_window;
    UiTestClock& m_clock;
};

// The folder of the golden pictures, and a comparison that writes the new picture (and, with
// ORVANE_UPDATE_GOLDEN=1, replaces the golden one) when they differ.
std::string goldenPath(const std::string& name);
// Empty when `image` matches the golden picture within `tolerance` per channel on all but
// `allowedPixels` pixels; otherwise a message.
std::string compareWithGolden(const QImage& image, const std::string& name, int tolerance = 24,
                              long allowedPixels = 8);

} // namespace orvane::testing
