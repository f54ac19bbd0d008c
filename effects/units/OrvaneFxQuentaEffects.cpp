#include "effects/units/OrvaneFxQuentaEffects.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

namespace {

constexpr float kPerValue = 0.007874016f; // 1 / 127
// Ensemble oscillators: one cycle spans 4 phase units, kept in -2..2.
constexpr float kCycleUnits = 4.0f;
constexpr float kHalfCycle = 2.0f;
constexpr std::array<float, 4> kStartPhases = {0.6666667f, -0.6666667f, -2.0f, 0.0f};
constexpr float kFastHz = 20.8f; // phase units per second: 5.2 cycles
constexpr float kSlowHz = 1.08f; // 0.27 cycles
constexpr float kAccumulatorKeep = 0.998f;
constexpr float kOutputShare = 0.75f;
constexpr float kTapShare = 0.66666f;
constexpr float kEnsembleShare = 0.66666f;
constexpr float kSpreadPhaseUnits = 0.666667f;

// A sine approximation on -1..1.
float SineApprox(float x) {
    const float x2 = x * x;
    return x * (1.57032037f - 0.642114282f * x2 + 0.0718615875f * x2 * x2);
}

float WrapUnits(float phase) { return phase > kHalfCycle ? phase - kCycleUnits : phase; }

float VoiceModulation(float fast, float slow) {
    return 0.541666448f + 0.0416638143f * SineApprox(std::fabs(fast) - 1.0f) +
           0.499965996f * SineApprox(std::fabs(slow) - 1.0f);
}

// Pole of a one-pole high-pass at angular frequency w: (1 - sin w) / cos w.
float HighPassPole(double w) { return static_cast<float>((1.0 - std::sin(w)) / std::cos(w)); }

} // namespace

OrvaneFxQuentaEffects::OrvaneFxQuentaEffects(int fxType) : fxType_(fxType) {
    fastPhase_ = kStartPhases;
    slowPhase_ = kStartPhases;
    SetFs(kEngineSampleRate);
    SetParameter(2, 0);
    SetParameter(3, 0);
}

void OrvaneFxQuentaEffects::SetFs(float sampleRate) {
    sampleRate_ = sampleRate;
    const float fs = sampleRate;
    for (int i = 0; i < kRateTableSize; ++i) {
        rateTable_[static_cast<std::size_t>(i)] = (0.125f + 0.0537109375f * static_cast<float>(i)) / fs;
    }
    chorusDepth_ = 0.0008534f * fs;
    phaseDepth_ = 0.0008192f * fs;
    chorusBase_ = 0.0042666f * fs;
    phaseBase_ = 0.001024f * fs;
    const double b = 2.0 - std::cos(21.27848079 / fs);
    sweepPole_ = static_cast<float>(b - std::sqrt(b * b - 1.0));
    dryPole_ = HighPassPole(303.030305 / fs);
    tapPole_ = HighPassPole(202.020204 / fs);
    fastIncrement_ = {kFastHz / fs, kFastHz / fs, kFastHz / fs, 0.0f};
    slowIncrement_ = {kSlowHz / fs, kSlowHz / fs, kSlowHz / fs, 0.0f};
}

float OrvaneFxQuentaEffects::RateFor(float p0) const {
    const float position = std::clamp(p0, 0.0f, 1.0f) * static_cast<float>(kRateTableSize - 1);
    const auto index = static_cast<std::size_t>(position);
    if (index >= kRateTableSize - 1) {
        return rateTable_[kRateTableSize - 1];
    }
    const float fraction = position - static_cast<float>(index);
    return rateTable_[index] + (rateTable_[index + 1] - rateTable_[index]) * fraction;
}

int OrvaneFxQuentaEffects::SetParameter(int id, int value) {
    if (id != 2 && id != 3) {
        return 0;
    }
    const int v = value & 127;
    // Chorus and phase: 2 speed (P0), 3 spread (P1). Ensemble: 2 spread (P1), 3 depth (P0).
    const bool setsP0 = (fxType_ == kEnsemble) ? id == 3 : id == 2;
    handOver_.Stage([&] {
        (setsP0 ? p0Value_ : p1Value_) = v;
        p0_ = static_cast<float>(p0Value_) * kPerValue;
        p1_ = static_cast<float>(p1Value_) * kPerValue;
    });
    return v;
}

void OrvaneFxQuentaEffects::Reset() {
    write_ = {};
    trianglePhase_ = 0.0f;
    rightTrianglePhase_ = 0.0f;
    state_ = {};
    for (auto& line : lines_) {
        line.fill(0.0f);
    }
    fastPhase_ = kStartPhases;
    slowPhase_ = kStartPhases;
    depth_ = 0.0016f * sampleRate_;
    spread_ = 1.0f;
}

void OrvaneFxQuentaEffects::HandleEvent(int code) {
    if (code == kEventReset || code == kEventAlternateReset) {
        Reset();
    }
}

void OrvaneFxQuentaEffects::TakeStaged_() {
    handOver_.TakeIfPending([&] {
        rate_ = RateFor(p0_);
        depthIncrement_ = sampleRate_ * (3.2e-6f + 9.6e-6f * p0_);
        spreadIncrement_ = 0.002f + 0.002f * p1_ * p1_;
    });
}

