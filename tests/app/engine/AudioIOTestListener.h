// A listener for output tests that renders a constant level or a sine and logs what it was asked, with
// no allocation and no lock, so it may run under the render-thread guard.
#pragma once

#include "app/engine/AudioIO.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane::testing {

// Stands in for the app's sound source in output tests. A test sets a level or a sine, the output
// calls Render and OnAudioIOEvent, and the test reads the counts and the log back. Levels and
// counters are atomics and the log is a fixed array, so rendering neither allocates nor waits. The
// log, the phase and the sine settings are plain members: touch them only while no render is
// running.
class AudioIOTestListener final : public vesk::morv::AudioIOListener {
public:
    struct RenderCall {
        std::uint64_t hostTime = 0;
        std::uint32_t frames = 0;
    };
    // Calls past this number are still counted and rendered, but not logged.
    static constexpr std::size_t kLogSize = 64;

    void setLevel(float left, float right) {
        left_.store(left, std::memory_order_relaxed);
        right_.store(right, std::memory_order_relaxed);
    }
    // Renders a sine of `frequency` Hz at `amplitude` on both channels instead of a constant.
    void setSine(double frequency, float amplitude, double sampleRate) {
        // Step and amplitude are written before the release store of sine_; Render loads sine_
        // with acquire, so a render that sees true also sees both. 440 Hz at 44100 gives about
        // 0.0627 radians a frame.
        phaseStep_ = 2.0 * M_PI * frequency / sampleRate;
        amplitude_ = amplitude;
        sine_.store(true, std::memory_order_release);
    }

    void Render(std::uint64_t hostTime, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                std::uint32_t frames) override {
        const std::size_t index = renderCount_.fetch_add(1, std::memory_order_relaxed);
        if (index < kLogSize) {
            log_[index] = RenderCall{hostTime, frames};
        }
        inputsSeen_.store(inputs.size(), std::memory_order_relaxed);
        const bool sine = sine_.load(std::memory_order_acquire);
        const float left = left_.load(std::memory_order_relaxed);
        const float right = right_.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (sine) {
                const auto value = static_cast<float>(amplitude_ * std::sin(phase_));
                // The phase carries over between calls, so chunks join without a jump; wrapping at
                // 2 pi keeps it small and precise.
                phase_ = std::fmod(phase_ + phaseStep_, 2.0 * M_PI);
                outputs[0][i] = value;
                outputs[1][i] = value;
            } else {
                outputs[0][i] = left;
                outputs[1][i] = right;
            }
        }
    }
    void OnAudioIOEvent(int code) override {
        // Codes outside 0 to 7 are dropped; ask events() only for codes in that range.
        if (code >= 0 && code < static_cast<int>(events_.size())) {
            events_[static_cast<std::size_t>(code)].fetch_add(1, std::memory_order_relaxed);
        }
    }

    int events(int code) const {
        return events_[static_cast<std::size_t>(code)].load(std::memory_order_relaxed);
    }
    std::size_t renderCount() const { return renderCount_.load(std::memory_order_relaxed); }
    RenderCall call(std::size_t index) const { return log_[index]; }
    std::size_t inputsSeen() const { return inputsSeen_.load(std::memory_order_relaxed); }
    // Log entries, level and phase stay; the next render starts again at slot 0.
    void clear() {
        renderCount_.store(0, std::memory_order_relaxed);
        for (auto& count : events_) {
            count.store(0, std::memory_order_relaxed);
        }
    }

private:
    std::atomic<float> left_{0.0f};
    std::atomic<float> right_{0.0f};
    std::atomic<bool> sine_{false};
    double phase_ = 0.0;
    double phaseStep_ = 0.0;
    float amplitude_ = 0.0f;
    std::array<std::atomic<int>, 8> events_{};
    std::atomic<std::size_t> renderCount_{0};
    std::atomic<std::size_t> inputsSeen_{0};
    std::array<RenderCall, kLogSize> log_{};
};

} // namespace orvane::testing
