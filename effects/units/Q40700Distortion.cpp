/*
 * Runs each channel through a high-pass, a driven clipper, a folding curve, a level gain and a
 * peaking equaliser, clamping the signal at each filter and shaping stage. setParameter designs
 * new values on the calling side and stages them; process takes all staged values together at
 * fixed sample intervals. Gain and level then glide to their targets, while filter coefficients
 * switch at once. The shift bypasses the staging: it is a single atomic read once per block.
 */
#include "effects/units/Q40700Distortion.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectAdapter.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk::bramel::effect {

namespace {

constexpr float kFixedScale = 1.0f / 32768.0f;
constexpr float kFoldInputScale = 0.8125f;

int CurveValue(int value) {
    return OrvaneEffectCommonTable::SquareCurve(std::clamp(value, 0, 127));
}

} // namespace

const std::array<std::array<std::int16_t, 2>, Q40700Distortion::kHighPassCount>
    Q40700Distortion::hpfCoefTbl_ = {{
        {32744, 32721}, {32721, 32674}, {32716, 32665}, {32709, 32651}, {32702, 32637}, {32693, 32618},
        {32683, 32599}, {32674, 32580}, {32662, 32557}, {32650, 32533}, {32636, 32505}, {32620, 32472},
        {32601, 32434}, {32580, 32392}, {32556, 32345}, {32532, 32297}, {32504, 32240}, {32473, 32179},
        {32437, 32107}, {32390, 32012}, {32342, 31916}, {32294, 31820}, {32236, 31705}, {32173, 31579},
        {32101, 31434}, {32016, 31264}, {31807, 30846}, {31683, 30599}, {31558, 30349}, {31407, 30047},
        {31230, 29692}, {31025, 29282}, {30792, 28816}, {30529, 28291}, {30263, 27759},
    }};

const std::array<float, Q40700Distortion::kEqFrequencyCount> Q40700Distortion::kEqCentreHz = {
    20,   22,   25,   28,   32,   36,   40,   45,    50,    56,    63,    71,    80,    90,   100,
    112,  125,  140,  160,  180,  200,  224,  250,   280,   315,   400,   450,   500,   560,  630,
    710,  800,  900,  1000, 1120, 1250, 1400, 1600,  1800,  2000,  2240,  2500,  2800,  3150, 4000,
    4500, 5000, 5600, 6300, 7100, 8000, 9000, 10000, 11200, 12500, 14000, 16000, 18000, 20000};

Q40700Distortion::Q40700Distortion() {
    midiMessages_.reserve(kMessageCapacity);
    // The active high-pass starts at entry 0; the staged values of the construction settings are taken
    // at the first processed sample.
    highPassC_ = static_cast<float>(hpfCoefTbl_[0][0]) * kFixedScale;
    highPassG_ = static_cast<float>(hpfCoefTbl_[0][1]) * kFixedScale;
    // Each equaliser setting redesigns the whole filter from all three stored values, so only the
    // design made after the last of them reflects the defaults.
    for (int kind = 0; kind < kSettingCount; ++kind) {
        setParameter(kind, kDefaults[static_cast<std::size_t>(kind)]);
    }
}

// Integer arithmetic with a floor: a curve value of 0 gives 1489 / 32768, about 0.045, and 32767
// gives 32767 / 32768. The gain therefore never reaches zero.
float Q40700Distortion::GainFor(int value) {
    return static_cast<float>(CurveValue(value) * 31279 / 32768 + 1489) * kFixedScale;
}

float Q40700Distortion::LevelFor(int value) {
    return static_cast<float>(CurveValue(value) * 31489 / 32768 + 1279) * kFixedScale;
}

Q40700Distortion::EqCoefficients Q40700Distortion::EqualiserFor(int frequencyIndex, int gainIndex,
                                                                int widthTenths) {
    EqCoefficients c;
    const int n = std::clamp(gainIndex, -kEqGainRange, kEqGainRange);
    // Coefficients are stored at a quarter of their size and process multiplies the sum by 4, so
    // c0 = 0.25 passes the signal at unity.
    if (n == 0) {
        c.c0 = 0.25f;
        return c;
    }
    const int f = std::clamp(frequencyIndex, 0, kEqFrequencyCount - 1);
    // The gain at the centre frequency is g + 1 = 10^(n / 40), so the index counts half decibels:
    // n = 12 gives about 1.995, or 6 dB.
    const float g = std::pow(10.0f, static_cast<float>(n) / 40.0f) - 1.0f;
    const double w = 2.0 * std::numbers::pi * kEqCentreHz[static_cast<std::size_t>(f)] / 44100.0;
    const float s = static_cast<float>(std::sin(w));
    const float co = static_cast<float>(std::cos(w));
    // k acts as the filter's Q, so a larger width setting gives a narrower peak: 10 means a Q of
    // 1.
    float k = static_cast<float>(widthTenths) * 0.1f;
    // Scaling k by the cut gain makes a cut of -n the mirror image of a boost of +n; without it,
    // cuts would be narrower than the matching boosts.
    if (n < 0) {
        k *= g + 1.0f;
    }
    const float b = 4.0f * co * k / (2.0f * k + s);
    const float a = (s - 2.0f * k) / (2.0f * k + s);
    const float d = g * (1.0f + a);
    const float e = d * 0.5f + a;
    c.c0 = d * 0.125f + 0.25f;
    c.c1 = -b * 0.25f;
    c.c2 = -e * 0.25f;
    c.c3 = b * 0.25f;
    c.c4 = a * 0.25f;
    return c;
}

