#include "effects/units/OrvaneFxAmbrev.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/AllpassPeakingSection.h"
#include "effects/units/AmbienceFxConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vesk::bramel::effect::AmbrevImpl {

namespace {

using namespace ambiencefx;
using Self = OrvaneFxAmbrev;

// Memory layout of the pool block, in floats.
constexpr std::uint32_t kPreDelayLength = 4096;
constexpr std::uint32_t kDiffuserLength = 1024;
constexpr std::uint32_t kTankLineLength = 8192;
constexpr std::uint32_t kBlockFloats = kPreDelayLength + 4 * kDiffuserLength + 8 * kTankLineLength;
static_assert(kBlockFloats * sizeof(float) == OrvaneFxAmbrev::kReservedBytes);

constexpr std::uint32_t kPreDelayMask = kPreDelayLength - 1;
constexpr std::uint32_t kDiffuserMask = kDiffuserLength - 1;
constexpr std::uint32_t kTankMask = kTankLineLength - 1;

// Input diffuser lengths (samples).
constexpr std::array<std::uint32_t, 4> kDiffuserDelays = {411, 561, 159, 210};

constexpr float kSilenceLevel = 1e-10f;
constexpr float kOutputScale = 0.6f;
constexpr double kSamplesPerMs = 44.1;
constexpr double kDiffusionScale = -0.008;
constexpr double kModRateHz = 0.02;
constexpr double kIncrementPerHzReverb = 97391.54866213152;
constexpr double kModDepthScale = 0.18374999;
constexpr double kMaxShelfLoopGain = 0.99;
constexpr std::uint32_t kQuarterCycle = 0x40000000u;

// Tank lengths s0..s19 as factors of "Size".
constexpr std::array<double, 20> kTankFactors = {19.238625, 36.74081,  66.14081,  62.631184, 55.11581,
                                                 46.73681,  3.9414372, 5.2276874, 44.072437, 53.746872,
                                                 29.574562, 39.60731,  29.491875, 31.283438, 15.793311,
                                                 1.7915624, 28.343437, 18.200438, 2.7746248, 4.96125};
constexpr double kModLengthFactorLeft = 9.9592495;
constexpr double kModLengthFactorRight = 13.450499;

// Rows of the three types, in internal-value order; "Reverb Time" and "Dry/Wet" are never taken.
constexpr int kRows[3][OrvaneFxAmbrev::kInternalCount] = {
    {1, 77, 6, 0, 30, -35, 0, 100, 1, 54, 20, 16, 1, 250, 19, 18, 26, 68, 64, 19, 106, 1, 0},
    {2, 79, 16, 0, 21, -21, 0, 100, 1, 258, 12, -69, 1, 176, 5, -72, 54, 54, 84, 70, 109, 1, 0},
    {3, 44, 96, 0, 27, 33, 0, 100, 1, 258, 12, -67, 0, 176, 5, 0, 100, 100, 100, 100, 45, 1, 0},
};

std::uint32_t Length(float v) {
    return static_cast<std::uint32_t>(v);
}

// Diffuser / allpass of the form u = in + k*line[w - D]; line[w] = u; out = line[w - D] - k*u.
inline float Allpass(float* line, std::uint32_t w, std::uint32_t delay, std::uint32_t mask, float k,
                     float in) {
    const float delayed = line[(w - delay) & mask];
    const float u = in + k * delayed;
    line[w & mask] = u;
    return delayed - k * u;
}

inline float Back(const float* line, std::uint32_t w, std::uint32_t n) {
    return line[(w - n) & kTankMask];
}

} // namespace

