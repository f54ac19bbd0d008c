/*
 * Three modulated-delay effects on two delay lines, chosen by fxType_: an ensemble of three voices
 * per channel, a chorus and a phase effect. SetParameter stages the edit values, and TakeStaged_
 * turns them into rates and glide increments at hand-over points. Process cuts the block into runs
 * between those points and gives each run to RunEnsemble_ or RunChorusOrPhase_. The write index
 * moves downward, so a sample written d frames ago lies d places above it; all delay reads depend
 * on this.
 */
#include "effects/units/OrvaneFxQuentaEffects.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <emmintrin.h>

namespace vesk::bramel::effect {

namespace {

constexpr float kPerValue = 0.007874016f; // 1 / 127
// Ensemble oscillators: one cycle spans 4 phase units, kept in -2..2.
constexpr float kCycleUnits = 4.0f;
constexpr float kHalfCycle = 2.0f;
// The three voices start 4/3 units apart, a third of a cycle, and keep that distance because they
// share their increments. The fourth lane is the spare, which never moves.
constexpr std::array<float, 4> kStartPhases = {0.6666667f, -0.6666667f, -2.0f, 0.0f};
constexpr float kFastHz = 20.8f; // phase units per second: 5.2 cycles
constexpr float kSlowHz = 1.08f; // 0.27 cycles
constexpr float kAccumulatorKeep = 0.998f;
constexpr float kOutputShare = 0.75f;
constexpr float kTapShare = 0.66666f;
constexpr float kEnsembleShare = 0.66666f;
constexpr float kSpreadPhaseUnits = 0.666667f;

// The ensemble's arithmetic on four lanes at once (the three voices and a spare); each lane does the
// operations of the single-voice formulas in the same order.

// A sine approximation on -1..1: x (1.57032037 - 0.642114282 x^2 + 0.0718615875 x^2 x^2).
[[gnu::always_inline]] inline __m128 SineApprox(__m128 x) {
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 inner =
        _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.57032037f), _mm_mul_ps(_mm_set1_ps(0.642114282f), x2)),
                   _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.0718615875f), x2), x2));
    return _mm_mul_ps(x, inner);
}

// Picks a or b per lane without branching; each mask lane must be all ones or all zeros, as the
// compare instructions deliver.
[[gnu::always_inline]] inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Keeps a phase in -2..2: one cycle is subtracted above 2.
[[gnu::always_inline]] inline __m128 WrapUnits(__m128 phase) {
    // One subtraction suffices because a phase grows only by a small increment or by the spread
    // offset of about 0.67 at most: 2.5 becomes -1.5.
    const __m128 above = _mm_cmpgt_ps(phase, _mm_set1_ps(kHalfCycle));
    return Select(above, _mm_sub_ps(phase, _mm_set1_ps(kCycleUnits)), phase);
}

// Clearing the sign bit folds -2..2 into 0..2, and subtracting 1 gives the range SineApprox needs.
// Phase 0 yields about -1, 1 yields 0, and both 2 and -2 yield about +1, so the wrap causes no
// jump.
[[gnu::always_inline]] inline __m128 SineOfPhase(__m128 phase) {
    const __m128 magnitude = _mm_and_ps(phase, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return SineApprox(_mm_sub_ps(magnitude, _mm_set1_ps(1.0f)));
}

// A voice's delay in units of the depth: its fast and slow sines mixed around a middle of 0.54.
[[gnu::always_inline]] inline __m128 VoiceModulation(__m128 fast, __m128 slow) {
    // The weights nearly add up to the middle value, so the result runs from about 0 to 1.083 and
    // the delay does not swing noticeably below zero.
    return _mm_add_ps(
        _mm_add_ps(_mm_set1_ps(0.541666448f), _mm_mul_ps(_mm_set1_ps(0.0416638143f), SineOfPhase(fast))),
        _mm_mul_ps(_mm_set1_ps(0.499965996f), SineOfPhase(slow)));
}

// The sum of three interpolated taps at `delay` samples behind the write index, scaled and limited.
[[gnu::always_inline]] inline float EnsembleTaps(const float* line, std::size_t write, __m128 delay) {
    constexpr float kLength = static_cast<float>(OrvaneFxQuentaEffects::kLineLength);
    __m128 position = _mm_add_ps(_mm_set1_ps(static_cast<float>(write)), delay);
    const __m128 length = _mm_set1_ps(kLength);
    position = Select(_mm_cmpge_ps(position, length), _mm_sub_ps(position, length), position);
    position = Select(_mm_cmplt_ps(position, _mm_setzero_ps()), _mm_add_ps(position, length), position);
    position = _mm_and_ps(_mm_cmpge_ps(position, _mm_setzero_ps()), position); // not a number: 0
    // The pair n, n + 1 stays inside the line and its guard float.
    const __m128i n = _mm_cvttps_epi32(_mm_min_ps(position, _mm_set1_ps(kLength - 1.0f)));
    alignas(16) float fraction[4];
    alignas(16) std::int32_t index[4];
    // The fraction comes from the unlimited position: at kLineLength - 0.5 the index is
    // kLineLength - 1 and the fraction 0.5, which blends the last sample with the guard float.
    _mm_store_ps(fraction, _mm_sub_ps(position, _mm_cvtepi32_ps(n)));
    _mm_store_si128(reinterpret_cast<__m128i*>(index), n);
    float sum = 0.0f;
    for (int voice = 0; voice < OrvaneFxQuentaEffects::kVoiceCount; ++voice) {
        const float* at = line + index[voice];
        sum += at[0] + (at[1] - at[0]) * fraction[voice];
    }
    return std::clamp(kEnsembleShare * sum, -OrvaneFxQuentaEffects::kLimit, OrvaneFxQuentaEffects::kLimit);
}

// Pole of a one-pole high-pass at angular frequency w: (1 - sin w) / cos w.
float HighPassPole(double w) {
    return static_cast<float>((1.0 - std::sin(w)) / std::cos(w));
}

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
    // Pole of a one-pole low-pass whose -3 dB point is at 21.28 rad/s, about 3.4 Hz. Double
    // precision is needed: at 48 kHz b exceeds 1 by only about 1e-7, which a float would lose.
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
    // The last entry is returned directly, since interpolating there would read one element past
    // the table.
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
    // The raw values and both scaled ones change inside one Stage call, so TakeStaged_ cannot see
    // a half-updated pair.
    handOver_.Stage([&] {
        (setsP0 ? p0Value_ : p1Value_) = v;
        p0_ = static_cast<float>(p0Value_) * kPerValue;
        p1_ = static_cast<float>(p1Value_) * kPerValue;
    });
    return v;
}

