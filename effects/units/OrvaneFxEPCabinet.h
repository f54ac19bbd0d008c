// The electric piano's speaker cabinet, run inside "EP Effect" after the panel: a soft drive stage, a
// 64-tap speaker impulse response chosen by the type, a DC blocker and two peaking sections, mixed
// with the dry signal.
#pragma once

#include <array>
#include <atomic>

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/AllpassPeakingSection.h"
#include "effects/units/SmoothedCoefficientSet.h"

namespace vesk::bramel::effect::EPCabinetImpl {

class OrvaneFxEPCabinet : public OrvaneEffect {
public:
    enum : int { kType = 2, kDrive = 3, kMix = 4 };
    static constexpr int kTypeCount = 3;
    static constexpr int kResponseLength = 64;
    using Response = std::array<float, kResponseLength>;

    OrvaneFxEPCabinet();
    ~OrvaneFxEPCabinet() override;

    void Process(float** channels, unsigned frames) override;
    int SetParameter(int index, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override;
    void HandleEvent(int code) override;

    void SetupNextCoef();

    /// True when a block of +0 input would leave every state at +0 and give +0 out (no timed message
    /// waiting, the drive's history and every filter state +0, the gains not negative).
    bool HoldsSilence() const;
    /// Process for a block of +0 input while HoldsSilence(): only the controls' glides move.
    void AdvanceOverSilence(unsigned frames);

    /// The three speaker responses, response[0] meeting the newest sample.
    static const std::array<Response, kTypeCount>& Responses();
    /// Type selected by an edit value: 0 for 0..31, 1 for 32..95, 2 for 96..127.
    static int QuantizeType(int value);

    int TypeValue() const { return type_.load(std::memory_order_relaxed); }
    int DriveValue() const { return drive_.load(std::memory_order_relaxed); }
    int MixValue() const { return mix_.load(std::memory_order_relaxed); }

    /// The drive shaper for one sample, with the given drive gain, shape amount k and compensation.
    static float Shape(float x, float driveGain, float k, float compensation);

private:
    enum : std::size_t { kDriveGain, kShapeAmount, kShapeCompensation, kWetMix, kControlCount };
    // Frames shaped, filtered and mixed per pass.
    static constexpr int kChunkFrames = kResponseLength;
    struct ChannelState {
        // Newest first: a pass's shaped samples at [63 - i] for its frame i, then the 63 samples
        // before the pass at [64, 127).
        std::array<float, 2 * kResponseLength> history{};
        float firLast = 0, dcLast = 0;
        float aX1 = 0, aX2 = 0, aY1 = 0, aY2 = 0;
        float bY1 = 0, bY2 = 0;
    };
    /// The type-dependent filter set, published as a whole to the audio thread.
    struct TypeSet {
        Response response{};
        BiquadCoefficients sectionA;
        BiquadCoefficients sectionB;
    };

    void ClearState_();
    void FlushState_();
    // The drive stage of a pass's frames [0, frames) from `start` with the controls at rest, four frames
    // at a time, into the history rows.
    void ShapeSettled_(float** channels, unsigned start, int frames);
    // The DC blocker, peaking sections and mix of a pass's frames, both channels at once.
    void Filter_(const TypeSet& set, float** channels, unsigned start, int frames,
                 const std::array<float, kChunkFrames>& wet,
                 const std::array<std::array<float, kChunkFrames>, 2>& fir);
    // The speaker response of frames [0, frames) of the current pass, per channel.
    void SpeakerResponse_(const float* taps, int frames,
                          std::array<std::array<float, kChunkFrames>, 2>& out) const;

    std::atomic<int> type_{2};
    std::atomic<int> drive_{64};
    std::atomic<int> mix_{127};
    static constexpr float kInputGain = 1.0f;
    SmoothedCoefficientSet<kControlCount> controls_;
    std::array<TypeSet, kTypeCount> typeSets_{};
    std::atomic<int> activeType_{2};
    std::array<ChannelState, 2> state_{};
};

} // namespace vesk::bramel::effect::EPCabinetImpl
