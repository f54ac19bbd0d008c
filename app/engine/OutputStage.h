// The output stage of the render core: program volume with the optional boost, reached through a gain
// that ramps by 20 / sample rate per sample towards its target (from silence when the engine starts).
#pragma once

#include <atomic>

namespace vesk::bramel {

class OutputStage {
public:
    explicit OutputStage(float sampleRate);

    // Main thread: settings, then UpdateTarget.
    void SetProgramVolume(float db) { programVolumeDb_.store(db, std::memory_order_relaxed); }
    float GetProgramVolume() const { return programVolumeDb_.load(std::memory_order_relaxed); }
    void SetBoost(bool on);
    bool IsBoosted() const { return boostSwitch_.load(std::memory_order_relaxed); }
    float GetBoostDb() const { return boostDb_.load(std::memory_order_relaxed); }
    // Recomputes the target gain from volume and boost.
    void UpdateTarget();
    float GetTargetGain() const { return targetGain_.load(std::memory_order_relaxed); }

    // Audio thread: multiplies each sample by the gain of its sample; the ramp advances once per
    // sample even with no channels.
    void Process(float* const* channels, int channelCount, int frames);
    float GetCurrentGain() const { return currentGain_; }
    // Audio thread: the gain stands at its target (not below 0), so a block of +0 stays +0 and changes
    // nothing.
    bool AtRest() const {
        return currentGain_ == targetGain_.load(std::memory_order_relaxed) && currentGain_ >= 0.0f;
    }

    // The gain a program volume and boost give (0 at -200 dB or lower).
    static float TargetGainFor(float programVolumeDb, float boostDb);

private:
    const unsigned sampleRate_;
    std::atomic<float> programVolumeDb_{0.0f};
    std::atomic<float> boostDb_{0.0f};
    std::atomic<bool> boostSwitch_{false};
    std::atomic<float> targetGain_{0.0f};
    float currentGain_ = 0.0f;
    float stepPerSample_;
};

} // namespace vesk::bramel