void OrvaneFxQuentaEffects::Reset() {
    write_ = 0;
    trianglePhase_ = 0.0f;
    rightTrianglePhase_ = 0.0f;
    state_ = {};
    for (auto& line : lines_) {
        line.fill(0.0f);
    }
    fastPhase_ = kStartPhases;
    slowPhase_ = kStartPhases;
    // These are the settled values for p0 = 0 and p1 = 0. The increments are kept, so after a
    // reset both glide back to the current setting.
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
        // Divided by the 0.002 lost per sample, this settles at 1.6 ms for p0 = 0 and 6.4 ms for
        // p0 = 1; at 48 kHz that is 76.8 and 307.2 samples.
        depthIncrement_ = sampleRate_ * (3.2e-6f + 9.6e-6f * p0_);
        // Settles at 1 + p1 * p1, so the spread runs from 1 (none) to 2 (full).
        spreadIncrement_ = 0.002f + 0.002f * p1_ * p1_;
    });
}

float OrvaneFxQuentaEffects::Read_(const float* line, float delay) const {
    float position = static_cast<float>(write_) + delay;
    if (position >= static_cast<float>(kLineLength)) {
        position -= static_cast<float>(kLineLength);
    }
    if (position < 0.0f) {
        position += static_cast<float>(kLineLength);
    }
    // The negated test also catches a position that is not a number, whose conversion to an index
    // would be undefined.
    if (!(position >= 0.0f)) {
        position = 0.0f; // a delay below -4096 samples is never asked for; keep the read inside the line
    }
    // The pair n, n + 1 stays inside the line and its guard float.
    const auto n = std::min(static_cast<std::size_t>(position), kLineLength - 1);
    const float fraction = position - static_cast<float>(n);
    return line[n] + (line[n + 1] - line[n]) * fraction;
}

float OrvaneFxQuentaEffects::ChorusChannel_(ChannelState& s, const float* line, float phase, float input) {
    // Folds the phase into a triangle: 0 and 1 both give 1, and 0.5 gives 0. The low-pass below
    // rounds its corners so that the delay does not change direction abruptly.
    const float t = std::fabs(2.0f * phase - 1.0f);
    s.sweep = t + sweepPole_ * (s.sweep - t);
    float out = 0.0f;
    if (fxType_ == kChorus) {
        const float tap = Read_(line, chorusBase_ + chorusDepth_ * s.sweep);
        // The factor (1 + pole) / 2 gives the high-pass unity gain at the top of the spectrum. The
        // scaled value, not the raw input, is what the next sample must subtract.
        const float dry = input * (1.0f + dryPole_) * 0.5f;
        s.dryHighPass = dryPole_ * s.dryHighPass + (dry - s.dryPrevious);
        s.dryPrevious = dry;
        const float wet = tap * (1.0f + tapPole_) * 0.5f;
        s.tapHighPass = tapPole_ * s.tapHighPass + (wet - s.tapPrevious);
        s.tapPrevious = wet;
        out = kOutputShare * (s.dryHighPass + kTapShare * s.tapHighPass);
    } else {
        // Adding input and tap at equal level makes a comb whose first notch lies at 1 / (2 *
        // delay); the delay of 1.02 to 1.84 ms sweeps it between about 488 and 271 Hz.
        const float tap = Read_(line, phaseBase_ + phaseDepth_ * s.sweep);
        out = kOutputShare * (input + tap);
    }
    return std::clamp(out, -kLimit, kLimit);
}

