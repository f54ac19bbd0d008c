// The host clock: monotonic time in nanoseconds (CLOCK_MONOTONIC), unaffected by changes of the wall
// clock. Safe from any thread, the audio thread included (no allocation, no lock).
#pragma once

#include <chrono>
#include <cstdint>

namespace orvane::platform::dispatch {

class HostClock {
public:
    static std::uint64_t nowNanoseconds() noexcept;
    static std::chrono::steady_clock::time_point toTimePoint(std::uint64_t nanoseconds) noexcept;
};

} // namespace orvane::platform::dispatch
