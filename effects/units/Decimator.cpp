/*
 * Each new rate or balance value is turned into a number the audio loop can use directly: the rate
 * becomes a 16-bit phase increment, the balance a mix factor. Setters keep the raw values in
 * atomics; the increment then passes through the hand-over into the audio side's own copy, while
 * the balance is read once per block. The loop adds the increment to the phase for every frame,
 * captures both input channels when the phase wraps, and blends the held pair with the dry input
 * in place.
 */
#include "effects/units/Decimator.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectAdapter.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>

namespace vesk::bramel::effect {

namespace {

float BalanceFor(int value) {
    return static_cast<float>(OrvaneEffectCommonTable::LinearCurve(value)) / 32768.0f;
}

} // namespace

// The hold rate is increment / 65536 * 44,100: 1486 gives about 1000 Hz, and 65535 just under the
// full rate. The last five entries climb far more steeply than the rest, so frequency values 4 to
// 0 cover the top of the range.
const std::array<std::uint16_t, Decimator::kIncrementCount> Decimator::incrementTbl_ = {
    1486,  1487,  1490,  1496,  1504,  1514,  1527,  1542,  1559,  1578,  1600,  1624,  1651,  1679,  1710,
    1744,  1779,  1817,  1857,  1900,  1945,  1992,  2041,  2093,  2147,  2203,  2261,  2322,  2385,  2451,
    2519,  2589,  2661,  2736,  2812,  2892,  2973,  3057,  3143,  3231,  3322,  3415,  3510,  3608,  3708,
    3810,  3914,  4021,  4130,  4242,  4355,  4471,  4589,  4710,  4833,  4958,  5085,  5215,  5347,  5481,
    5618,  5757,  5898,  6041,  6187,  6335,  6486,  6638,  6793,  6951,  7110,  7272,  7436,  7603,  7771,
    7942,  8116,  8291,  8469,  8649,  8832,  9017,  9204,  9393,  9585,  9779,  9975,  10174, 10375, 10578,
    10783, 10991, 11201, 11413, 11628, 11845, 12064, 12286, 12510, 12736, 12964, 13195, 13428, 13663, 13901,
    14141, 14383, 14627, 14874, 15123, 15375, 15628, 15884, 16143, 16403, 16666, 16931, 17199, 17468, 17740,
    18015, 18291, 18570, 23000, 30000, 39000, 50000, 65535};

Decimator::Decimator() : balance_(BalanceFor(kDefaultBalance)) {
    midiMessages_.reserve(kMessageCapacity);
    // The frequency must be stored before StageIncrement_ runs, which reads it back: default 64
    // picks entry 63, 6041, about 4065 Hz.
    values_[kFrequency].store(kDefaultFrequency, std::memory_order_relaxed);
    values_[kBalance].store(kDefaultBalance, std::memory_order_relaxed);
    StageIncrement_();
}

double Decimator::HoldRateHz(int frequencyValue) {
    return incrementTbl_[static_cast<std::size_t>(127 - (frequencyValue & 127))] / 65536.0 *
           static_cast<double>(kEngineSampleRate);
}

void Decimator::StageIncrement_() {
    const std::uint16_t increment =
        incrementTbl_[static_cast<std::size_t>(127 - values_[kFrequency].load(std::memory_order_relaxed))];
    // increment_ keeps its old value until process takes the staged one.
    handOver_.Stage([&] { stagedIncrement_ = increment; });
}

int Decimator::setParameter(int kind, int value) {
    // Masking keeps table indexes in range by wrapping, not clamping: 128 becomes 0 and -1 becomes
    // 127.
    const int v = value & 127;
    switch (kind) {
    case kFrequency:
        values_[kFrequency].store(v, std::memory_order_relaxed);
        StageIncrement_();
        return v;
    case kBalance:
        values_[kBalance].store(v, std::memory_order_relaxed);
        balance_.store(BalanceFor(v), std::memory_order_relaxed);
        return 0;
    case kThird:
        values_[kThird].store(v, std::memory_order_relaxed);
        StageIncrement_();
        return v;
    default:
        return 0;
    }
}

void Decimator::reset() {
    // The wet part is silent from here until the phase next wraps.
    held_ = {};
    phase_ = 0;
}

void Decimator::process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    const float balance = balance_.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            reset();
        }
        // Index 0 qualifies, so even blocks shorter than the interval pick up a change.
        if (i % modfx::kHandOverInterval == 0) {
            handOver_.TakeIfPending([&] { increment_ = stagedIncrement_; });
        }
        // The sum is wider than the phase so the carry stays visible. The remainder is kept: with
        // 6041 the eleventh sum from 0 is 66451, leaving 915, so holds last 10 or 11 frames.
        const unsigned sum = static_cast<unsigned>(phase_) + increment_;
        phase_ = static_cast<std::uint16_t>(sum);
        if (sum > 0xFFFFu) {
            // Capture has to precede the writes below, which overwrite the input.
            held_[0] = left[i];
            held_[1] = right[i];
        }
        // The clamp also limits a fully dry signal.
        left[i] = std::clamp(held_[0] * balance + left[i] * (1.0f - balance), -1.0f, 1.0f);
        right[i] = std::clamp(held_[1] * balance + right[i] * (1.0f - balance), -1.0f, 1.0f);
    }
}

OrvaneEffect* createDecimator() {
    return new EffectAdapter<Decimator>();
}

} // namespace vesk::bramel::effect