void OrvaneFxQuentaEffects::ProcessChorusOrPhase_(float& left, float& right) {
    trianglePhase_ -= rate_;
    if (trianglePhase_ < 0.0f) {
        trianglePhase_ += 1.0f;
    }
    // Spread 1 leaves both channels in phase, and spread 2 puts the right one half a cycle behind.
    // The sum cannot fall below -0.5, so adding one cycle once is enough.
    rightTrianglePhase_ = trianglePhase_ + 0.5f - 0.5f * spread_;
    if (rightTrianglePhase_ < 0.0f) {
        rightTrianglePhase_ += 1.0f;
    }
    left = ChorusChannel_(state_[0], lines_[0].data(), trianglePhase_, left);
    right = ChorusChannel_(state_[1], lines_[1].data(), rightTrianglePhase_, right);
}

void OrvaneFxQuentaEffects::RunChorusOrPhase_(float** channels, unsigned begin, unsigned end) {
    float* left = channels[0];
    float* right = channels[1];
    for (unsigned i = begin; i < end; ++i) {
        depth_ = depthIncrement_ + kAccumulatorKeep * depth_;
        spread_ = spreadIncrement_ + kAccumulatorKeep * spread_;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            auto& line = lines_[ch];
            // Stored before the output overwrites the buffer. The copy of the first sample past
            // the end lets interpolation cross the wrap without a special case.
            line[write_] = channels[ch][i];
            line[kLineLength] = line[0];
        }
        ProcessChorusOrPhase_(left[i], right[i]);
        write_ = write_ == 0 ? kLineLength - 1 : write_ - 1;
    }
}

void OrvaneFxQuentaEffects::RunEnsemble_(float** channels, unsigned begin, unsigned end) {
    float* left = channels[0];
    float* right = channels[1];
    float* leftLine = lines_[0].data();
    float* rightLine = lines_[1].data();
    std::size_t write = write_;
    float depth = depth_;
    float spread = spread_;
    const float depthIncrement = depthIncrement_;
    const float spreadIncrement = spreadIncrement_;
    // State is held in locals during the run and must be written back after the loop. That is
    // sound because resets and staged values are handled only between runs.
    __m128 fast = _mm_loadu_ps(fastPhase_.data());
    __m128 slow = _mm_loadu_ps(slowPhase_.data());
    const __m128 fastIncrement = _mm_loadu_ps(fastIncrement_.data());
    const __m128 slowIncrement = _mm_loadu_ps(slowIncrement_.data());
    for (unsigned i = begin; i < end; ++i) {
        depth = depthIncrement + kAccumulatorKeep * depth;
        spread = spreadIncrement + kAccumulatorKeep * spread;
        // The write has to come before the taps, because a voice's delay can shrink to almost
        // nothing and then reads this very sample.
        leftLine[write] = left[i];
        leftLine[kLineLength] = leftLine[0];
        rightLine[write] = right[i];
        rightLine[kLineLength] = rightLine[0];
        fast = WrapUnits(_mm_add_ps(fast, fastIncrement));
        slow = WrapUnits(_mm_add_ps(slow, slowIncrement));
        // The right channel's oscillators run ahead by the spread.
        const __m128 offset = _mm_set1_ps(kSpreadPhaseUnits * (spread - 1.0f));
        const __m128 rightFast = WrapUnits(_mm_add_ps(fast, offset));
        const __m128 rightSlow = WrapUnits(_mm_add_ps(slow, offset));
        const __m128 depths = _mm_set1_ps(depth);
        left[i] = EnsembleTaps(leftLine, write, _mm_mul_ps(VoiceModulation(fast, slow), depths));
        right[i] = EnsembleTaps(rightLine, write, _mm_mul_ps(VoiceModulation(rightFast, rightSlow), depths));
        write = write == 0 ? kLineLength - 1 : write - 1;
    }
    write_ = write;
    depth_ = depth;
    spread_ = spread;
    _mm_storeu_ps(fastPhase_.data(), fast);
    _mm_storeu_ps(slowPhase_.data(), slow);
}

void OrvaneFxQuentaEffects::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    for (unsigned i = 0; i < frames;) {
        // While messages wait, runs are one frame long so that this test sees every frame.
        // Otherwise a run ends at the next multiple of the interval, so with 64 a run from 70
        // stops at 128 and no hand-over point is skipped.
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        if (i % modfx::kHandOverInterval == 0) {
            TakeStaged_();
        }
        // On to the next hand-over point; frame by frame while timed messages wait.
        const unsigned end =
            due.HasPending()
                ? i + 1
                : std::min(frames, (i / modfx::kHandOverInterval + 1) * modfx::kHandOverInterval);
        if (fxType_ == kEnsemble) {
            RunEnsemble_(channels, i, end);
        } else {
            RunChorusOrPhase_(channels, i, end);
        }
        i = end;
    }
    // Only the high-pass memories are flushed, as they decay toward zero in silence; sweep follows
    // a triangle that keeps moving.
    for (ChannelState& s : state_) {
        for (float* v : {&s.dryHighPass, &s.dryPrevious, &s.tapHighPass, &s.tapPrevious}) {
            modfx::FlushTiny(*v);
        }
    }
}

} // namespace vesk::bramel::effect
