/*
 * Multiplies both channels by one gain made from a phase-driven carrier and a steady share. An
 * edit passes through three stages: setParameter() stages an increment and a balance, process()
 * takes them as targets at a hand-over point, and the running values then glide to those targets.
 * A due message restarts the phase in the middle of a block.
 */
#include "effects/units/Ringmod.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectAdapter.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

namespace {

// A curve value of 16384 becomes balance 1, and 32768 would become 2.
constexpr float kBalanceScale = 1.0f / 16384.0f;
constexpr float kDepthPerIncrement = 2.384185791015625e-07f; // 2^-22

} // namespace

Ringmod::Ringmod() {
    midiMessages_.reserve(kMessageCapacity);
    // One call is enough to stage both values, because the balance setting already holds its
    // default.
    setParameter(kFrequency, kDefaultFrequency);
}

double Ringmod::CarrierHz(int value) {
    return static_cast<double>(OrvaneEffectCommonTable::LinearCurve(value & 127)) * kIncrementPerCurveStep /
           4294967296.0 * static_cast<double>(kEngineSampleRate);
}

int Ringmod::value(int kind) const {
    return kind == kFrequency ? frequency_.load(std::memory_order_relaxed)
                              : balanceValue_.load(std::memory_order_relaxed);
}

int Ringmod::setParameter(int kind, int value) {
    // Masking wraps where a clamp would stop: 128 becomes 0 and -1 becomes 127.
    const int v = value & 127;
    if (kind == kFrequency) {
        frequency_.store(v, std::memory_order_relaxed);
    } else if (kind == kBalance) {
        balanceValue_.store(v, std::memory_order_relaxed);
    } else {
        return 0;
    }
    // Both values are worked out before the lock is taken, so the staged pair fits the stored
    // settings and the lock covers just two assignments.
    const float increment =
        static_cast<float>(OrvaneEffectCommonTable::LinearCurve(frequency_.load(std::memory_order_relaxed))) *
        kIncrementPerCurveStep;
    const float balance = static_cast<float>(OrvaneEffectCommonTable::LinearCurve(
                              balanceValue_.load(std::memory_order_relaxed))) *
                          kBalanceScale;
    handOver_.Stage([&] {
        stagedIncrement_ = increment;
        stagedBalance_ = balance;
    });
    return v;
}

void Ringmod::Restart_() {
    phase_ = 0;
    // The jump goes to the targets already taken; a change still staged is glided to after its
    // hand-over.
    increment_ = incrementTarget_;
    balance_ = balanceTarget_;
}

void Ringmod::reset() {
    Restart_();
}

void Ringmod::process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    const float k = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            Restart_();
        }
        // i restarts with each block, so frame 0 is a hand-over point whatever the block length.
        if (i % modfx::kHandOverInterval == 0) {
            handOver_.TakeIfPending([&] {
                incrementTarget_ = stagedIncrement_;
                balanceTarget_ = stagedBalance_;
            });
        }
        balance_ += (balanceTarget_ - balance_) * k;
        increment_ += (incrementTarget_ - increment_) * k;
        phase_ = modfx::WrapAdd(phase_, static_cast<std::int32_t>(increment_));
        const float x = static_cast<float>(phase_) * -modfx::kPhaseToUnit;
        // For x from -1 to 1 this is 0 at both ends and in the middle, and reaches 0.5 at x = 0.5
        // and -0.5 at x = -0.5.
        const float carrierSine = (2.0f - 2.0f * std::fabs(x)) * x;
        // Below an increment of 2^22, about 43 Hz, the carrier fades into a steady 1; at increment
        // 0 the gain is therefore 2 at every balance.
        const float depth = std::clamp(increment_ * kDepthPerIncrement, -1.0f, 1.0f);
        const float carrier = std::clamp(carrierSine * depth + (1.0f - depth), -1.0f, 1.0f);
        // At balance 1 a carrier of 0.5 gives 1.5 and one of -0.5 gives 0.5; at balance 0 the gain
        // stays 2.
        const float gain = carrier * balance_ + (2.0f - balance_);
        left[i] *= gain;
        right[i] *= gain;
    }
    modfx::Settle(balance_, balanceTarget_);
    modfx::Settle(increment_, incrementTarget_);
}

OrvaneEffect* createRingMod() {
    return new EffectAdapter<Ringmod>();
}

} // namespace vesk::bramel::effect