void Q40700Distortion::StageEqualiser_() {
    // The design is finished before Stage is called, so the hand-over itself only copies the
    // result.
    const EqCoefficients eq = EqualiserFor(value(kEqFrequency), value(kEqGain), value(kEqWidth));
    handOver_.Stage([&] { stagedEq_ = eq; });
}

int Q40700Distortion::setParameter(int kind, int value) {
    if (kind < 0 || kind >= kSettingCount) {
        return 0;
    }
    // Must come before the switch, because StageEqualiser_ reads the settings back from this
    // array.
    settings_[static_cast<std::size_t>(kind)].store(value, std::memory_order_relaxed);
    switch (kind) {
    case kGain: {
        const float gain = GainFor(value);
        handOver_.Stage([&] { stagedGain_ = gain; });
        break;
    }
    case kLevel: {
        const float level = LevelFor(value);
        handOver_.Stage([&] { stagedLevel_ = level; });
        break;
    }
    case kHighPass: {
        const auto& entry = hpfCoefTbl_[static_cast<std::size_t>(std::clamp(value, 0, kHighPassCount - 1))];
        handOver_.Stage([&] {
            stagedHighPassC_ = static_cast<float>(entry[0]) * kFixedScale;
            stagedHighPassG_ = static_cast<float>(entry[1]) * kFixedScale;
        });
        break;
    }
    case kShift:
        shift_.store(value, std::memory_order_relaxed);
        break;
    default:
        StageEqualiser_();
        break;
    }
    return value;
}

// Jumps to the targets already taken by process; values still staged are not picked up here and
// glide in later.
void Q40700Distortion::reset() {
    gain_ = gainTarget_;
    level_ = levelTarget_;
    state_ = {};
}

void Q40700Distortion::TakeStaged_() {
    // Copies every staged field even if only one changed. That works because staged fields keep
    // their last value between edits.
    handOver_.TakeIfPending([&] {
        gainTarget_ = stagedGain_;
        levelTarget_ = stagedLevel_;
        eq_ = stagedEq_;
        highPassC_ = stagedHighPassC_;
        highPassG_ = stagedHighPassG_;
    });
}

void Q40700Distortion::process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    float* io[2] = {channels[0], channels[1]};
    const float k = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    // The shift is a plain power of two; keep it inside the float range.
    const float shiftScale = std::ldexp(1.0f, std::clamp(shift_.load(std::memory_order_relaxed), -126, 127));
    for (unsigned i = 0; i < frames; ++i) {
        // A reset due on a hand-over sample runs first, so it lands on the old targets and the
        // newly staged ones are then approached by gliding.
        if (due.TakeDue(i)) {
            reset();
        }
        // The count starts anew with each block, so sample 0 takes pending edits however short the
        // block is.
        if (i % modfx::kHandOverInterval == 0) {
            TakeStaged_();
        }
        gain_ = k * gainTarget_ + (1.0f - k) * gain_;
        level_ = k * levelTarget_ + (1.0f - k) * level_;
        const float drive = gain_ * shiftScale;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            const float x = io[ch][i];
            // Amounts to C / 2 * (x - previous x) + G * previous output. Entry 0 has C = 0.99927
            // and G = 0.99857, so high frequencies pass at about half their level.
            const float h = std::clamp(
                0.5f * (highPassC_ * x - highPassC_ * s.highPassInput + 2.0f * highPassG_ * s.highPassOutput),
                -1.0f, 1.0f);
            s.highPassInput = x;
            s.highPassOutput = h;
            const float u = std::clamp(h * drive, -1.0f, 1.0f) * kFoldInputScale;
            // The curve rises to 0.25 at u = 0.5 and then falls, reaching about 0.152 at the clip
            // limit u = 0.8125. Driving the input harder past that peak folds it back instead of
            // raising it.
            const float w = std::clamp(u - u * std::fabs(u), -1.0f, 1.0f) * level_;
            const float z = std::clamp(4.0f * (eq_.c0 * w + eq_.c1 * s.eqIn1 + eq_.c2 * s.eqIn2 +
                                               eq_.c3 * s.eqOut1 + eq_.c4 * s.eqOut2),
                                       -1.0f, 1.0f);
            // The older slot must be filled before the newer one is overwritten, or both would
            // hold the same sample.
            s.eqIn2 = s.eqIn1;
            s.eqIn1 = w;
            s.eqOut2 = s.eqOut1;
            s.eqOut1 = z;
            io[ch][i] = z * kOutputScale;
        }
    }
    modfx::Settle(gain_, gainTarget_);
    modfx::Settle(level_, levelTarget_);
    // highPassInput is left out because it is simply replaced by the next input, whereas the
    // feedback values could linger at tiny magnitudes.
    for (ChannelState& s : state_) {
        for (float* v : {&s.highPassOutput, &s.eqIn1, &s.eqIn2, &s.eqOut1, &s.eqOut2}) {
            modfx::FlushTiny(*v);
        }
    }
}

OrvaneEffect* createDistortion() {
    return new EffectAdapter<Q40700Distortion>();
}

} // namespace vesk::bramel::effect
