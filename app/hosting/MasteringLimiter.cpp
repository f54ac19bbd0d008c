/*
 * Turns five integer parameters into gains and runs the limiter's sample loop. SetParameter stores
 * a value and recomputes the targets, which Process then approaches sample by sample. For each
 * sample, Process writes the input to the delay lines, updates the peak tree, derives a gain,
 * smooths it through integer running sums and applies it to older, delayed samples. Reset clears
 * the sums together with their rings, because a sum has meaning only as a difference from an entry
 * of its own ring.
 */
#include "app/hosting/MasteringLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "platform/audio/DenormalGuard.h"

namespace vesk::effect {

namespace {

using appfx::clampUnit;

// Rows stand in the order of the Parameter enumerators, because they are looked up by parameter
// number.
constexpr EffectParameterInfo kRows[MasteringLimiter::kNumParameters] = {
    {"Threshold", -300, 0, 0}, {"OutCeiling", -300, 0, -120}, {"Release", 1, 100000, 100},
    {"WetLevel", 0, 127, 127}, {"DryLevel", 0, 127, 0},
};
constexpr EffectParameterInfo kInvalidRow{"INVALID", 0, 0, 0};

constexpr double kDecibelStep = 0.005000000149011613; // the float 0.005 widened: 0.1 dB per step, as 10^(v x)
constexpr double kReleaseExponent = -7.532716719704152; // tenfold approach in value/100 ms at 44.1 kHz
constexpr double kWindowScale = 32767.0;
constexpr float kGainWordScale = 0.0000305185f; // 1 / 32767
constexpr std::int32_t kGainWordShift = 6;
constexpr std::int32_t kTableShift = 15;
constexpr std::uint32_t kLowBitsMask = ~std::uint32_t{63};

// The low 32 bits as a two's-complement integer.
std::int32_t wrap32(std::int64_t x) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x));
}

// The running sums grow until they wrap: at a steady gain of 1 the gain sum gains 511 per sample
// and passes 2^31 after about 95 seconds at 44,100 Hz. Unsigned arithmetic makes the wrap well
// defined, and the difference of two wrapped sums is still exact as long as the difference itself
// fits 32 bits.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// (a x b) >> shift in 64 bits, wrapped to 32.
std::int32_t mulShift(std::int32_t a, std::int32_t b, int shift) {
    return wrap32((std::int64_t{a} * b) >> shift);
}

// Squaring gives finer control at low levels: half the value gives a quarter of the gain.
float levelSquared(std::int32_t value) {
    const float x = static_cast<float>(value) * appfx::kUnit127;
    return x * x;
}

} // namespace

