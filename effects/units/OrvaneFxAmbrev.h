// "Room Reverb", "Chamber Reverb" and "Hall Reverb" (effect types 32, 33 and 34): a figure-of-eight
// tank. The mono input passes two peaking equalizers, a roll-off low-pass, a pre-delay and four input
// diffusers, then feeds two cross-coupled tank halves (modulated allpass, delay, damping low-pass, a
// low-frequency shelf that carries the decay, second delay); the outputs are sums and differences of
// fourteen taps. A silence gate stops all work 44,100 samples after input and tail fell below 1e-10.
// While its controls hold still, no timed reset waits and the gate cannot close, the unit runs stage by
// stage over chunks of frames (the same arithmetic in the same order as frame by frame).
// All delay memory comes from the slot's pool; targets are written as single words and followed by the
// audio thread through its smoothing.
#pragma once

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

// The variant a reverb is built as ("Type" 0 keeps the description table's defaults).
enum class AmbrevType : int { kDefault = 0, kRoom = 1, kChamber = 2, kHall = 3 };

namespace AmbrevImpl {

class OrvaneFxAmbrev : public OrvaneEffect {
public:
    enum Edit : int { kTime = 2, kLevel = 3 };

    // Internal values, in the order of `descriptors`.
    enum Internal : int {
        kType,
        kRolloff,
        kPreDelay,
        kReverbTime,
        kDamping,
        kGain,
        kDryWet,
        kInputTrim,
        kEq1Enable,
        kEq1Cutoff,
        kEq1Q,
        kEq1Gain,
        kEq2Enable,
        kEq2Cutoff,
        kEq2Q,
        kEq2Gain,
        kInputDiffusion1,
        kInputDiffusion2,
        kSize,
        kDiffusion,
        kCrossover,
        kModRate,
        kModDepth,
        kInternalCount
    };

    struct Descriptor {
        const char* name;
        int minimum;
        int maximum;
        int defaultValue;
    };
    static const std::array<Descriptor, kInternalCount> descriptors;

    // The smoothed controls (a target and a current set).
    enum Control : int {
        kDry,
        kWet,
        kTrim,
        kRolloffCoefficient,
        kEq1A1,
        kEq1A2,
        kEq1B0,
        kEq1B1,
        kEq1B2,
        kEq2A1,
        kEq2A2,
        kEq2B0,
        kEq2B1,
        kEq2B2,
        kPreDelaySamples,
        kDampingCoefficient,
        kShelfA1,
        kShelfB0,
        kShelfB1,
        kDecay,
        kDiffusion1,
        kDiffusion2,
        kTankDiffusion,
        kFourth, // computed, not used by the signal path
        kModulationDepth,
        kModLengthLeft,
        kModLengthRight,
        kTankLength0, // s0 .. s19
        kSpare = kTankLength0 + 20,
        kControlCount
    };
    static_assert(kControlCount == 48);

    static constexpr std::uint64_t kReservedBytes = 294912;
    static constexpr int kSilenceHold = 44100; // samples the gate stays open after the last sound

    explicit OrvaneFxAmbrev(FxMemoryAllocator& allocator, int type = static_cast<int>(AmbrevType::kHall));

    void Process(float** channels, unsigned frames) override;
    // value mod 128: 2 "Time" (reverb time), 3 "Level" (dry/wet); returns the stored value (the given
    // value for other indexes).
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    void HandleEvent(int code) override;

    // Hz of a frequency code.
    static double FrequencyOfCode(int code);

    float Target(Control c) const {
        return targets_[static_cast<std::size_t>(c)].load(std::memory_order_relaxed);
    }
    float Current(Control c) const { return current_[static_cast<std::size_t>(c)]; }
    int InternalValue(int index) const { return internal_[static_cast<std::size_t>(index)]; }
    std::int32_t PhaseIncrement() const { return increment_.load(std::memory_order_relaxed); }
    int SilenceCounter() const { return silenceCounter_; }

private:
    // Frames a chunk runs stage by stage; at most the shortest input diffuser, so that a diffuser's
    // reads within a chunk all come from before it.
    static constexpr unsigned kChunkFrames = 128;

