// The amplitude modulator shared by the tremolo and the auto pan: a 32-bit phase pair (rising and
// falling) drives one of five waveforms per channel (the right channel leads by a phase offset), each
// smoothed by a one-pole shape filter and cubed into a gain of 0..2 that is mixed with a smoothed
// steady share. Settings are single words written by the editing thread without a lock.
#pragma once

#include "core/midi/MidiMessage.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::bramel::effect {

class TremoloModulator {
public:
    enum Waveform : int {
        kRisingRamp = 0,
        kTriangle = 1,
        kSquare = 2,
        kFallingRamp = 3,
        kSquareOfFalling = 4
    };
    // The settings of the units built on the modulator, in their edit order; the rate is each unit's own
    // (it becomes the increment).
    enum Setting : int { kRate = 0, kDepth = 1, kWaveform = 2, kPhaseOffset = 3, kShape = 4 };

    // Phases restart at the top of the cycle, 2^31 - 1.
    static constexpr std::int32_t kTopPhase = 2147483647;

    // `steadySmoothing` is the glide rate of the steady share while the time-constant flag is clear.
    explicit TremoloModulator(float steadySmoothing);

    void SetIncrement(std::int32_t increment) { increment_.store(increment, std::memory_order_relaxed); }
    // Depth value 0..127: steady share target = 1 - L(value) / 32767.
    void SetDepth(int value);
    void SetWaveform(int waveform) { waveform_.store(waveform, std::memory_order_relaxed); }
    // Phase offset value 0..127: the right channel leads by L(value) * 65536.
    void SetPhaseOffset(int value);
    // Shape value 0..127: shape coefficient = S(value) / 32767.
    void SetShape(int value);
    // Applies a depth, waveform, phase offset or shape setting; other settings change nothing.
    void ApplySetting(int setting, int value);

    // Restart flag set, steady share = its target, both shape states 0.
    void Reset();

    // Processes the block in place, consuming the due messages of `messages` (F4 03 resets).
    void Process(float** channels, unsigned frames, std::vector<vesk::morv::MidiMessage>& messages,
                 bool timeConstantFlag);

    std::int32_t Increment() const { return increment_.load(std::memory_order_relaxed); }
    std::int32_t PhaseOffset() const { return phaseOffset_.load(std::memory_order_relaxed); }
    float SteadyShareTarget() const { return steadyTarget_.load(std::memory_order_relaxed); }
    float ShapeCoefficient() const { return shapeCoefficient_.load(std::memory_order_relaxed); }

private:
    float steadySmoothing_;
    float steady_ = 0.0f;
    std::atomic<int> waveform_{kTriangle};
    std::atomic<std::int32_t> increment_{0};
    std::atomic<std::int32_t> phaseOffset_{0};
    std::atomic<float> steadyTarget_{0.0f};
    std::int32_t phaseA_ = kTopPhase;
    std::int32_t phaseB_ = kTopPhase;
    float shapeLeft_ = 0.0f;
    float shapeRight_ = 0.0f;
    std::atomic<float> shapeCoefficient_{0.0f};
    bool restart_ = false;
};

} // namespace vesk::bramel::effect
