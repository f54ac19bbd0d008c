/*
 * Sums both channels to mono, runs the sum through four modulated allpasses, mixes in a swept
 * delay tap and a band-filtered copy, and crossfades the result against the untouched inputs. A
 * parameter edit goes through SetParameterInternal to SetupTargets_, which rewrites the
 * coefficient targets; Run_ steps the live coefficients toward them sample by sample, or reads
 * them once when nothing can change within the block. Reset, whether called directly or by a timed
 * message, clears the filters and the delay. AdvanceOverSilence can stand in for Process on a
 * silent block, but only after HoldsSilence has returned true.
 */
#include "effects/units/OrvaneFxVibratoChorus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "core/param/CParameter.h"
#include "effects/framework/DueMessageReader.h"
#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

namespace {
// Averages the channels at full trim: 127 / 254 = 0.5, applied to left + right.
constexpr float kTrimScale = 0.003937008f; // 1/254
constexpr float kWetScale = 0.007874016f;  // 1/127
constexpr float kChorusInputCut = 0.225f;
constexpr int kDepthRows = 5;
// Depth rows: allpass depth A, allpass depth B, delay depth C (samples).
constexpr std::array<std::array<float, 3>, kDepthRows> kDepthTable = {{
    {0.0f, 0.0f, 0.0f},
    {-0.0643925667f, -0.0323523097f, 9.1875f},
    {-0.0858567581f, -0.0485284626f, 18.375f},
    {-0.128785133f, -0.0970569253f, 34.9124985f},
    {-0.171713516f, -0.161761537f, 55.125f},
}};
// Keep and take add up to 1, so the smoothed triangle settles at the level of its input and stays
// in the same range.
constexpr float kLfoKeep = 0.9891205f;
constexpr float kLfoTake = 0.010879517f;
// The depth table only adds negative amounts to these bases. The largest swing, -0.8056 - 0.1618 =
// -0.9674, still has a magnitude below 1, which the allpass feedback needs to stay stable.
constexpr float kAllpassBase1 = -0.7415185571f;
constexpr float kAllpassBase2 = -0.8056286573f;
constexpr float kWetLowKeep = 0.8486054f, kWetLowTake = 0.1513946f;
// The high-pass gains are (1 + keep) / 2, here (1 + 0.82707375) / 2 = 0.9135369, which gives unity
// at the top of the band. A changed keep value needs its gain recomputed.
constexpr float kWetHighKeep = 0.82707375f, kWetHighGain = 0.9135369f;
constexpr float kDryHighKeep = 0.50930065f, kDryHighGain = 0.7546503f;
constexpr float kDryLowKeep = 0.22115493f, kDryLowTake = 0.7788451f;
constexpr float kTapMix = 0.477f, kLowMix = 0.73f, kDryBandMix = 0.668f;
// Wraps by masking, which works only while the delay length is a power of two and equals this mask
// plus one.
constexpr unsigned kDelayMask = 255;
} // namespace

const std::array<OrvaneFxVibratoChorus::Descriptor, OrvaneFxVibratoChorus::kParameterCount>
    OrvaneFxVibratoChorus::descriptors = {{
        {"Wet/Dry", 0, 127, 127},
        {"InTrim", 0, 127, 127},
        {"Mode", 0, 1, 0},
        {"Preset", 0, 5, 0},
    }};

OrvaneFxVibratoChorus::OrvaneFxVibratoChorus() {
    // Each call recomputes the targets from all four parameters, so the early passes work with
    // values not yet set. Only after the last pass do the targets match the defaults, which is why
    // the jump comes after the loop.
    for (int i = 0; i < kParameterCount; ++i)
        SetParameterInternal(i, descriptors[static_cast<std::size_t>(i)].defaultValue);
    coef_.JumpToTarget();
}

OrvaneFxVibratoChorus::~OrvaneFxVibratoChorus() = default;

int OrvaneFxVibratoChorus::SetParameterInternal(int index, int value) {
    if (index < 0 || index >= kParameterCount)
        return 0;
    // Values above the maximum wrap instead of clamping: for a maximum of 127, 128 becomes 0 and
    // 130 becomes 2; preset 6 becomes 0.
    const int stored = value % (descriptors[static_cast<std::size_t>(index)].maximum + 1);
    params_[static_cast<std::size_t>(index)].store(stored, std::memory_order_relaxed);
    SetupTargets_();
    return stored;
}