MasteringLimiter::MasteringLimiter() : delayLeft_(kDelaySize, 0.0f), delayRight_(kDelaySize, 0.0f) {
    for (std::int32_t k = 0; k < kWindow; ++k) {
        // One full turn over the 64 entries, so the table's period equals the window length.
        const double angle = k * std::numbers::pi / 32.0;
        cosine_[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(32767.0 * std::cos(angle));
        sine_[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(32767.0 * std::sin(angle));
    }
    cosine_[kWindow] = 32767;
    sine_[kWindow] = 0;
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        SetParameter(i, kRows[i].defaultValue);
    }
    // Threshold and ceiling start at their targets; the wet and dry levels start at 0 and are left
    // for Process to move.
    thresholdSmoothed_ = thresholdTarget_;
    ceilingSmoothed_ = ceilingTarget_;
}

const EffectParameterInfo* MasteringLimiter::GetParameterInfo(std::int32_t index) const {
    return index >= 0 && index < kNumParameters ? &kRows[index] : &kInvalidRow;
}

std::int32_t MasteringLimiter::SetParameter(std::int32_t index, std::int32_t value) {
    if (index < 0 || index >= kNumParameters) {
        return 0;
    }
    // The mask wraps rather than clamps: a WetLevel of 200 is stored as 72.
    values_[static_cast<std::size_t>(index)] = index == kWetLevel ? (value & 0x7F) : value;
    updateDerived_();
    return values_[static_cast<std::size_t>(index)];
}

std::int32_t MasteringLimiter::GetParameter(std::int32_t index) const {
    return index >= 0 && index < kNumParameters ? values_[static_cast<std::size_t>(index)] : 0;
}

void MasteringLimiter::updateDerived_() {
    // A value of -120 gives 10^-0.6, about 0.251, which is -12 dB.
    thresholdTarget_ = static_cast<float>(std::pow(10.0, values_[kThreshold] * kDecibelStep));
    ceilingTarget_ = static_cast<float>(std::pow(10.0, values_[kOutCeiling] * kDecibelStep));
    // The factor by which the distance to the target gain shrinks per sample: a Release of 100
    // gives about 0.949, a tenth of the distance left after 1 ms. Unlike the levels it is not
    // smoothed.
    releaseCoefficient_ = static_cast<float>(std::pow(2.0, kReleaseExponent / values_[kRelease]));
    wetTarget_ = levelSquared(values_[kWetLevel]);
    dryTarget_ = levelSquared(values_[kDryLevel]);
}

std::string MasteringLimiter::FormatParameter(std::int32_t index, std::int32_t value) const {
    char text[32] = "";
    switch (index) {
    case kThreshold:
    case kOutCeiling:
        std::snprintf(text, sizeof text, "%.3gdB", static_cast<double>(static_cast<float>(value) * 0.1f));
        break;
    case kRelease:
        // Four digits are needed for the top of the range: 100000 prints as "1000ms", where three
        // digits would give "1e+03ms".
        std::snprintf(text, sizeof text, "%.4gms", static_cast<double>(static_cast<float>(value) * 0.01f));
        break;
    case kWetLevel:
    case kDryLevel:
        std::snprintf(text, sizeof text, "%d", value);
        break;
    default:
        break;
    }
    return text;
}

void MasteringLimiter::WriteChunk(std::uint8_t* out) const {
    appfx::writeValueChunk(out, values_);
}

bool MasteringLimiter::SetChunk(const std::uint8_t* chunk, std::size_t size) {
    return appfx::loadValueChunk(*this, chunk, size, kRows);
}

void MasteringLimiter::Reset() {
    thresholdSmoothed_ = thresholdTarget_;
    // The highest gain the threshold allows, so quiet material after a reset needs no release ramp
    // to reach it.
    previousGain_ = 1.0f / thresholdTarget_;
    // leafIndex_ can stay where it is: with every node at 0, any leaf is a valid starting point.
    peakTree_.fill(0.0f);
    cosineSum_ = sineSum_ = gainSum_ = 0;
    cosineRing_.fill(0);
    sineRing_.fill(0);
    gainRing_.fill(0);
    ringIndex_ = 0;
    phase_ = 0;
    std::fill(delayLeft_.begin(), delayLeft_.end(), 0.0f);
    std::fill(delayRight_.begin(), delayRight_.end(), 0.0f);
    writeIndex_ = 0;
}

// trunc(gain x 32767) >> 6; a gain that is not a positive number gives 0.
std::int32_t MasteringLimiter::gainWord_(float gain) const {
    const double scaled = static_cast<double>(gain) * kWindowScale;
    if (!(scaled > 0.0)) {
        return 0;
    }
    // The cap keeps a huge or infinite gain within the range of the integer cast. Dropping six
    // bits leaves room to add up 64 words: a gain of 1 becomes 32767 >> 6 = 511, and 64 of those
    // make 32704.
    return static_cast<std::int32_t>(std::min(scaled, 2147483520.0)) >> kGainWordShift;
}

void MasteringLimiter::Process(float* const* inputs, float* const* outputs, std::uint32_t frames) {
    orvane::platform::audio::DenormalGuard flush;
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    float* delayL = delayLeft_.data();
    float* delayR = delayRight_.data();
    float* tree = peakTree_.data();
    const std::int32_t* cosine = cosine_.data();
    const std::int32_t* sine = sine_.data();
    std::int32_t* cosineRing = cosineRing_.data();
    std::int32_t* sineRing = sineRing_.data();
    std::int32_t* gainRing = gainRing_.data();

    // The state lives in locals for the loop (the output buffers could alias the members otherwise).
    float thresholdSmoothed = thresholdSmoothed_, ceilingSmoothed = ceilingSmoothed_;
    float wetSmoothed = wetSmoothed_, drySmoothed = drySmoothed_;
    const float thresholdTarget = thresholdTarget_, ceilingTarget = ceilingTarget_;
    const float wetTarget = wetTarget_, dryTarget = dryTarget_;
    const float release = releaseCoefficient_;
    float previousGain = previousGain_;
    std::uint32_t writeIndex = writeIndex_;
    std::int32_t leafIndex = leafIndex_, phase = phase_, ringIndex = ringIndex_;
    std::int32_t cosineSum = cosineSum_, sineSum = sineSum_, gainSum = gainSum_;

    for (std::uint32_t n = 0; n < frames; ++n) {
        if (pending_.pending() && pending_.takeDue(n)) {
            Reset();
            // Reset changes the members, so the local copies must follow; stale ones would be used
            // for the rest of the block and written back at its end.
            thresholdSmoothed = thresholdSmoothed_;
            previousGain = previousGain_;
            writeIndex = writeIndex_;
            phase = ringIndex = 0;
            cosineSum = sineSum = gainSum = 0;
        }
        appfx::smoothToward(thresholdSmoothed, thresholdTarget);
        appfx::smoothToward(ceilingSmoothed, ceilingTarget);
        appfx::smoothToward(wetSmoothed, wetTarget);
        appfx::smoothToward(drySmoothed, dryTarget);

        // Both inputs are read before either output is written, which lets the buffers be shared.
        const float left = inL[n];
        const float right = inR[n];
        delayL[writeIndex] = left;
        delayR[writeIndex] = right;

        // Peak of the last 64 samples: climb from the new leaf to the root, each parent the larger of
        // its two children (the climbing value stays in a register; only siblings are read).
        std::uint32_t node = static_cast<std::uint32_t>(kWindow + leafIndex);
        float peak = std::max(std::fabs(left), std::fabs(right));
        tree[node] = peak;
        while (node > 1) {
            const float sibling = tree[node ^ 1u];
            // The even child is the first argument on both paths. std::max settles a NaN by
            // argument order, so the parent comes out the same whichever child is climbing.
            peak = (node & 1u) == 0 ? std::max(peak, sibling) : std::max(sibling, peak);
            node >>= 1;
            tree[node] = peak;
        }

        const float target = 1.0f / std::max(peak, thresholdSmoothed);
        // A falling target is taken at once, since the right-hand term then lies above it. A
        // rising one is approached slowly: from 1 towards 2 with a release of 0.949, the next gain
        // is about 1.051.
        const float gain = std::min(target, target + (previousGain - target) * release);
        previousGain = gain;
        const std::int32_t word = gainWord_(gain);

        // Raised-cosine window over the last 64 gain words, from running sums.
        const std::int32_t c = cosine[phase];
        const std::int32_t s = sine[phase];
        cosineSum = wrapAdd(cosineSum, mulShift(word, c, kTableShift));
        // This slot still holds the sum from 64 samples ago, so it must be read before it is
        // overwritten; the difference covers exactly the last 64 words.
        const std::int32_t oldCosine = cosineRing[ringIndex];
        cosineRing[ringIndex] = cosineSum;
        sineSum = wrapAdd(sineSum, mulShift(word, s, kTableShift));
        const std::int32_t oldSine = sineRing[ringIndex];
        sineRing[ringIndex] = sineSum;
        const std::int32_t dC = wrapSub(cosineSum, oldCosine) >> 6;
        const std::int32_t dS = wrapSub(sineSum, oldSine) >> 6;
        phase = (phase + 1) & (kWindow - 1);
        gainSum = wrapAdd(gainSum, word);
        const std::int32_t oldGain = gainRing[ringIndex];
        gainRing[ringIndex] = gainSum;
        ringIndex = (ringIndex + 1) & (kWindow - 1);
        // Rotates the two sums to the current phase, giving the mean of each word times the cosine
        // of its age. Subtracting 64 times that from the plain sum weights each word by 1 - cos:
        // about 0 for the newest, 2 at an age of 32, and 64 in total.
        const std::int32_t projection = wrap32((std::int64_t{dS} * s + std::int64_t{dC} * c) >> kTableShift);
        const std::int32_t moving =
            wrapSub(gainSum, wrapAdd(oldGain, wrap32(std::int64_t{projection} * kWindow)));
        // Rounds down to a multiple of 64. A steady word of 511 ideally gives 32704, a gain of
        // about 0.998.
        const std::int32_t window = wrap32(static_cast<std::uint32_t>(moving) & kLowBitsMask);
        const float smoothedGain = static_cast<float>(window) * kGainWordScale;

        // writeIndex moves downwards, so older samples lie at higher indices. A sample 64 steps
        // old was inside the peak window of every gain word in the smoothing window except the
        // newest, whose weight is about 0; the gain is therefore already down when a peak comes
        // out. Changing kLookAhead or kWindow alone breaks this match.
        const std::uint32_t delayed = (writeIndex + kLookAhead) & kDelayMask;
        const float dL = delayL[delayed];
        const float dR = delayR[delayed];
        const float wetGain = wetSmoothed * ceilingSmoothed;
        // The limited signal is clamped before the ceiling scales it. The dry part uses the same
        // delayed sample, so the two stay aligned in time.
        outL[n] = clampUnit(wetGain * clampUnit(smoothedGain * dL) + drySmoothed * dL);
        outR[n] = clampUnit(wetGain * clampUnit(smoothedGain * dR) + drySmoothed * dR);

        // Steps down one leaf, from 0 to 63, onto the oldest sample in the window, which the next
        // one replaces.
        leafIndex = (leafIndex + kWindow - 1) & (kWindow - 1);
        writeIndex = (writeIndex + kDelayMask) & kDelayMask;
    }
    appfx::snapToTarget(thresholdSmoothed, thresholdTarget);
    appfx::snapToTarget(ceilingSmoothed, ceilingTarget);
    appfx::snapToTarget(wetSmoothed, wetTarget);
    appfx::snapToTarget(drySmoothed, dryTarget);
    thresholdSmoothed_ = thresholdSmoothed, ceilingSmoothed_ = ceilingSmoothed;
    wetSmoothed_ = wetSmoothed, drySmoothed_ = drySmoothed;
    previousGain_ = previousGain;
    writeIndex_ = writeIndex;
    leafIndex_ = leafIndex, phase_ = phase, ringIndex_ = ringIndex;
    cosineSum_ = cosineSum, sineSum_ = sineSum, gainSum_ = gainSum;
}

} // namespace vesk::effect
