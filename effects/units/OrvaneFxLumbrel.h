// "Tube Drive" (effect type 16): a memoryless asymmetric exponential saturator (toward +0.755 and
// -0.765) with a gain-dependent wet share and an output level, each gliding with a fixed one-pole
// coefficient. Targets are single words written by the editing thread.
#pragma once

#include "effects/framework/OrvaneEffect.h"

#include <atomic>

namespace vesk::bramel::effect {

class OrvaneFxLumbrel : public OrvaneEffect {
public:
    enum Edit : int { kTubeGain = 2, kLevel = 3 };
    // Glide per sample of drive, wet share and level (a time constant of about 321 samples).
    static constexpr float kGlide = 0.0031128880f;
    static constexpr float kDrivePerValue = 0.001968504f;  // 1 / 508
    static constexpr float kLevelPerSquare = 6.200012e-5f; // about 1 / 127^2
    static constexpr float kDriveToSlope = 12.0f;
    static constexpr float kCurve = 6.0f;
    static constexpr float kPositiveCeiling = 0.755f;
    static constexpr float kNegativeCeiling = 0.765f;

    OrvaneFxLumbrel() = default;

    void Process(float** channels, unsigned frames) override;
    // value & 127; 2 tube gain (drive and wet share), 3 level; returns the stored value, 0 for others.
    int SetParameter(int index, int value) override;
    // The unit has no signal state and no time-constant flag: both do nothing.
    void Reset() override {}
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int code) override;

    // The saturating curve of an input already scaled by 12 * drive.
    static float Saturate(float u);

private:
    std::atomic<int> tubeGain_{0};
    std::atomic<int> level_{0};
    std::atomic<float> driveTarget_{0.0f};
    std::atomic<float> wetTarget_{0.0f};
    std::atomic<float> levelTarget_{0.0f};
    float drive_ = 0.0f;
    float wet_ = 0.0f;
    float levelGain_ = 0.0f;
};

} // namespace vesk::bramel::effect