// Only the preset and the wet/dry balance can be reached by slot id. Other ids hand the value back
// and store nothing, so the input trim and the mode change only through SetParameterInternal.
int OrvaneFxVibratoChorus::SetParameter(int index, int value) {
    switch (index) {
    case kPresetId:
        return SetParameterInternal(
            kPreset, CParameter::QuantizeToInt(static_cast<float>(value) / 127.0f, kPresetCount, 0));
    case kWetDryId:
        return SetParameterInternal(kWetDry, value);
    default:
        return value;
    }
}

void OrvaneFxVibratoChorus::SetupTargets_() {
    // The returned object has to live until the end of the function, because every target below
    // belongs to the same set.
    const auto write = coef_.WriteTargets(); // the new targets are taken as one set
    coef_.SetTarget(kTrimGain, static_cast<float>(Parameter(kInTrim)) * kTrimScale);
    coef_.SetTarget(kWetGain, static_cast<float>(Parameter(kWetDry)) * kWetScale);
    if (Parameter(kMode) == 0) {
        const int preset = Parameter(kPreset);
        // The lowest preset bit selects chorus and the remaining bits select the depth. Preset 3
        // gives chorus 1, input gain 1 - 0.225 = 0.775 and row (3 >> 1) + 1 = 2.
        const float chorus = static_cast<float>(preset & 1);
        coef_.SetTarget(kChorusAmount, chorus);
        coef_.SetTarget(kInputGain, 1.0f - kChorusInputCut * chorus);
        // Presets 0..5 land on rows 1..3. The upper limit of 3 also keeps the read of the
        // following row inside the five-row table.
        const int row = std::clamp((preset >> 1) + 1, 0, 3);
        const auto& depth = kDepthTable[static_cast<std::size_t>(row)];
        const auto& next = kDepthTable[static_cast<std::size_t>(row) + 1];
        const float fraction = 0.0f;
        coef_.SetTarget(kDepthA, depth[0] + fraction * (next[0] - depth[0]));
        coef_.SetTarget(kDepthB, depth[1] + fraction * (next[1] - depth[1]));
        coef_.SetTarget(kDepthC, depth[2] + fraction * (next[2] - depth[2]));
    } else {
        // With input gain 0 nothing new enters the allpasses, the delay or the dry band, so the
        // wet sum fades out as their states decay. The trim and wet gains set above still apply,
        // and the outputs keep their 1 - wet share of the input.
        for (std::size_t k : {std::size_t{kInputGain}, std::size_t{kChorusAmount}, std::size_t{kDepthA},
                              std::size_t{kDepthB}, std::size_t{kDepthC}})
            coef_.SetTarget(k, 0.0f);
    }
}

void OrvaneFxVibratoChorus::Process(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    const bool immediate = immediate_.load(std::memory_order_relaxed);
    // A block whose coefficients are settled and that holds no timed reset reads its coefficients once.
    if (!messages.HasPending() && coef_.Settled())
        Run_<true>(channels[0], channels[1], frames, messages, immediate);
    else
        Run_<false>(channels[0], channels[1], frames, messages, immediate);
    // Runs after the loop so that a glide that has nearly arrived can end and a later block can
    // take the settled path.
    coef_.SettleNearTargets();
    FlushState_();
}