const std::array<OrvaneFxAmbrev::Descriptor, OrvaneFxAmbrev::kInternalCount> OrvaneFxAmbrev::descriptors = {{
    {"Type", 0, 3, 3},
    {"Rolloff", 0, 100, 32},
    {"Pre Delay", 0, 226, 0},
    {"Reverb Time", 0, 127, 64},
    {"Damping", 0, 100, 32},
    {"Gain", 0, 36, 24},
    {"Dry/Wet", 0, 127, 127},
    {"Input Trim", 0, 100, 100},
    {"EQ1 Enable", 0, 1, 0},
    {"EQ1 Cutoff", 1, 330, 10},
    {"EQ1 Q", 5, 100, 10},
    {"EQ1 Gain", -180, 180, 0},
    {"EQ2 Enable", 0, 1, 0},
    {"EQ2 Cutoff", 1, 330, 250},
    {"EQ2 Q", 5, 100, 10},
    {"EQ2 Gain", -180, 180, 0},
    {"Input Diffusion 1", 0, 100, 90},
    {"Input Diffusion 2", 0, 100, 78},
    {"Size", 5, 100, 100},
    {"Diffusion", 0, 100, 88},
    {"Crossover", 1, 330, 16},
    {"Mod Rate", 1, 160, 50},
    {"Mod Depth", 0, 100, 60},
}};

OrvaneFxAmbrev::OrvaneFxAmbrev(FxMemoryAllocator& allocator, int type) : allocator_(allocator) {
    allocator_.Reserve(kReservedBytes);
    for (std::size_t i = 0; i < kInternalCount; ++i) {
        internal_[i] = descriptors[i].defaultValue;
    }
    internal_[kType] = ((type % 4) + 4) % 4;
    SetupNextCoef_();
    for (std::size_t c = 0; c < kControlCount; ++c) {
        current_[c] = targets_[c].load(std::memory_order_relaxed);
    }
    ClearState_();
}

double OrvaneFxAmbrev::FrequencyOfCode(int code) {
    if (code <= 49) {
        return 20.0 * code;
    }
    if (code <= 229) {
        return 50.0 * code - 1500.0;
    }
    if (code <= 329) {
        return 100.0 * code - 13000.0;
    }
    return 500.0 * code - 145000.0;
}

