// The organ's rotary speaker, run inside "Organ Effect" after the vibrato and chorus: the mono sum goes
// through an optional drive with a tone peak and a swept "room" delay, then splits into a horn (treble)
// and a rotor (bass) path. Each path writes a delay line read by two virtual microphones whose delays
// and levels follow the rotating phase; horn and rotor speeds glide toward stop, slow or fast. The
// delay lines live in a block taken from the slot's FxMemoryAllocator at every Reset.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/AllpassPeakingSection.h"
#include "effects/units/SmoothedCoefficientSet.h"

namespace vesk::bramel::effect {

class OrvaneFxNewRotarySpeaker : public OrvaneEffect {
public:
    /// Internal parameters (rows of `descriptors`).
    enum : int {
        kInputTrim,
        kDryWet,
        kDriveSwitch,
        kDriveGain,
        kDriveLevel,
        kDriveTone,
        kSpeed,
        kHornUpAcc,
        kHornDownAcc,
        kHornStartAcc,
        kHornStopAcc,
        kHornSlowSpeed,
        kHornFastSpeed,
        kRotorUpAcc,
        kRotorDownAcc,
        kRotorStartAcc,
        kRotorStopAcc,
        kRotorSlowSpeed,
        kRotorFastSpeed,
        kBalance,
        kHornMicDistance,
        kHornMicSpread,
        kRotorMicDistance,
        kRotorMicSpread,
        kHornStopPhase,
        kRotorStopPhase,
        kSpeakerSimulator,
        kMatchTone,
        kFastStopOverride,
        kParameterCount
    };
    /// Slot-facing ids.
    enum : int {
        kDriveSwitchId = 2,
        kDriveGainId = 3,
        kDriveLevelId = 4,
        kDriveToneId = 5,
        kSimulatorId = 6,
        kSpeedId = 7
    };
    enum SpeedSetting : int { kStop = 0, kSlow = 1, kFast = 2 };

    static constexpr int kLineLength = 4096;
    static constexpr std::size_t kLineFloats = 3 * kLineLength;
    static constexpr std::uint64_t kReservedBytes = kLineFloats * sizeof(float); // 49,152
    /// Turns per sample of one knob step of the speed parameters (0.0814 Hz).
    static constexpr float kTurnsPerKnobStep = 1.8453561e-6f;
    /// Slowest increment of a turning rotor (one knob step) and the width of the stop window.
    static constexpr std::int32_t kMinimumIncrement = 7925;
    static constexpr std::int32_t kStopWindow = 15850;

    struct Descriptor {
        const char* name;
        int minimum;
        int maximum;
        int defaultValue;
    };
    static const std::array<Descriptor, kParameterCount> descriptors;

    explicit OrvaneFxNewRotarySpeaker(FxMemoryAllocator* allocator);
    ~OrvaneFxNewRotarySpeaker() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

    void SetupNextCoef();

    /// True when a block of +0 input would give +0 out and leave every filter and line at +0: no timed
    /// message waiting, the dry gain not negative, the filters at +0 and the lines written with nothing
    /// but +0 for a whole line's length (or cleared by the reset).
    bool HoldsSilence() const;
    /// Process for a block of +0 input while HoldsSilence(): only the rotation, the room's sweep, the write
    /// position and the coefficients' glides move.
    void AdvanceOverSilence(unsigned frames);

    /// The speed shape: depth of the room delay for a horn speed in knob units.
    static float SpeedShape(float knob);

    int Parameter(int index) const {
        return params_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
    }
    std::int32_t HornPhase() const { return static_cast<std::int32_t>(hornPhase_); }
    std::int32_t RotorPhase() const { return static_cast<std::int32_t>(rotorPhase_); }
    std::int32_t HornSpread() const { return hornSpread_.load(std::memory_order_relaxed); }
    std::int32_t RotorSpread() const { return rotorSpread_.load(std::memory_order_relaxed); }
    /// Current speeds (turns per sample) after the glide.
    float HornSpeed() const { return hornGlide_[1]; }
    float RotorSpeed() const { return rotorGlide_[2]; }
    float HornTargetSpeed() const { return hornTarget_.load(std::memory_order_relaxed); }
    float RotorTargetSpeed() const { return rotorTarget_.load(std::memory_order_relaxed); }
    float TargetCoefficient(std::size_t i) const { return coef_.Target(i); }
    bool SimulatorOn() const { return simulator_.load(std::memory_order_relaxed); }
    bool HasDelayMemory() const { return lines_ != nullptr; }