// The state lives in locals during the loop; a timed reset writes it back, resets and reads it again.
template <bool kSettled>
void OrvaneFxVibratoChorus::Run_(float* left, float* right, unsigned frames, DueMessageReader& messages,
                                 bool immediate) {
    std::array<float, kCoefficientCount> fixed{};
    if constexpr (kSettled) {
        for (std::size_t k = 0; k < kCoefficientCount; ++k)
            fixed[k] = coef_[k];
    }
    // In the settled case this reads the local copy, so the loop does not go back to the shared
    // coefficient set.
    const auto coef = [&](std::size_t k) { return kSettled ? fixed[k] : coef_[k]; };
    std::uint32_t lfoPhase;
    float lfoSmoothed, chainInput1, o0, o1, o2, o3, wetLow, wetHigh, wetInput1, dryHigh, dryInput1, dryLow;
    unsigned writeIndex;
    const auto load = [&] {
        lfoPhase = lfoPhase_;
        lfoSmoothed = lfoSmoothed_;
        chainInput1 = chainInput1_;
        o0 = stageOutput1_[0], o1 = stageOutput1_[1], o2 = stageOutput1_[2], o3 = stageOutput1_[3];
        wetLow = wetLow_, wetHigh = wetHigh_, wetInput1 = wetInput1_;
        dryHigh = dryHigh_, dryInput1 = dryInput1_, dryLow = dryLow_;
        writeIndex = writeIndex_;
    };
    const auto store = [&] {
        lfoPhase_ = lfoPhase;
        lfoSmoothed_ = lfoSmoothed;
        chainInput1_ = chainInput1;
        stageOutput1_ = {o0, o1, o2, o3};
        wetLow_ = wetLow, wetHigh_ = wetHigh, wetInput1_ = wetInput1;
        dryHigh_ = dryHigh, dryInput1_ = dryInput1, dryLow_ = dryLow;
        writeIndex_ = writeIndex;
    };
    load();
    const std::uint32_t lfoIncrement = lfoIncrement_;
    float* delay = delay_.data();
    for (unsigned i = 0; i < frames; ++i) {
        // The reset works on the members while the loop works on locals, so load() is what makes
        // it take effect. store() must come first because the reset leaves writeIndex_ alone;
        // without it, load() would bring back the position from the start of the block.
        if (!kSettled && messages.TakeDue(i)) {
            store();
            HandleEvent(kEventReset);
            load();
        }
        const float a = left[i];
        const float b = right[i];
        // While gliding, the trim is read before the step and the other coefficients after it, so
        // the trim runs one step behind them.
        const float s = (a + b) * coef(kTrimGain);
        if constexpr (!kSettled)
            coef_.Step(immediate);
        const float x = s * coef(kInputGain);

        lfoPhase += lfoIncrement;
        // The unsigned phase wraps freely; read as signed, its magnitude is a triangle that is 0
        // at phase 0 and peaks half a cycle later. The 64-bit type matters at the peak, since the
        // magnitude of -2^31 does not fit in 32 bits.
        const std::int64_t signedPhase = static_cast<std::int32_t>(lfoPhase);
        const float t = static_cast<float>(std::llabs(signedPhase)) * instrumentfx::kPhaseToUnit;
        lfoSmoothed = kLfoKeep * lfoSmoothed + kLfoTake * t;
        const float u = lfoSmoothed;

        const float c1 = kAllpassBase1 + coef(kDepthA) * u;
        const float c2 = kAllpassBase2 + coef(kDepthB) * u;
        // Each stage computes previous input + c * (input - previous output). One stage's previous
        // output is also the next stage's previous input, so four outputs and one chain input hold
        // the whole state. All four results must be computed before any of o0..o3 is overwritten.
        const float y1 = chainInput1 + c1 * (x - o0);
        const float y2 = o0 + c1 * (y1 - o1);
        const float y3 = o1 + c2 * (y2 - o2);
        const float y4 = o2 + c2 * (y3 - o3);
        chainInput1 = x;
        o0 = y1;
        o1 = y2;
        o2 = y3;
        o3 = y4;
        const float v = y4;

        wetLow = kWetLowKeep * wetLow + kWetLowTake * v;
        wetHigh = kWetHighKeep * wetHigh + kWetHighGain * (v - wetInput1);
        wetInput1 = v;

        // The write precedes the reads, so a delay of 0 returns the current sample. Tiny values
        // are stored as exact zero, which lets the line become truly silent.
        delay[writeIndex] = std::fabs(wetHigh) < instrumentfx::kStateFlushThreshold ? 0.0f : wetHigh;
        // Splits the delay into whole samples and a fraction. Depth 9.1875 at u = 1 gives n = 9
        // and f = 0.1875, so the tap is 0.8125 of the sample 9 back plus 0.1875 of the one 10
        // back.
        const float d = coef(kDepthC) * u;
        const auto n = static_cast<unsigned>(d);
        const float f = d - static_cast<float>(n);
        const float near = delay[(writeIndex - n) & kDelayMask];
        const float far = delay[(writeIndex - n - 1) & kDelayMask];
        const float tap = near + f * (far - near);

        dryHigh = kDryHighKeep * dryHigh + kDryHighGain * (x - dryInput1);
        dryInput1 = x;
        dryLow = kDryLowKeep * dryLow + kDryLowTake * dryHigh;

        const float wetGain = coef(kWetGain);
        // The chorus share takes s, before the input gain, so the input cut lowers only the
        // allpass, delay and dry-band paths.
        const float wet =
            (kTapMix * tap + kLowMix * wetLow + coef(kChorusAmount) * s + kDryBandMix * dryLow) * wetGain;
        // Uses the original a and b, so stereo width survives only in the dry share; at wet gain 1
        // both outputs are identical.
        left[i] = (1.0f - wetGain) * a + wet;
        right[i] = (1.0f - wetGain) * b + wet;
        writeIndex = (writeIndex + 1) & kDelayMask;
    }
    store();
}

