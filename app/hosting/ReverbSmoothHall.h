// The effect bus's stereo hall reverb, fully wet. Both inputs are summed, pre-delayed, diffused by
// two series all-passes and fed to a tank of four damped feedback delay lines; two sums of four tank
// taps, each through one more all-pass, give left and right. Lengths and decay tables are fixed for
// 44,100 Hz. Parameter changes take effect at the next multiple of 64 samples.
//
// Render thread: Process, Reset, SetParameter, SetMidiMessages. GetChunk/SetChunk where the owner
// saves or loads state. One delay memory of 1 MiB is allocated at construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/hosting/AppEffectSupport.h"
#include "app/hosting/EffectParameterInfo.h"

namespace vesk::effect {

class ReverbSmoothHall {
public:
    enum Parameter : std::int32_t { kTime = 0, kLevel, kEaryRef, kHiDamp, kInTrim, kNumParameters };
    using Lanes = std::array<float, 4>;
    using LaneLengths = std::array<std::uint32_t, 4>;

    static constexpr std::size_t kBufferSize = 262144; // floats
    static constexpr std::size_t kPreDelaySize = 65536, kDiffusionSize = 65536, kTankSize = 131072;
    static constexpr std::uint32_t kPreDelayMask = 0xFFFF, kDiffusionFrameMask = 0x3FFF,
                                   kTankFrameMask = 0x7FFF;
    static constexpr std::uint32_t kUpdateInterval = 64; // samples
    static constexpr std::int32_t kTimeSteps = 128;
    static constexpr std::size_t kChunkSize = appfx::kChunkBytes;

    ReverbSmoothHall();
    virtual ~ReverbSmoothHall() = default;
    ReverbSmoothHall(const ReverbSmoothHall&) = delete;
    ReverbSmoothHall& operator=(const ReverbSmoothHall&) = delete;

    virtual std::int32_t GetBufferSize() const { return static_cast<std::int32_t>(kBufferSize); }
    virtual const char* GetName() const { return "ReverbSmoothHall"; }
    virtual std::int32_t GetNumParameters() const { return kNumParameters; }

    // The row of the parameter table for 0..4, else null.
    const EffectParameterInfo* GetParameterInfo(std::int32_t index) const;
    // Stores the value, recomputes the derived values and marks them for the next update point.
    // Indices outside 0..4 are ignored.
    void SetParameter(std::int32_t index, std::int32_t value);
    std::int32_t GetParameter(std::int32_t index) const;

    void WriteChunk(std::uint8_t* out) const;
    // Takes the five values of a 64-byte chunk of version 0x1000, each clamped to its row's range;
    // any other chunk is refused (false) and nothing changes.
    bool SetChunk(const std::uint8_t* chunk, std::size_t size);

    // Silences every line and state at once.
    void Reset();
    void SetMidiMessages(const morv::MidiMessage* first, std::size_t count) {
        pending_.replace(first, count);
    }
    void Process(float* const* inputs, float* const* outputs, std::uint32_t frames);

    // Read-outs of the fixed design and the values in force (tests).
    const LaneLengths& DiffusionLengths() const { return diffusionLengths_; }
    const LaneLengths& TankLengths() const { return tankLengths_; }
    const LaneLengths& LeftTaps() const { return leftTaps_; }
    const LaneLengths& RightTaps() const { return rightTaps_; }
    const Lanes& DiffusionCoefficients() const { return diffusion_; }
    float FeedbackTable(int lane, int time) const {
        return feedbackTables_[static_cast<std::size_t>(lane)][static_cast<std::size_t>(time)];
    }
    const Lanes& FeedbackGains() const { return feedback_; }
    const Lanes& DampingCoefficients() const { return damping_; }
    float DampingCutoffCoefficient() const { return dampingH_; }
    std::uint32_t EarlyReflectionDelay() const { return earlyDelay_; }
    float InputGain() const { return inputGain_; }
    float SmoothedLevel() const { return levelSmoothed_; }

private:
    void applyUpdate_();
    float& preDelay_(std::uint32_t frame) { return memory_[frame & kPreDelayMask]; }
    float& tank_(std::uint32_t frame, int lane) {
        return memory_[kPreDelaySize + 4 * (frame & kTankFrameMask) + static_cast<std::uint32_t>(lane)];
    }
    float& diffusionLine_(std::uint32_t frame, int lane) {
        return memory_[kPreDelaySize + kTankSize + 4 * (frame & kDiffusionFrameMask) +
                       static_cast<std::uint32_t>(lane)];
    }

    // Stored and derived parameter values.
    std::array<std::int32_t, kNumParameters> raw_{};
    std::int32_t timeIndex_ = 0;
    float level_ = 0.0f;
    std::uint32_t earlyDelayDerived_ = 1;
    float dampingH_ = 0.0f;
    float inputGainDerived_ = 0.0f;
    bool updatePending_ = true;
    // Values in force since the last update point.
    std::int32_t appliedTimeIndex_ = 0;
    float levelTarget_ = 0.0f;
    std::uint32_t earlyDelay_ = 0;
    float inputGain_ = 0.0f;
    float levelSmoothed_ = 0.0f;

    std::vector<float> memory_;
    std::uint32_t write_ = 0; // moves backwards; a line reads k samples ago at (write + k) & mask
    LaneLengths diffusionLengths_{}, tankLengths_{}, leftTaps_{}, rightTaps_{};
    Lanes diffusion_{}, feedback_{}, damping_{}, dampingState_{}, allpassOut_{}, carry_{};
    float firstTankReciprocal_ = 0.0f;
    std::array<std::array<float, kTimeSteps>, 4> feedbackTables_{};
    appfx::PendingMessages pending_;
};

} // namespace vesk::effect
