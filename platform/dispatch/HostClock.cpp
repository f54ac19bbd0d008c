/*
 * Reads the monotonic clock as one nanosecond count and converts such counts to steady_clock time
 * points.
 */
#include "platform/dispatch/HostClock.h"

#include <time.h>

namespace orvane::platform::dispatch {

std::uint64_t HostClock::nowNanoseconds() noexcept {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::chrono::steady_clock::time_point HostClock::toTimePoint(std::uint64_t nanoseconds) noexcept {
    // libstdc++'s steady_clock reads CLOCK_MONOTONIC, so the two share an epoch.
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(nanoseconds)));
}

} // namespace orvane::platform::dispatch