    // Every control's value at each frame of a chunk.
    using ChunkValues = std::array<const float*, kControlCount>;

    // A control's values over a chunk: a glide from `start` (value i is `start` after i + 1 steps) or,
    // once a step leaves it unchanged, the value held. Both are kept from chunk to chunk: a glide that
    // ends on its target starts from the same value in every block.
    struct ControlRun {
        alignas(16) std::array<float, kChunkFrames> glide{};
        alignas(16) std::array<float, kChunkFrames> held{}; // all one value (bit for bit), from +0 on
        std::uint32_t glideStart = 0, glideTarget = 0, glideRate = 0; // bit patterns
        unsigned glideFrames = 0;                                     // 0: nothing kept
    };

    void SetupNextCoef_();
    // Frame i with controls k, the way every frame runs while anything may change.
    void ProcessFrame_(float* outL, float* outR, unsigned i, const float* k, std::uint32_t increment);
    // Frames from..frames-1 one by one, each after a smoothing step.
    void ProcessFrames_(float* outL, float* outR, unsigned from, unsigned frames, const float* targets,
                        float rate, std::uint32_t increment, DueMessageReader& messages);
    // The controls' values over the next `count` frames; moves the current set past them.
    ChunkValues ChunkControls_(const float* targets, float rate, unsigned count);
    // `count` frames stage by stage (false, with nothing done, when the chunk's tank lengths do not allow
    // it); the gate must stay open for all of them.
    bool ProcessChunk_(float* outL, float* outR, unsigned count, const ChunkValues& v,
                       std::uint32_t increment);
    void ClearState_();
    void Store_(Control c, double value) {
        targets_[static_cast<std::size_t>(c)].store(static_cast<float>(value), std::memory_order_relaxed);
    }

    struct Half {
        float* modAllpass = nullptr;
        float* first = nullptr;
        float* second = nullptr;
        float damping = 0.0f; // low-pass state
        float shelf = 0.0f;   // shelf output
        float crossFeed = 0.0f;
    };

    FxMemoryAllocator& allocator_;
    std::array<int, kInternalCount> internal_{};
    std::array<std::atomic<float>, kControlCount> targets_{};
    std::atomic<std::int32_t> increment_{0};
    std::array<float, kControlCount> current_{};

    float* preDelay_ = nullptr;
    std::array<float*, 4> diffusers_{};
    std::array<Half, 2> halves_{};
    std::array<float, 2> eq1X_{}, eq1Y_{}, eq2X_{}, eq2Y_{}; // [n-1], [n-2]
    float rolloff_ = 0.0f;
    std::array<float, 3> diffuserOutputs_{}; // diffusers 1..3, previous sample
    std::uint32_t phase_ = 0;
    std::uint32_t write_ = 0;
    int silenceCounter_ = 0;
    bool timeConstantFlag_ = false;
    std::array<ControlRun, kControlCount> runs_{};
    // Set when every control rested at the last chunk (its targets and rate kept); cleared by anything
    // that moves a control otherwise.
    bool resting_ = false;
    std::array<float, kControlCount> restingTargets_{};
    std::uint32_t restingRate_ = 0;
    // Frames of a chunk for which the whole-sample lengths below passed ProcessChunk_'s checks with every
    // control resting (0: none); cleared whenever the controls' values may change.
    unsigned lengthsCheckedFor_ = 0;
    // Whether the last chunk's second-equalizer inputs were all finite and none a zero (a hint only).
    bool secondPasses_ = true;
    std::uint32_t checkedPreDelay_ = 0;
    std::array<std::uint32_t, 20> checkedLengths_{};
};

} // namespace AmbrevImpl
} // namespace vesk::bramel::effect
