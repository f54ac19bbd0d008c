// Measures the share of each callback period spent rendering, smoothed over callbacks. The audio thread
// calls begin/end around its work; any thread reads load(). No allocation, no lock.
#pragma once

#include "platform/audio/AudioConstants.h"
#include "platform/dispatch/HostClock.h"

#include <atomic>
#include <cstdint>

namespace orvane::platform::audio {

class CpuLoadMeter {
public:
    std::uint64_t begin() const noexcept { return dispatch::HostClock::nowNanoseconds(); }
    void end(std::uint64_t beganNs, unsigned frames, double sampleRate) noexcept {
        if (frames == 0 || sampleRate <= 0.0) {
            return;
        }
        const double periodNs = frames * 1e9 / sampleRate;
        const double spent = static_cast<double>(dispatch::HostClock::nowNanoseconds() - beganNs) / periodNs;
        const float previous = load_.load(std::memory_order_relaxed);
        load_.store(previous + kCpuLoadSmoothing * (static_cast<float>(spent) - previous),
                    std::memory_order_relaxed);
    }
    float load() const noexcept { return load_.load(std::memory_order_relaxed); }
    void reset() noexcept { load_.store(0.0f, std::memory_order_relaxed); }

private:
    std::atomic<float> load_{0.0f};
};

} // namespace orvane::platform::audio
