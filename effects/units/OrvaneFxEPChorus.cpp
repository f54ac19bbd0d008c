/*
 * Low-passes each input channel into its own circular delay line, reads it back at a slowly swept
 * fractional delay and mixes the result over the dry signal in place. SetParameter stores an edit
 * and renews the targets, which Process copies once per block and approaches sample by sample.
 * Reset must run before Process has any effect, because it is what takes the delay memory; a timed
 * message falling due repeats it in mid-block.
 */
#include "effects/units/OrvaneFxEPChorus.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"
#include "effects/units/PhaserSpeedTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk::bramel::effect {

namespace {

// The phasers' speed schedule and edit spread, with increments rounded rather than truncated.
static_assert(OrvaneFxEPChorus::kRateCount == PhaserSpeedTable::kSize);

// A full cycle spans 2^32, so each entry is the phase step per sample; adding 0.5 makes the cast
// round to nearest. 1.96 Hz gives 190887.4 and is stored as 190887.
constexpr std::array<std::int32_t, OrvaneFxEPChorus::kRateCount> MakeRateTable() {
    std::array<std::int32_t, OrvaneFxEPChorus::kRateCount> table{};
    for (int i = 0; i < OrvaneFxEPChorus::kRateCount; ++i) {
        const double hz = PhaserSpeedTable::RateHz(i);
        table[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(hz * 4294967296.0 / 44100.0 + 0.5);
    }
    return table;
}

constexpr float kLowPassGain = 0.07239519f;
constexpr float kLowPassA1 = 1.1080836f;
constexpr float kLowPassA2 = -0.39766437f;
// Half a cycle less one step, since 2^31 does not fit a signed 32-bit value.
constexpr std::int32_t kOppositePhase = 0x7FFFFFFF;
constexpr float kSweepKeep = 0.99715436f;
constexpr float kLeftRange = 118.0f, kLeftBase = 242.0f;
constexpr float kRightRange = 129.8f, kRightBase = 266.2f;
// Equals (1 + pole) / 2, giving the blocker unity gain at the highest frequencies; change the two
// together.
constexpr float kBlockerGain = 0.9957439f;
constexpr float kBlockerPole = 0.9914878f;
constexpr std::size_t kLineMask = OrvaneFxEPChorus::kLineLength - 1;

} // namespace

const std::array<std::int32_t, OrvaneFxEPChorus::kRateCount> OrvaneFxEPChorus::sm_rateTable = MakeRateTable();

// Only reserves pool space; the line pointers stay null until Reset.
OrvaneFxEPChorus::OrvaneFxEPChorus(FxMemoryAllocator& allocator)
    : allocator_(allocator), increment_(sm_rateTable[kDefaultSpeedIndex]) {
    allocator_.Reserve(kReservedBytes);
    Retarget_();
    smoothed_.JumpToTargets();
}

int OrvaneFxEPChorus::SpeedIndexFor(int value) {
    return PhaserSpeedTable::IndexForEdit(value);
}

// With the fixed mix of 64, p is 0.504 and q 0.496, so wet becomes 0.752 and dry 1.488. Only the
// depth share varies with edits.
void OrvaneFxEPChorus::Retarget_() {
    const float p = static_cast<float>(kMix) / 127.0f;
    const float q = 1.0f - p;
    smoothed_.SetTarget(kDepthShare, static_cast<float>(depth_.load(std::memory_order_relaxed)) / 127.0f);
    smoothed_.SetTarget(kInputGain, static_cast<float>(kInputLevel) / 127.0f);
    smoothed_.SetTarget(kWet, p < 0.5f ? 3.0f * p : 0.5f + 0.5f * p);
    smoothed_.SetTarget(kDry, q < 0.5f ? 3.0f * q : 0.5f + 0.5f * q);
}

int OrvaneFxEPChorus::SetParameter(int index, int value) {
    int stored = 0;
    if (index == kSpeed) {
        stored = SpeedIndexFor(value);
        speedIndex_.store(stored, std::memory_order_relaxed);
        increment_.store(sm_rateTable[static_cast<std::size_t>(stored)], std::memory_order_relaxed);
    } else if (index == kDepth) {
        stored = modfx::FoldValue(value, 127);
        depth_.store(stored, std::memory_order_relaxed);
    } else {
        return value;
    }
    Retarget_();
    return stored;
}

// Clearing the block keeps the taps from reading stale samples until the lines have refilled.
void OrvaneFxEPChorus::Reset() {
    auto* block = reinterpret_cast<float*>(allocator_.TakeBlock());
    std::memset(block, 0, kReservedBytes);
    lines_ = {block, block + kLineLength};
    write_ = 0;
    phase_ = 0;
    state_ = {};
    smoothed_.JumpToTargets();
}

void OrvaneFxEPChorus::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxEPChorus::Process(float** channels, unsigned frames) {
    if (lines_[0] == nullptr) {
        return; // no memory before the first Reset: the block passes unchanged
    }
    DueMessageReader due(midiMessages_);
    const auto target = smoothed_.Targets();
    const std::int32_t increment = increment_.load(std::memory_order_relaxed);
    const float r = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    const auto& k = smoothed_.Current();
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        smoothed_.Glide(target, r);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            const float u = channels[ch][i] * k[kInputGain];
            float y = kLowPassGain * (u + 2.0f * s.in1 + s.in2) + kLowPassA1 * s.out1 + kLowPassA2 * s.out2;
            // Done before y enters the filter's feedback and the line, so a fading tail does not
            // circulate denormals.
            modfx::FlushTiny(y);
            s.in2 = s.in1;
            s.in1 = u;
            s.out2 = s.out1;
            s.out1 = y;
            lines_[ch][write_] = y;
        }
        // The phase is a signed ramp whose absolute value forms the triangle. At phase 0 the left
        // target is -0.5 times the depth share.
        phase_ = modfx::WrapAdd(phase_, increment);
        const float sweepTarget[2] = {
            (std::fabs(static_cast<float>(phase_)) * modfx::kPhaseToUnit - 0.5f) * k[kDepthShare],
            (std::fabs(static_cast<float>(modfx::WrapAdd(phase_, kOppositePhase))) * modfx::kPhaseToUnit -
             0.5f) *
                k[kDepthShare]};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            // One-pole smoothing, with a time constant near 350 samples, rounds the triangle's
            // corners.
            s.sweep = sweepTarget[ch] + (s.sweep - sweepTarget[ch]) * kSweepKeep;
            const float delay =
                ch == 0 ? s.sweep * kLeftRange + kLeftBase : s.sweep * kRightRange + kRightBase;
            // Linear interpolation: a delay of 242.25 takes 0.75 of the sample 242 back and 0.25
            // of the one 243 back.
            const auto n = static_cast<std::size_t>(delay);
            const float fraction = delay - static_cast<float>(n);
            // The unsigned subtraction may wrap below zero; the mask still finds the slot, as 10 -
            // 242 gives 792.
            const float a = lines_[ch][(write_ - n) & kLineMask];
            const float b = lines_[ch][(write_ - n - 1) & kLineMask];
            const float tap = a + (b - a) * fraction;
            s.blocked = kBlockerGain * (tap - s.tapPrevious) + kBlockerPole * s.blocked;
            s.tapPrevious = tap;
            // The curve v * (2 - |v|) maps 0.5 to 0.75 and flattens out at 1. Without the clamp it
            // would fold back beyond 1.
            float v = std::clamp(s.blocked, -1.0f, 1.0f);
            v *= 2.0f - std::fabs(v);
            channels[ch][i] = k[kWet] * v + k[kDry] * channels[ch][i];
        }
        // Advances only after both channels have written and read at this position.
        write_ = (write_ + 1) & kLineMask;
    }
    smoothed_.Settle(target);
    for (ChannelState& s : state_) {
        for (float* v : {&s.in1, &s.in2, &s.out1, &s.out2, &s.blocked, &s.tapPrevious}) {
            modfx::FlushTiny(*v);
        }
    }
}

} // namespace vesk::bramel::effect