    /// Positions in the coefficient sets.
    enum : std::size_t {
        kTrimGain,
        kDrivePreGain,
        kDrivePostGain,
        kToneA1,
        kToneA2,
        kToneB0,
        kToneB1,
        kToneB2,
        kDriveSwitchValue,
        kSpeedShape,
        kToneMatch,
        kHornMicDistanceValue,
        kRotorMicDistanceValue,
        kHornGain,
        kRotorGain,
        kDryGain,
        kWetGain,
        kCoefficientCount
    };

private:
    static constexpr int kHornSections = 7;
    static constexpr int kRotorSections = 3;
    // Frames run stage by stage at once: long enough that the cascades' start and end and the per-chunk
    // set-up cost little, short enough that the stack holds the stage buffers (7 KiB) and no delay read
    // reaches a slot the chunk writes later.
    static constexpr unsigned kChunkFrames = 256;
    struct MemoryRequest {
        FxMemoryAllocator* allocator = nullptr;
        std::size_t floats = 0;
    };
    // Tone filter: previous inputs d1, d2 and outputs t1, t2; the room's high-pass and its previous input.
    struct ToneRoomState {
        float d1 = 0, d2 = 0, t1 = 0, t2 = 0;
        float high = 0, input1 = 0;
    };

    int SetParameterInternal_(int index, int value);
    void ResetRotation_();
    void ClearFilters_();
    void FlushState_();
    bool FiltersHoldZero_() const;
    // One frame with a coefficient step, the way every frame runs while anything may change.
    void ProcessFrame_(float& left, float& right, bool immediate, bool simulator);
    // Up to kChunkFrames frames stage by stage, with settled coefficients and no timed reset pending.
    void ProcessChunk_(float* left, float* right, unsigned count, bool simulator);
    // The horn's and the rotor's filter cascades over `frames` frames, in place on `horn`; the rotor's
    // first section takes its b0 term from rotorTerm and its input history from rotorInput.
    void RunCascades_(bool simulator, unsigned frames, float* horn, const float* rotorTerm,
                      const float* rotorInput, float* rotor);
    // The speed glides and one step of both rotations.
    void AdvanceRotation_(std::int32_t hornSpread, std::int32_t rotorSpread);
    // AdvanceRotation_, true when the step left both glides as they were and both rotors turn at least at
    // the minimum: every further step then only adds the same increments (returned) to the phases.
    bool AdvanceRotationStandsStill_(std::int32_t hornSpread, std::int32_t rotorSpread,
                                     std::uint32_t& hornIncrement, std::uint32_t& rotorIncrement);
    // Drive, tone peak and room delay of the mono input x; writes the room line at w.
    float DriveAndRoom_(const float* c, float x, unsigned w);
    // The tone peak of the drive's output d blended with x, and the room's high-pass of that, written to
    // the room line at w; returns the blend.
    float ToneAndRoom_(const float* c, float x, float d, unsigned w);
    // ToneAndRoom_ on the state s, writing the room line `room` (callers that loop keep s in registers).
    static float ToneAndRoomStep_(const float* c, ToneRoomState& s, float x, float d, float* room,
                                  unsigned w);
    // The wet left and right signals of the microphones at the given phases (lines written up to w).
    void Microphones_(const float* c, float hornSample, float rotorSample, unsigned w,
                      std::uint32_t hornPhase, std::uint32_t rotorPhase, std::int32_t hornSpread,
                      std::int32_t rotorSpread, float out[2]) const;
    // Adds the room delay's output to four frames of the mixed signal (room line written up to them).
    void RoomOfFour_(const float* room, unsigned firstWrite, const float* shape, float* mixed);
    // Microphones_ and the output mix, four frames side by side, for `count` frames (a multiple of four)
    // from firstWrite on (lines written up to those frames).
    static void MicrophonesOfFour_(const float* c, const float* horn, const float* rotor, unsigned firstWrite,
                                   unsigned count, const float* hornSamples, const float* rotorSamples,
                                   const std::uint32_t* hornPhases, const std::uint32_t* rotorPhases,
                                   std::int32_t hornSpread, std::int32_t rotorSpread, float* left,
                                   float* right);

    std::array<std::atomic<int>, kParameterCount> params_{};
    SmoothedCoefficientSet<kCoefficientCount> coef_;
    std::atomic<bool> simulator_{false};
    std::atomic<std::int32_t> hornSpread_{0};
    std::atomic<std::int32_t> rotorSpread_{0};
    std::atomic<bool> immediate_{false};
    ToneRoomState toneRoom_;
    // Cascade histories: [0] the path input, [k] the output of section k; [.][0] = n-1, [.][1] = n-2.
    std::array<std::array<float, 2>, kHornSections + 1> hornHistory_{};
    std::array<std::array<float, 2>, kRotorSections + 1> rotorHistory_{};
    std::atomic<float> hornTarget_{0};
    std::atomic<float> hornGlideCoef_{0};
    std::atomic<float> rotorTarget_{0};
    std::atomic<float> rotorGlideCoef_{0};
    float hornKnob_ = 0; // horn speed in knob units of the previous sample
    std::uint32_t roomPhase_ = 0, hornPhase_ = 0, rotorPhase_ = 0;
    std::array<float, 2> hornGlide_{};
    std::array<float, 3> rotorGlide_{};
    unsigned writeIndex_ = 0;
    // Frames (up to kLineLength) since the lines were cleared or last written with anything but +0.
    unsigned quietLineFrames_ = 0;
    float* lines_ = nullptr; // room, horn, rotor lines of kLineLength floats each
    MemoryRequest request_;
};

} // namespace vesk::bramel::effect