bool OrvaneFxVibratoChorus::HoldsSilence() const {
    // The trim, the input gain, the chorus amount and the wet gain in [0, 1] (also where they glide to):
    // the allpass chain and the filters compute +0 from +0 and the mix gives +0.
    if (!midiMessages_.empty())
        return false;
    // A negative gain would turn +0 into -0, so the silent output would no longer be bit-exact +0.
    for (const std::size_t i : {kTrimGain, kInputGain, kChorusAmount, kWetGain}) {
        if (!coef_.NotNegative(i))
            return false;
    }
    // Above 1, the factor 1 - wetGain turns negative and yields -0. The negated comparison also
    // rejects NaN.
    if (!(coef_[kWetGain] <= 1.0f && coef_.Target(kWetGain) <= 1.0f))
        return false;
    // Compares bit patterns because -0 equals 0 as a float but has its sign bit set. lfoSmoothed_
    // is left out since it keeps moving during silence.
    std::uint32_t bits = 0;
    for (const float v : {chainInput1_, stageOutput1_[0], stageOutput1_[1], stageOutput1_[2],
                          stageOutput1_[3], dryHigh_, dryInput1_, dryLow_, wetLow_, wetHigh_, wetInput1_})
        bits |= std::bit_cast<std::uint32_t>(v);
    return bits == 0 && AllPositiveZero(delay_.data(), delay_.size());
}

// Repeats the LFO arithmetic of Run_ sample by sample, so the rounding matches and the sweep
// continues without a jump when sound returns. A change to the LFO in one place must be made in
// the other.
void OrvaneFxVibratoChorus::AdvanceOverSilence(unsigned frames) {
    std::uint32_t lfoPhase = lfoPhase_;
    float lfoSmoothed = lfoSmoothed_;
    for (unsigned i = 0; i < frames; ++i) {
        lfoPhase += lfoIncrement_;
        const std::int64_t signedPhase = static_cast<std::int32_t>(lfoPhase);
        const float t = static_cast<float>(std::llabs(signedPhase)) * instrumentfx::kPhaseToUnit;
        lfoSmoothed = kLfoKeep * lfoSmoothed + kLfoTake * t;
    }
    lfoPhase_ = lfoPhase;
    lfoSmoothed_ = lfoSmoothed;
    writeIndex_ = (writeIndex_ + frames) & kDelayMask;
    coef_.StepFrames(frames, immediate_.load(std::memory_order_relaxed));
    coef_.SettleNearTargets();
}

void OrvaneFxVibratoChorus::Reset() {
    delay_.fill(0.0f);
    coef_.JumpToTarget();
    ClearState_();
}

void OrvaneFxVibratoChorus::UpdateTimeConstants(bool immediate) {
    immediate_.store(immediate, std::memory_order_relaxed);
}

void OrvaneFxVibratoChorus::HandleEvent(int code) {
    if (code == kEventReset)
        Reset();
}

// Leaves the delay contents and writeIndex_ alone. Reset zeroes the line itself, after which the
// position no longer matters to the sound.
void OrvaneFxVibratoChorus::ClearState_() {
    lfoPhase_ = 0;
    chainInput1_ = 0;
    stageOutput1_ = {};
    lfoSmoothed_ = 0;
    dryHigh_ = dryInput1_ = dryLow_ = 0;
    wetLow_ = wetHigh_ = wetInput1_ = 0;
}

// Recursive filters only creep toward zero, while HoldsSilence asks for exact zeros, so the
// remains are flushed after each block.
void OrvaneFxVibratoChorus::FlushState_() {
    FlushTiny(chainInput1_);
    FlushTinyAll(stageOutput1_);
    for (float* v : {&dryHigh_, &dryInput1_, &dryLow_, &wetLow_, &wetHigh_, &wetInput1_})
        FlushTiny(*v);
}

} // namespace vesk::bramel::effect
