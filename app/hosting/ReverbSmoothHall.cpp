/*
 * Computes the reverb sample by sample in one block of memory split into pre-delay, tank and
 * diffusion lines. Setters store raw and derived values and raise a flag; Process puts them in
 * force at an update point and glides the level towards its target. The four lanes of a stage are
 * computed side by side, and the carry values pass results between stages one sample later. State
 * is written back after the loop, so consecutive blocks join without a break.
 */
#include "app/hosting/ReverbSmoothHall.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/DenormalGuard.h"

namespace vesk::effect {

namespace {

using appfx::clampUnit;

// Rows are indexed by the Parameter enum, so both must keep the same order.
constexpr EffectParameterInfo kRows[ReverbSmoothHall::kNumParameters] = {
    {"Time", 0, 127, 127},      {"Level", 0, 127, 127},  {"EaryRef", 0, 200, 10},
    {"HiDamp", 0, 20001, 7080}, {"InTrim", 0, 127, 127},
};

constexpr float kDiffusionFactors[4] = {0.0290625f, 0.054229166f, 0.038541667f, 0.023645833f};
constexpr float kDiffusionCoefficients[4] = {-0.5570068359375f, -0.516998291015625f, -0.5369873046875f,
                                             -0.53900146484375f};
constexpr float kTankFactors[4] = {0.14797917f, 0.13797916f, 0.123979166f, 0.11497916f};
constexpr float kLeftTapFactors[4] = {0.057875f, 0.054874998f, 0.039875f, 0.024875f};
constexpr float kRightTapFactors[4] = {0.074875f, 0.034874998f, 0.029875f, 0.014874999f};
// Loop times of the four lanes in seconds, for the decay tables.
constexpr float kLoopSeconds[4] = {0.14795834f, 0.13795833f, 0.12395833f, 0.11495833f};
constexpr float kShortestDecay = 0.1f;                     // seconds at Time 0
constexpr float kDecayStep = 0.07795275f;                  // seconds per Time step (10 s at 127)
constexpr double kMinus60dBInOctaves = -9.965784284662087; // log2(1/1000)
constexpr float kDirect = 0.12f;
constexpr float kMillisecondsToSamples = 0.001f * appfx::kSampleRate;
constexpr std::int32_t kNoDampingAbove = 20000; // hertz
constexpr float kMinusTwoPi = -6.2831855f;
constexpr float kInputTrimScale = 0.00003100006f; // (1/127)^2 / 2
constexpr float kTapMix = 0.5f;

// Truncates to whole samples: 0.14797917 s gives 6525. Each length must stay below its line's
// frame count, 32768 for the tank and 16384 for diffusion, or the masked read wraps round to a
// newer sample.
ReverbSmoothHall::LaneLengths lengthsFor(const float (&factors)[4]) {
    ReverbSmoothHall::LaneLengths lengths{};
    for (int k = 0; k < 4; ++k) {
        lengths[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(appfx::kSampleRate * factors[k]);
    }
    return lengths;
}

} // namespace

ReverbSmoothHall::ReverbSmoothHall() : memory_(kBufferSize, 0.0f) {
    for (int k = 0; k < 4; ++k) {
        auto& table = feedbackTables_[static_cast<std::size_t>(k)];
        for (int i = 0; i < kTimeSteps; ++i) {
            const float decay = kShortestDecay + kDecayStep * static_cast<float>(i);
            // Gain per pass that brings the loop down by 60 dB after the decay time. Lane 0 at
            // Time 127 decays in about 10 s and gets about 0.903; at Time 0 the gain is close to
            // zero.
            const double g = std::pow(2.0, (1.0 / decay) * kLoopSeconds[k] * kMinus60dBInOctaves);
            const auto gain = static_cast<float>(g);
            // Lanes 1 and 3 feed back inverted.
            table[static_cast<std::size_t>(i)] =
                (k % 2 == 0) ? std::min(gain, 1.0f) : std::clamp(-gain, -1.0f, 1.0f);
        }
        diffusion_[static_cast<std::size_t>(k)] = kDiffusionCoefficients[k];
    }
    diffusionLengths_ = lengthsFor(kDiffusionFactors);
    tankLengths_ = lengthsFor(kTankFactors);
    leftTaps_ = lengthsFor(kLeftTapFactors);
    rightTaps_ = lengthsFor(kRightTapFactors);
    // Divides by lane 0's length, so the tank lengths must be filled in first.
    firstTankReciprocal_ = 1.0f / static_cast<float>(tankLengths_[0]);
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        SetParameter(i, kRows[i].defaultValue);
    }
}

const EffectParameterInfo* ReverbSmoothHall::GetParameterInfo(std::int32_t index) const {
    return index >= 0 && index < kNumParameters ? &kRows[index] : nullptr;
}

void ReverbSmoothHall::SetParameter(std::int32_t index, std::int32_t value) {
    if (index < 0 || index >= kNumParameters) {
        return;
    }
    raw_[static_cast<std::size_t>(index)] = value;
    // Keeping the low 7 bits holds the index inside the 128 table entries; all derived values are
    // recomputed whichever parameter changed.
    timeIndex_ = raw_[kTime] & 0x7F;
    level_ = static_cast<float>(raw_[kLevel] & 0x7F) * appfx::kUnit127;
    // The added 1 keeps the delay at one sample or more: at 0 ms the read gives the previous
    // input, not the one just written. The row's maximum of 200 ms gives about 8821 samples, well
    // inside the 65536 of the pre-delay.
    earlyDelayDerived_ =
        static_cast<std::uint32_t>(static_cast<float>(raw_[kEaryRef]) * kMillisecondsToSamples + 1.0f);
    // One-pole coefficient exp(-2 pi f / rate): 7080 Hz gives about 0.365. The row's top value,
    // 20001, switches damping off.
    dampingH_ = raw_[kHiDamp] > kNoDampingAbove
                    ? 0.0f
                    : static_cast<float>(std::exp(static_cast<double>(static_cast<float>(raw_[kHiDamp]) *
                                                                      kMinusTwoPi / appfx::kSampleRate)));
    const auto trim = static_cast<float>(raw_[kInTrim]);
    // Square-law trim: 127 gives 0.5, so two full-scale inputs sum to 1.
    inputGainDerived_ = trim * trim * kInputTrimScale;
    updatePending_ = true;
}

std::int32_t ReverbSmoothHall::GetParameter(std::int32_t index) const {
    return index >= 0 && index < kNumParameters ? raw_[static_cast<std::size_t>(index)] : 0;
}

void ReverbSmoothHall::WriteChunk(std::uint8_t* out) const {
    appfx::writeValueChunk(out, raw_);
}

bool ReverbSmoothHall::SetChunk(const std::uint8_t* chunk, std::size_t size) {
    return appfx::loadValueChunk(*this, chunk, size, kRows);
}

// Parameters, the level glide and the write position stay; with every line zeroed, the position no
// longer matters.
void ReverbSmoothHall::Reset() {
    carry_.fill(0.0f);
    allpassOut_.fill(0.0f);
    dampingState_.fill(0.0f);
    std::fill(memory_.begin(), memory_.end(), 0.0f);
}

void ReverbSmoothHall::applyUpdate_() {
    appliedTimeIndex_ = timeIndex_;
    levelTarget_ = level_;
    earlyDelay_ = earlyDelayDerived_;
    inputGain_ = inputGainDerived_;
    for (std::size_t k = 0; k < 4; ++k) {
        feedback_[k] = feedbackTables_[k][static_cast<std::size_t>(appliedTimeIndex_)];
        // Shorter lanes go round more often, so they get less damping per pass. Lane 3 is 5070
        // samples against lane 0's 6525 and takes about 0.777 of the coefficient.
        damping_[k] =
            std::clamp(dampingH_ * static_cast<float>(tankLengths_[k]) * firstTankReciprocal_, -1.0f, 1.0f);
    }
    updatePending_ = false;
}

void ReverbSmoothHall::Process(float* const* inputs, float* const* outputs, std::uint32_t frames) {
    // Decaying tails sink into subnormal floats, which can be very slow to compute with.
    orvane::platform::audio::DenormalGuard flush;
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    float* preDelay = memory_.data();
    float* tank = preDelay + kPreDelaySize;
    float* diffusion = tank + kTankSize;

    // The state lives in locals for the loop (the output buffers could alias the members otherwise);
    // a reset or an update point reloads what it changed.
    Lanes carry = carry_, allpass = allpassOut_, state = dampingState_;
    Lanes feedback = feedback_, damping = damping_;
    const Lanes coefficient = diffusion_;
    const LaneLengths diffusionLength = diffusionLengths_, tankLength = tankLengths_;
    const LaneLengths leftTap = leftTaps_, rightTap = rightTaps_;
    float level = levelSmoothed_, levelTarget = levelTarget_, inputGain = inputGain_;
    std::uint32_t earlyDelay = earlyDelay_;
    std::uint32_t w = write_;

    for (std::uint32_t n = 0; n < frames; ++n) {
        if (pending_.pending() && pending_.takeDue(n)) {
            Reset();
            carry = carry_, allpass = allpassOut_, state = dampingState_;
        }
        // The count restarts with each block, so a pending change is applied at the first sample
        // of the next block at the latest.
        if (updatePending_ && n % kUpdateInterval == 0) {
            applyUpdate_();
            feedback = feedback_, damping = damping_;
            levelTarget = levelTarget_, inputGain = inputGain_, earlyDelay = earlyDelay_;
        }
        appfx::smoothToward(level, levelTarget);

        const float m = clampUnit((clampUnit(inR[n]) + clampUnit(inL[n])) * inputGain);
        preDelay[w & kPreDelayMask] = m;
        const float x = clampUnit(m * kDirect + preDelay[(w + earlyDelay) & kPreDelayMask]);

        // Diffusion all-passes: lanes 0 and 1 in series on the input, 2 and 3 on the outputs.
        const Lanes in{x, carry[1], carry[2], carry[3]};
        const std::uint32_t diffusionFrame = 4 * (w & kDiffusionFrameMask);
        for (std::size_t k = 0; k < 4; ++k) {
            // Lanes are interleaved, four floats to a frame; the oldest sample is read before the
            // new one is stored.
            const float u = diffusion[4 * ((w + diffusionLength[k]) & kDiffusionFrameMask) + k];
            const float v = in[k] + coefficient[k] * u;
            diffusion[diffusionFrame + k] = clampUnit(v);
            allpass[k] = clampUnit(u - coefficient[k] * v);
        }
        carry[1] = allpass[0];

        // Tank: four damped feedback lines fed by the second all-pass.
        const float feed = allpass[1];
        const std::uint32_t tankFrame = 4 * (w & kTankFrameMask);
        for (std::size_t k = 0; k < 4; ++k) {
            const float r = tank[4 * ((w + tankLength[k]) & kTankFrameMask) + k];
            const float a = clampUnit(feed + feedback[k] * r);
            // One-pole low-pass with inverted output: d * state - (1 - d) * a. Its gain at DC is
            // -1 for any d below 1, so damping shortens the highs but not the lows; with d at 0 it
            // only flips the sign.
            const float s = clampUnit(damping[k] * (state[k] + a) - a);
            state[k] = s;
            tank[tankFrame + k] = s;
        }
        const auto tap = [&](const LaneLengths& taps, std::size_t k) {
            return tank[4 * ((w + taps[k]) & kTankFrameMask) + k];
        };
        // The tap offsets are all shorter than the tank lengths, so they pick up sound before it
        // reaches the feedback point.
        const float left =
            clampUnit(kTapMix * ((tap(leftTap, 0) + tap(leftTap, 1)) + (tap(leftTap, 2) + tap(leftTap, 3))));
        const float right = clampUnit(
            kTapMix * ((tap(rightTap, 0) + tap(rightTap, 1)) + (tap(rightTap, 2) + tap(rightTap, 3))));
        carry[2] = left;
        carry[3] = right;

        outL[n] = clampUnit(level * allpass[2]);
        outR[n] = clampUnit(level * allpass[3]);
        // Unsigned wrap-around is harmless here, because each line's frame count is a power of two
        // and divides 2^32.
        --w;
    }
    appfx::snapToTarget(level, levelTarget);
    levelSmoothed_ = level;
    carry_ = carry, allpassOut_ = allpass, dampingState_ = state;
    write_ = w;
}

} // namespace vesk::effect
