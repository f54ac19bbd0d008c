// "DI/Driver" (effect type 36): a bass preamp of fixed voicing filters, a presence band, a gain-dependent
// drive filter, a clipper, a blend with the clean input and a tone section of one treble and one bass
// filter. The distortion path is mono, taken from the left channel; the clean share of the blend and the
// tone section work on each channel. "DRIVE" and "TONE" set several internal values together; with
// "Edit Internal" on, the further edits set the internal values one by one.
#pragma once

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/AmbienceBiquad.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk::bramel::effect {

class SansAmpDistortion : public OrvaneEffect {
public:
    enum Edit : int {
        kDrive = 2,
        kTone = 3,
        kEditInternal = 4,
        kFirstInternalEdit = 5,
        kLastInternalEdit = 11
    };
    enum Internal : int {
        kInputGain = 3,
        kBlend = 4,
        kTreble = 5,
        kBass = 6,
        kDriveValue = 7,
        kPresence = 8,
        kLevel = 9,
    };

    // A third-order section p = sum b_k u[n-k] - sum a_k p[n-k], k up to 3 (a[0] unused).
    struct ThirdOrder {
        std::array<float, 4> b{};
        std::array<float, 4> a{};
    };

    SansAmpDistortion();

    void Process(float** channels, unsigned frames) override;
    // Edit values 0..127 (clamped); result 0.
    int SetParameter(int id, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int code) override;

    // Sets one internal value from x in 0..1.
    void setParameterInternal(int index, float x);

    static ThirdOrder DriveCoefficients(double drive);
    static ThirdOrder PresenceCoefficients(double presence);

    float Level() const { return level_.load(std::memory_order_relaxed); }
    float InputGain() const { return inputGain_.load(std::memory_order_relaxed); }
    float Drive() const { return drive_.load(std::memory_order_relaxed); }
    bool EditInternal() const { return editInternal_.load(std::memory_order_relaxed); }
    float TrebleBlend() const { return trebleBlend_; }
    float BassBlend() const { return bassBlend_; }

private:
    struct ThirdOrderState {
        std::array<float, 3> u{};
        std::array<float, 3> p{};
        float Run(const ThirdOrder& c, float x);
        void Flush();
    };

    // The values a block reads once from the edits.
    struct BlockValues {
        float inputGain;
        float blend;
        float level;
        ThirdOrder drive;
    };

    void calculateDriveCoeffs();
    void calculatePresenceCoeffs();
    void ControlStep_();
    // True when a control step would leave every smoothed value as it is.
    bool ControlsSettled_() const;
    // Frames [begin, end) one by one, with the control step while the control bit of the frame index is
    // clear and the timed messages (when `messages` is given).
    void RunFrames_(float** channels, unsigned begin, unsigned end, const BlockValues& v,
                    DueMessageReader* messages);
    // Frames [begin, end) with settled controls and no timed message: the same filters with their state
    // in locals, the two channels' output filters side by side.
    void RunSettled_(float** channels, unsigned begin, unsigned end, const BlockValues& v);
    void UpdateToneBlends_();
    void ClearState_();

    // A new unit sounds at the level "DRIVE" 0 gives (full level): a unit chosen and played before any
    // edit reaches it is heard, not silent.
    std::atomic<float> level_{1.0f};
    std::atomic<float> blend_{1.0f};
    std::atomic<float> trebleTarget_{0.0f};
    std::atomic<float> bassTarget_{0.0f};
    std::atomic<float> drive_{0.0f};
    std::atomic<float> presenceTarget_{0.0f};
    std::atomic<float> inputGain_{1.0f};
    std::atomic<bool> editInternal_{false};
    std::array<std::atomic<float>, 3> driveShared_{}; // b0 (= b1), a1: the only non-zero terms

    // Audio-thread state.
    float trebleSmoothed_ = 0.0f;
    float bassSmoothed_ = 0.0f;
    float presenceSmoothed_ = 0.0f;
    float trebleBlend_ = 1.0f;
    float bassBlend_ = 1.0f;
    ThirdOrder presence_{};
    std::uint32_t presenceBits_ = 0; // the presenceSmoothed_ that presence_ was computed from
    bool presenceComputed_ = false;
    std::array<ambiencefx::SectionState, 3> bank1_{};
    std::array<ambiencefx::SectionState, 3> bank2_{};
    ThirdOrderState presenceState_{};
    ThirdOrderState driveState_{};
    std::array<ambiencefx::SectionState, 2> outputHighPass_{};
    std::array<ambiencefx::SectionState, 2> trebleState_{};
    std::array<ambiencefx::SectionState, 2> bassState_{};
};

} // namespace vesk::bramel::effect