void OrvaneFxAmbrev::SetupNextCoef_() {
    const int type = internal_[kType];
    if (type != 0) {
        for (int i = 0; i < kInternalCount; ++i) {
            if (i != kReverbTime && i != kDryWet) {
                internal_[static_cast<std::size_t>(i)] = kRows[type - 1][i];
            }
        }
    }
    auto value = [this](Internal i) { return static_cast<double>(internal_[static_cast<std::size_t>(i)]); };

    Store_(kRolloffCoefficient, value(kRolloff) * 0.01);
    const double preDelayMs = value(kPreDelay) < 100.0 ? value(kPreDelay) : 10.0 * value(kPreDelay) - 900.0;
    Store_(kPreDelaySamples, preDelayMs * kSamplesPerMs);
    Store_(kDampingCoefficient, value(kDamping) * 0.0099);
    Store_(kTrim, value(kInputTrim) * 0.01);
    Store_(kDry, 1.0);
    const double c = value(kDryWet) / 127.0;
    Store_(kWet, (c * c + c) / 2.0);

    // Decay, shaped by type.
    double t = value(kReverbTime) / 127.0;
    if (type == static_cast<int>(AmbrevType::kChamber)) {
        t = std::pow(t, 0.25);
    } else if (type == static_cast<int>(AmbrevType::kHall)) {
        t = std::pow(t, 0.6);
    }
    const double g = 0.98 * t + 0.01;
    Store_(kDecay, g);
    Store_(kFourth, std::clamp(0.98 * t + 0.16, 0.25, 0.5));

    // Low-frequency decay shelf: highs pass with gain g, lows with g*v (v*g at most 0.99).
    const double k = std::tan(0.5 * FrequencyOfCode(internal_[kCrossover]) * 2.0 * std::numbers::pi / kRate);
    double v = std::pow(10.0, 0.005 * value(kGain));
    if (v * g > kMaxShelfLoopGain) {
        v = kMaxShelfLoopGain / g;
    }
    if (v >= 1.0) {
        Store_(kShelfA1, (k - 1.0) / (k + 1.0));
        Store_(kShelfB0, g * (v * k + 1.0) / (k + 1.0));
        Store_(kShelfB1, g * (v * k - 1.0) / (k + 1.0));
    } else {
        const double kp = k / v;
        Store_(kShelfA1, (kp - 1.0) / (kp + 1.0));
        Store_(kShelfB0, g * (k + 1.0) / (kp + 1.0));
        Store_(kShelfB1, g * (k - 1.0) / (kp + 1.0));
    }

    // Input equalizers.
    auto equalizer = [&](Internal enable, Internal cutoff, Internal q, Internal gain, Control first) {
        BiquadCoefficients s = AllpassPeakingSection::Identity();
        if (internal_[enable] != 0 && internal_[gain] != 0) {
            const double w = 2.0 * std::numbers::pi * FrequencyOfCode(internal_[cutoff]) / kRate;
            const double amplitude = std::pow(10.0, 0.05 * value(gain) / 10.0);
            s = AllpassPeakingSection::Design(std::sin(w), std::cos(w), amplitude, value(q) * 0.1);
        }
        Store_(first, s.a1);
        Store_(static_cast<Control>(first + 1), s.a2);
        Store_(static_cast<Control>(first + 2), s.b0);
        Store_(static_cast<Control>(first + 3), s.b1);
        Store_(static_cast<Control>(first + 4), s.b2);
    };
    equalizer(kEq1Enable, kEq1Cutoff, kEq1Q, kEq1Gain, kEq1A1);
    equalizer(kEq2Enable, kEq2Cutoff, kEq2Q, kEq2Gain, kEq2A1);

    Store_(kDiffusion1, value(kInputDiffusion1) * kDiffusionScale);
    Store_(kDiffusion2, value(kInputDiffusion2) * kDiffusionScale);
    Store_(kTankDiffusion, value(kDiffusion) * kDiffusionScale);

    const double size = value(kSize);
    for (std::size_t s = 0; s < kTankFactors.size(); ++s) {
        Store_(static_cast<Control>(kTankLength0 + static_cast<int>(s)), kTankFactors[s] * size);
    }
    Store_(kModLengthLeft, std::trunc(kModLengthFactorLeft * size - 1.0 / 64.0));
    Store_(kModLengthRight, std::trunc(kModLengthFactorRight * size - 1.0 / 64.0));
    increment_.store(static_cast<std::int32_t>(kModRateHz * value(kModRate) * kIncrementPerHzReverb),
                     std::memory_order_relaxed);
    Store_(kModulationDepth, value(kModDepth) * kModDepthScale);
}

int OrvaneFxAmbrev::SetParameter(int index, int value) {
    const int v = ((value % 128) + 128) % 128;
    if (index == kTime) {
        internal_[kReverbTime] = v;
    } else if (index == kLevel) {
        internal_[kDryWet] = v;
    } else {
        return value;
    }
    SetupNextCoef_();
    return v;
}

void OrvaneFxAmbrev::ClearState_() {
    for (Half& h : halves_) {
        h.damping = 0.0f;
        h.shelf = 0.0f;
        h.crossFeed = 0.0f;
    }
    eq1X_ = {};
    eq1Y_ = {};
    eq2X_ = {};
    eq2Y_ = {};
    rolloff_ = 0.0f;
    diffuserOutputs_ = {};
    phase_ = 0;
}

void OrvaneFxAmbrev::Reset() {
    auto* block = reinterpret_cast<float*>(allocator_.TakeBlock());
    std::memset(block, 0, kReservedBytes);
    float* at = block;
    preDelay_ = at;
    at += kPreDelayLength;
    for (float*& d : diffusers_) {
        d = at;
        at += kDiffuserLength;
    }
    halves_[0].modAllpass = at;
    halves_[1].modAllpass = at + kTankLineLength;
    at += 2 * kTankLineLength;
    halves_[0].second = at;
    halves_[1].second = at + kTankLineLength;
    at += 2 * kTankLineLength;
    halves_[0].first = at;
    halves_[1].first = at + kTankLineLength;
    at += 2 * kTankLineLength;
    halves_[0].tap = at;
    halves_[1].tap = at + kTankLineLength;
    for (std::size_t c = 0; c < kControlCount; ++c) {
        current_[c] = targets_[c].load(std::memory_order_relaxed);
    }
    ClearState_();
}

