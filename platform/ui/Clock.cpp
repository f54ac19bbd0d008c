/*
 * Gives the layer its time, from the installed clock or else the steady one.
 */
#include "platform/ui/Clock.h"

#include <chrono>

namespace orvane::platform::ui {

double SystemClock::now() const {
    using namespace std::chrono;
    // Counted from the steady clock's own epoch: good for differences, not for a time of day.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}
Clock* g_clock = nullptr;
} // namespace

Clock& uiClock() {
    return g_clock ? *g_clock : systemClock();
}
void setUiClock(Clock* clock) {
    g_clock = clock;
}

} // namespace orvane::platform::ui
