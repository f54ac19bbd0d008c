// The fade and mono-mix stage of the render core, and the handshakes with the audio thread around
// program changes and mono mix. Every change ramps over 512 samples. A handshake polls every 10 ms and
// gives up after a bounded time (the output may be stopped): the change then stays queued and is taken
// at once, without a ramp, by the next block.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vesk::bramel {

class RenderCore;

class OutputFader {
public:
    explicit OutputFader(RenderCore& owner);

    // Main thread. Each answers true when the audio thread took the change within the bound.
    bool SetMono(bool mono);
    // With muting the output fades to silence and the tracks stop; without it the output stays on.
    bool PrepareProgramChange(bool muting);
    bool FinishProgramChange();
    // How long a handshake waits for the audio thread (250 ms unless changed).
    void SetHandshakeTimeout(int milliseconds) {
        timeoutMilliseconds_.store(milliseconds, std::memory_order_relaxed);
    }

    bool IsMono() const { return mono_.load(std::memory_order_acquire) != 0; }
    bool IsOutputOn() const { return outputOn_.load(std::memory_order_acquire) != 0; }

    // Audio thread.
    void Process(float* left, float* right, int frames);
    float GetCurrentGain() const { return currentGain_; }
    float GetCurrentMix() const { return currentMix_; }
    // Audio thread: no change asked for or ramping and the gain not below 0, so a block of +0 stays +0
    // and changes nothing.
    bool AtRest() const {
        return request_.load(std::memory_order_acquire) == 0 && remaining_ == 0 && currentGain_ >= 0.0f;
    }

private:
    bool requestAndWait_();
    template <typename Predicate> bool waitBounded_(Predicate answered) const;

    RenderCore& owner_;
    std::atomic<int> timeoutMilliseconds_;
    std::atomic<std::uint8_t> transitionMuting_{1};
    std::recursive_mutex mutex_;
    std::atomic<std::uint8_t> request_{0};
    std::atomic<std::uint8_t> done_{0};
    std::atomic<std::uint8_t> outputOn_{1}; // the output starts on (gain 1)
    std::atomic<std::uint8_t> mono_{0};
    std::atomic<std::uint8_t> immediate_{0}; // the pending request is applied without a ramp
    float currentGain_ = 1.0f;
    float currentMix_ = 0.0f;
    float targetGain_ = 1.0f;
    float targetMix_ = 0.0f;
    float gainStep_ = 0.0f;
    float mixStep_ = 0.0f;
    int remaining_ = 0;
};

} // namespace vesk::bramel