void OrvaneFxAmbrev::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxAmbrev::Process(float** channels, unsigned frames) {
    if (preDelay_ == nullptr) {
        return; // not reset yet: no lines, the block passes unchanged
    }
    alignas(16) std::array<float, kControlCount> targets;
    for (std::size_t c = 0; c < kControlCount; ++c) {
        targets[c] = targets_[c].load(std::memory_order_relaxed);
    }
    const float r = timeConstantFlag_ ? kImmediate : kSmoothing;
    const auto increment = static_cast<std::uint32_t>(increment_.load(std::memory_order_relaxed));
    float* outL = channels[0];
    float* outR = channels[1];
    Half& left = halves_[0];
    Half& right = halves_[1];
    DueMessageReader messages(midiMessages_);
    // Targets and rate hold for the whole block, so a control that one step leaves as it is stays there
    // for the block: only the others step (all of them while a timed reset may set them anew).
    std::array<std::uint8_t, kControlCount> moving;
    std::size_t movingCount = 0;
    const bool resetPending = messages.HasPending();
    for (std::size_t c = 0; c < kControlCount; ++c) {
        const float next = Smooth(current_[c], targets[c], r);
        if (resetPending || !std::isfinite(next) || std::memcmp(&next, &current_[c], sizeof next) != 0)
            moving[movingCount++] = static_cast<std::uint8_t>(c);
    }
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        for (std::size_t m = 0; m < movingCount; ++m) {
            const std::size_t c = moving[m];
            current_[c] = Smooth(current_[c], targets[c], r);
        }
        const float* k = current_.data();
        const float inL = outL[i];
        const float inR = outR[i];

        // Silence gate.
        if (std::fabs(inL) + std::fabs(inR) > kSilenceLevel) {
            silenceCounter_ = kSilenceHold;
        } else if (silenceCounter_ < 1) {
            outL[i] = 0.0f;
            outR[i] = 0.0f;
            continue;
        }
        const std::uint32_t w = write_;

        // Input: trim, two equalizers, roll-off.
        const float x = (inL + inR) * 0.5f * k[kTrim];
        const float e1 = k[kEq1B0] * x + k[kEq1B1] * eq1X_[0] + k[kEq1B2] * eq1X_[1] - k[kEq1A1] * eq1Y_[0] -
                         k[kEq1A2] * eq1Y_[1];
        eq1X_ = {x, eq1X_[0]};
        eq1Y_ = {e1, eq1Y_[0]};
        const float e2 = k[kEq2B0] * e1 + k[kEq2B1] * eq2X_[0] + k[kEq2B2] * eq2X_[1] - k[kEq2A1] * eq2Y_[0] -
                         k[kEq2A2] * eq2Y_[1];
        eq2X_ = {e1, eq2X_[0]};
        eq2Y_ = {e2, eq2Y_[0]};
        rolloff_ += (e2 - rolloff_) * k[kRolloffCoefficient];

        // Pre-delay and input diffusers (2..4 fed with the previous sample's output of the one before).
        preDelay_[w & kPreDelayMask] = rolloff_;
        const float pre = preDelay_[(w - Length(k[kPreDelaySamples])) & kPreDelayMask];
        const float d1 = Allpass(diffusers_[0], w, kDiffuserDelays[0], kDiffuserMask, k[kDiffusion1], pre);
        const float d2 =
            Allpass(diffusers_[1], w, kDiffuserDelays[1], kDiffuserMask, k[kDiffusion1], diffuserOutputs_[0]);
        const float d3 =
            Allpass(diffusers_[2], w, kDiffuserDelays[2], kDiffuserMask, k[kDiffusion2], diffuserOutputs_[1]);
        const float d =
            Allpass(diffusers_[3], w, kDiffuserDelays[3], kDiffuserMask, k[kDiffusion2], diffuserOutputs_[2]);
        diffuserOutputs_ = {d1, d2, d3};

        // Modulation: the right half a quarter cycle after the left.
        phase_ += increment;
        const float uL = static_cast<float>(static_cast<std::int32_t>(phase_)) * kInversePhaseHalfRange;
        const float uR =
            static_cast<float>(static_cast<std::int32_t>(phase_ - kQuarterCycle)) * kInversePhaseHalfRange;
        const float depth2 = 2.0f * k[kModulationDepth];
        const std::array<float, 2> modLength = {k[kModLengthLeft] + depth2 * uL * (std::fabs(uL) - 1.0f),
                                                k[kModLengthRight] + depth2 * uR * (std::fabs(uR) - 1.0f)};
        const std::array<float, 2> inputs = {d + right.crossFeed, d + left.crossFeed};
        const std::array<std::uint32_t, 2> halfLength = {Length(k[kTankLength0 + 4]),
                                                         Length(k[kTankLength0 + 5])};
        const std::array<std::uint32_t, 2> tapLength = {Length(k[kTankLength0 + 0]),
                                                        Length(k[kTankLength0 + 1])};
        for (std::size_t h = 0; h < 2; ++h) {
            Half& half = halves_[h];
            // Modulated allpass into the first delay.
            const float delayed = ReadInterpolated(half.modAllpass, w, modLength[h], kTankMask);
            const float u = inputs[h] + k[kTankDiffusion] * delayed;
            half.modAllpass[w & kTankMask] = u;
            half.first[w & kTankMask] = delayed - k[kTankDiffusion] * u;
            // Damping low-pass and decay shelf into the second delay; the tap delay copies it.
            const float tap = Back(half.first, w, halfLength[h]);
            const float previous = half.damping;
            half.damping =
                FlushTiny(half.damping * k[kDampingCoefficient] + tap * (1.0f - k[kDampingCoefficient]));
            half.shelf =
                FlushTiny(k[kShelfB0] * half.damping + k[kShelfB1] * previous - k[kShelfA1] * half.shelf);
            half.second[w & kTankMask] = half.shelf;
            half.tap[w & kTankMask] = Back(half.second, w, tapLength[h]);
        }
        left.crossFeed = FlushTiny(k[kDecay] * Back(left.second, w, halfLength[0]));
        right.crossFeed = FlushTiny(k[kDecay] * Back(right.second, w, halfLength[1]));

        auto s = [k](int n) { return Length(k[kTankLength0 + n]); };
        const float leftSum = Back(right.first, w, s(8)) + Back(right.first, w, s(6)) +
                              Back(right.tap, w, s(10)) + Back(left.first, w, s(12)) -
                              Back(right.second, w, s(16)) - Back(left.second, w, s(18)) -
                              Back(left.tap, w, s(14));
        const float rightSum = Back(left.first, w, s(9)) + Back(left.first, w, s(7)) +
                               Back(left.tap, w, s(11)) + Back(right.first, w, s(13)) -
                               Back(left.second, w, s(17)) - Back(right.second, w, s(19)) -
                               Back(right.tap, w, s(15));
        const float wet = kOutputScale * k[kWet];
        outL[i] = inL * k[kDry] + wet * leftSum;
        outR[i] = inR * k[kDry] + wet * rightSum;

        if (std::fabs(leftSum) + std::fabs(rightSum) > kSilenceLevel) {
            silenceCounter_ = kSilenceHold;
        }
        --silenceCounter_;
        write_ = w + 1;
    }
    for (std::size_t c = 0; c < kControlCount; ++c) {
        Settle(current_[c], targets[c]);
    }
    for (auto* states : {&eq1X_, &eq1Y_, &eq2X_, &eq2Y_}) {
        for (float& v : *states) {
            FlushTinyInPlace(v);
        }
    }
    FlushTinyInPlace(rolloff_);
    for (float& v : diffuserOutputs_) {
        FlushTinyInPlace(v);
    }
}

} // namespace vesk::bramel::effect::AmbrevImpl