float OrvaneFxQuentaEffects::Read_(const float* line, std::size_t write, float delay) const {
    float position = static_cast<float>(write) + delay;
    if (position >= static_cast<float>(kLineLength)) {
        position -= static_cast<float>(kLineLength);
    }
    if (position < 0.0f) {
        position += static_cast<float>(kLineLength);
    }
    if (!(position >= 0.0f)) {
        position = 0.0f; // a delay below -4096 samples is never asked for; keep the read inside the line
    }
    // The pair n, n + 1 stays inside the line and its guard float.
    const auto n = std::min(static_cast<std::size_t>(position), kLineLength - 1);
    const float fraction = position - static_cast<float>(n);
    return line[n] + (line[n + 1] - line[n]) * fraction;
}

float OrvaneFxQuentaEffects::ChorusChannel_(ChannelState& s, const float* line, std::size_t write, float phase,
                                            float input) {
    const float t = std::fabs(2.0f * phase - 1.0f);
    s.sweep = t + sweepPole_ * (s.sweep - t);
    float out = 0.0f;
    if (fxType_ == kChorus) {
        const float tap = Read_(line, write, chorusBase_ + chorusDepth_ * s.sweep);
        const float dry = input * (1.0f + dryPole_) * 0.5f;
        s.dryHighPass = dryPole_ * s.dryHighPass + (dry - s.dryPrevious);
        s.dryPrevious = dry;
        const float wet = tap * (1.0f + tapPole_) * 0.5f;
        s.tapHighPass = tapPole_ * s.tapHighPass + (wet - s.tapPrevious);
        s.tapPrevious = wet;
        out = kOutputShare * (s.dryHighPass + kTapShare * s.tapHighPass);
    } else {
        const float tap = Read_(line, write, phaseBase_ + phaseDepth_ * s.sweep);
        out = kOutputShare * (input + tap);
    }
    return std::clamp(out, -kLimit, kLimit);
}

void OrvaneFxQuentaEffects::ProcessChorusOrPhase_(float& left, float& right) {
    trianglePhase_ -= rate_;
    if (trianglePhase_ < 0.0f) {
        trianglePhase_ += 1.0f;
    }
    rightTrianglePhase_ = trianglePhase_ + 0.5f - 0.5f * spread_;
    if (rightTrianglePhase_ < 0.0f) {
        rightTrianglePhase_ += 1.0f;
    }
    left = ChorusChannel_(state_[0], lines_[0].data(), write_[0], trianglePhase_, left);
    right = ChorusChannel_(state_[1], lines_[1].data(), write_[1], rightTrianglePhase_, right);
}

float OrvaneFxQuentaEffects::EnsembleChannel_(const float* line, std::size_t write, const std::array<float, 4>& fast,
                                              const std::array<float, 4>& slow) const {
    float sum = 0.0f;
    for (int voice = 0; voice < kVoiceCount; ++voice) {
        const auto v = static_cast<std::size_t>(voice);
        sum += Read_(line, write, VoiceModulation(fast[v], slow[v]) * depth_);
    }
    return std::clamp(kEnsembleShare * sum, -kLimit, kLimit);
}

void OrvaneFxQuentaEffects::ProcessEnsemble_(float& left, float& right) {
    for (std::size_t v = 0; v < 4; ++v) {
        fastPhase_[v] = WrapUnits(fastPhase_[v] + fastIncrement_[v]);
        slowPhase_[v] = WrapUnits(slowPhase_[v] + slowIncrement_[v]);
    }
    left = EnsembleChannel_(lines_[0].data(), write_[0], fastPhase_, slowPhase_);
    const float offset = kSpreadPhaseUnits * (spread_ - 1.0f);
    std::array<float, 4> rightFast{}, rightSlow{};
    for (std::size_t v = 0; v < 4; ++v) {
        rightFast[v] = WrapUnits(fastPhase_[v] + offset);
        rightSlow[v] = WrapUnits(slowPhase_[v] + offset);
    }
    right = EnsembleChannel_(lines_[1].data(), write_[1], rightFast, rightSlow);
}

void OrvaneFxQuentaEffects::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        if (i % modfx::kHandOverInterval == 0) {
            TakeStaged_();
        }
        depth_ = depthIncrement_ + kAccumulatorKeep * depth_;
        spread_ = spreadIncrement_ + kAccumulatorKeep * spread_;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            auto& line = lines_[ch];
            line[write_[ch]] = channels[ch][i];
            line[kLineLength] = line[0];
        }
        float l = left[i];
        float r = right[i];
        if (fxType_ == kEnsemble) {
            ProcessEnsemble_(l, r);
        } else {
            ProcessChorusOrPhase_(l, r);
        }
        left[i] = l;
        right[i] = r;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            write_[ch] = write_[ch] == 0 ? kLineLength - 1 : write_[ch] - 1;
        }
    }
    for (ChannelState& s : state_) {
        for (float* v : {&s.dryHighPass, &s.dryPrevious, &s.tapHighPass, &s.tapPrevious}) {
            modfx::FlushTiny(*v);
        }
    }
}

} // namespace vesk::bramel::effect
