// "Marquin Chorus", "Marquin Phase" and "Marquin Ensemble" (effect types 20, 21, 22), chosen by the
// effect kind. Chorus and phase are a modulated delay per channel swept by a triangle whose right-channel
// phase is offset by the spread; the ensemble reads three taps per channel modulated by a fast and a slow
// sine (5.2 Hz and 0.27 Hz) set 120 degrees apart, the right channel's oscillators shifted by the spread.
// Changes are staged under a lock and taken every 64 samples, then glide through two accumulators.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/StagedHandOver.h"

#include <array>
#include <cstdint>

namespace vesk::bramel::effect {

class OrvaneFxQuentaEffects : public OrvaneEffect {
public:
    enum FxKind : int { kChorus = 1, kPhase = 2, kEnsemble = 3 };
    static constexpr std::size_t kLineLength = 4096;
    static constexpr int kRateTableSize = 129;
    static constexpr int kVoiceCount = 3;
    static constexpr float kLimit = 10.0f;

    // Builds the unit for effect kind 1 (chorus), 2 (phase) or 3 (ensemble).
    explicit OrvaneFxQuentaEffects(int fxType);

    void Process(float** channels, unsigned frames) override;
    // value & 127. Chorus and phase: 2 speed (P0), 3 spread (P1); ensemble: 2 spread (P1), 3 depth (P0).
    // Returns the stored value; other ids return 0 and change nothing.
    int SetParameter(int id, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool) override {}
    // Codes 5 and 2 reset the unit.
    void HandleEvent(int code) override;

    // Sets the rate-dependent constants (the constructor uses 44,100 Hz).
    void SetFs(float sampleRate);

    int fxType() const { return fxType_; }
    // Oscillator rate (cycles per sample) of a normalised speed p0: the rate table read at p0 * 128.
    float RateFor(float p0) const;
    // Current accumulated depth (samples) and spread (1..2).
    float depthAccumulator() const { return depth_; }
    float spreadAccumulator() const { return spread_; }

private:
    struct ChannelState {
        float sweep = 0.0f;                           // smoothed triangle
        float dryHighPass = 0.0f, dryPrevious = 0.0f; // h1 and x'_prev
        float tapHighPass = 0.0f, tapPrevious = 0.0f; // h2 and y'_prev
    };

    void TakeStaged_();
    float Read_(const float* line, float delay) const;
    // Frames [begin, end) of the block, with no hand-over point and no timed message after begin.
    void RunChorusOrPhase_(float** channels, unsigned begin, unsigned end);
    void RunEnsemble_(float** channels, unsigned begin, unsigned end);
    void ProcessChorusOrPhase_(float& left, float& right);
    float ChorusChannel_(ChannelState& s, const float* line, float phase, float input);

    int fxType_;
    int p0Value_ = 0; // guarded by handOver_
    int p1Value_ = 0; // guarded by handOver_
    float p0_ = 0.0f; // guarded by handOver_
    float p1_ = 0.0f; // guarded by handOver_
    float sampleRate_ = 44100.0f;
    std::array<ChannelState, 2> state_{};
    std::array<std::array<float, kLineLength + 1>, 2> lines_{}; // one guard float each
    std::array<float, kRateTableSize> rateTable_{};
    float chorusDepth_ = 0.0f, phaseDepth_ = 0.0f, chorusBase_ = 0.0f, phaseBase_ = 0.0f;
    std::size_t write_ = 0; // both lines are written at the same index
    float rate_ = 0.0f;
    float trianglePhase_ = 0.0f;
    float rightTrianglePhase_ = 0.0f;
    float sweepPole_ = 0.0f, dryPole_ = 0.0f, tapPole_ = 0.0f;
    // Ensemble oscillators: lanes 0..2 are the three voices, lane 3 a spare that stays at 0.
    std::array<float, 4> fastPhase_{}, slowPhase_{}, fastIncrement_{}, slowIncrement_{};
    float depthIncrement_ = 0.0f, spreadIncrement_ = 0.0f;
    float depth_ = 0.0f, spread_ = 1.0f;
    StagedHandOver handOver_;
};

} // namespace vesk::bramel::effect
