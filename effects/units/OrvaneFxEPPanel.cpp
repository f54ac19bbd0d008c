/*
 * Runs a stereo block through an input gain, a low-cut for the tine type, two shelves and a
 * tremolo. Setters keep edit values in atomics and have SetupNextCoef() turn the whole set into
 * coefficient targets, towards which the audio side glides frame by frame. Process() first carries
 * out a waiting reset, then picks the tine or reed path; either one takes the vectorised loop when
 * no coefficient moves and no message waits. AdvanceOverSilence() may replace Process() only while
 * HoldsSilence() is true. Phase and pulses must be stepped alike in both loops and in the silent
 * advance.
 */
#include "effects/units/OrvaneFxEPPanel.h"

#include <bit>
#include <cmath>
#include <emmintrin.h>

#include "core/param/CParameter.h"
#include "effects/framework/DueMessageReader.h"
#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

namespace {
constexpr int kFixedLevel = 100;
// The edit value at which both shelves are flat: the exponent becomes 0 and the gain 1.
constexpr int kCentreValue = 64;
constexpr int kTremoloTypeCount = 3;
// Shelf gain 10^((value - 64) * kShelfLogStep): -48 dB at 0, +47.25 dB at 127.
constexpr double kShelfLogStep = 0.0375;
// Low-cut: first-order high-pass at 160 Hz.
constexpr float kCutPole = -0.97745979f;
// Equals (1 - kCutPole) / 2, which together with b1 = -b0 gives a gain of 0 at DC and 1 at the top
// of the band.
constexpr float kCutGain = 0.98872989f;
// Low shelf at 200 Hz and high shelf at 600 Hz (bilinear terms 2K/(1+K) and 2/(1+K), pole).
constexpr double kLowShelfK = 0.028096735;
// K and One add up to 2 and the pole is K - 1. A new corner frequency has to move all three
// together, or the shelf loses its unity gain on the side it should leave alone.
constexpr double kLowShelfOne = 1.9719033;
constexpr double kLowShelfPole = -0.97190326;
constexpr double kHighShelfK = 0.08202934;
constexpr double kHighShelfOne = 1.9179707;
constexpr double kHighShelfPole = -0.91797066;
// Tremolo.
constexpr double kSpeedScale = 0.015748031; // 2/127
// This is 2 / 44100. The full-scale value below is only half a cycle, so the factor 2 makes one
// tremolo cycle a full turn of 2^32.
constexpr double kRateSecondsPerSample = 4.5351473e-5;
constexpr double kPhaseFullScale = 2147483647.0;
constexpr std::uint32_t kHalfCycle = 2147483647u;
constexpr float kPulseKeep = 0.9993161f;
// Keep and take add up to 1 within rounding, so a pulse held on settles at 1 and the smoothed
// value stays between 0 and 1. The time constant is 1 / kPulseTake, about 1462 samples.
constexpr float kPulseTake = 0.000683903694f;
constexpr float kPulseThreshold = 0.4f;
constexpr float kMonoGain = 1.6f;
constexpr float kPulseCubeFloor = 1e-10f; // below this u^3 is taken as 0 (keeps subnormals out)
} // namespace

OrvaneFxEPPanel::OrvaneFxEPPanel() {
    level_.store(kFixedLevel);
    SetupNextCoef();
    lowGain_.store(kCentreValue);
    SetupNextCoef();
    highGain_.store(kCentreValue);
    SetupNextCoef();
    tremoloType_.store(kTremoloMono);
    SetupNextCoef();
    tremoloSpeed_.store(kCentreValue);
    SetupNextCoef();
    tremoloDepth_.store(kCentreValue);
    SetupNextCoef();
    // Has to follow the last SetupNextCoef(), so that the unit starts on the finished targets
    // instead of gliding in.
    coef_.JumpToTarget();
    ClearState_();
}

OrvaneFxEPPanel::~OrvaneFxEPPanel() = default;

// Two curves that meet at 6 Hz where f is 1: a power law below and a straight line above. Speed 0
// gives 0.3 Hz, 64 gives f = 1.008 and about 6.07 Hz, and 127 gives 14.4 Hz.
double OrvaneFxEPPanel::TremoloRateHz(int speed) {
    const double f = speed * kSpeedScale;
    if (f > 1.0)
        return 6.0 + 8.4 * (f - 1.0);
    return 0.3 + 5.7 * std::pow(f, 1.4736842);
}

// Stores the reduced value, rebuilds the targets and returns what was stored. An unknown index
// gives the value back and leaves the targets alone.
int OrvaneFxEPPanel::SetParameter(int index, int value) {
    int stored = 0;
    switch (index) {
    case kPanelType: {
        // Bit 6 decides: 0 to 63 select tine, 64 to 127 reed, and 128 is tine again.
        stored = (value >> 6) & 1;
        // The exchange yields the previous type in the same step, so that setting the same type
        // again does not restart the unit.
        const int old = panelType_.exchange(stored, std::memory_order_relaxed);
        // Comes before the release store below, so a thread that sees the flag also sees the new
        // type and its targets.
        SetupNextCoef();
        // The tine and reed variants share the shelf states: a change of type restarts the unit. The
        // audio thread performs the reset before its next sample.
        if (old != stored)
            resetPending_.store(true, std::memory_order_release);
        return stored;
    }
    case kLowGain:
        // Wraps rather than clamps: 130 is stored as 2.
        stored = value % 128;
        lowGain_.store(stored, std::memory_order_relaxed);
        break;
    case kHighGain:
        stored = value % 128;
        highGain_.store(stored, std::memory_order_relaxed);
        break;
    case kTremoloType:
        stored = CParameter::QuantizeToInt(CParameter::RegulateFromInt(value, 128, 0), kTremoloTypeCount, 0);
        tremoloType_.store(stored, std::memory_order_relaxed);
        break;
    case kTremoloDepth:
        stored = value % 128;
        tremoloDepth_.store(stored, std::memory_order_relaxed);
        break;
    case kTremoloSpeed:
        stored = value % 128;
        tremoloSpeed_.store(stored, std::memory_order_relaxed);
        break;
    default:
        return value;
    }
    SetupNextCoef();
    return stored;
}

// Recomputes every target from the stored values, whichever one changed, so callers need only
// store their value first.
void OrvaneFxEPPanel::SetupNextCoef() {
    const auto write = coef_.WriteTargets(); // the new targets are taken as one set
    const double level = level_.load(std::memory_order_relaxed) / 100.0;
    const bool tine = panelType_.load(std::memory_order_relaxed) == kTine;
    // Level cubed for tine and squared for reed. As level_ is only ever set to 100 after
    // construction begins, the gain is 1 for both.
    coef_.SetTarget(kGain, static_cast<float>(level * level * (tine ? level : 1.0)));

    coef_.SetTarget(kLowCutA1, kCutPole);
    coef_.SetTarget(kLowCutB0, kCutGain);
    coef_.SetTarget(kLowCutB1, -kCutGain);

    // Value 64 gives gL = 1, 84 gives 10^0.75 = 5.62 (+15 dB) and 44 gives the reciprocal, 0.178.
    const double gL =
        std::pow(10.0, (lowGain_.load(std::memory_order_relaxed) - kCentreValue) * kShelfLogStep);
    if (gL <= 1.0) {
        // For a cut the pole stays put and the gain enters the numerator only, which makes the DC
        // gain K * gL / (1 + pole) = gL. At gL = 1, b0 is 1 and b1 equals a1, so the section
        // passes its input through.
        coef_.SetTarget(kLowShelfA1, static_cast<float>(kLowShelfPole));
        coef_.SetTarget(kLowShelfB0, static_cast<float>((kLowShelfK * gL + kLowShelfOne) / 2.0));
        coef_.SetTarget(kLowShelfB1, static_cast<float>((kLowShelfK * gL - kLowShelfOne) / 2.0));
    } else {
        // A boost is the inverse of the cut by 1 / gL: numerator and denominator change places,
        // and dividing by d brings the leading denominator term back to 1. Equal boost and cut are
        // thus mirror images.
        const double g = 1.0 / gL;
        const double d = kLowShelfK * g + kLowShelfOne;
        coef_.SetTarget(kLowShelfA1, static_cast<float>((kLowShelfK * g - kLowShelfOne) / d));
        coef_.SetTarget(kLowShelfB0, static_cast<float>(2.0 / d));
        coef_.SetTarget(kLowShelfB1, static_cast<float>(kLowShelfPole * 2.0 / d));
    }

    const double gH =
        std::pow(10.0, (highGain_.load(std::memory_order_relaxed) - kCentreValue) * kShelfLogStep);
    if (gH <= 1.0) {
        coef_.SetTarget(kHighShelfA1, static_cast<float>(kHighShelfPole));
        // Here the gain scales the One term, which rules at the top of the band: the gain is gH
        // there and stays K / (1 + pole) = 1 at DC.
        coef_.SetTarget(kHighShelfB0, static_cast<float>((kHighShelfK + kHighShelfOne * gH) / 2.0));
        coef_.SetTarget(kHighShelfB1, static_cast<float>((kHighShelfK - kHighShelfOne * gH) / 2.0));
    } else {
        const double g = 1.0 / gH;
        // The same inversion as for the low shelf, with g weighting One instead of K.
        const double d = kHighShelfK + kHighShelfOne * g;
        coef_.SetTarget(kHighShelfA1, static_cast<float>((kHighShelfK - kHighShelfOne * g) / d));
        coef_.SetTarget(kHighShelfB0, static_cast<float>(2.0 / d));
        coef_.SetTarget(kHighShelfB1, static_cast<float>(kHighShelfPole * 2.0 / d));
    }

    const double rate = TremoloRateHz(tremoloSpeed_.load(std::memory_order_relaxed));
    // Speed 127 gives 14.4 Hz and a step of about 1.40 million, so 2^32 is reached after some 3062
    // samples. The step lies outside the target set and is not smoothed; a block reads it once at
    // its start.
    increment_.store(static_cast<std::int32_t>(rate * kRateSecondsPerSample * kPhaseFullScale),
                     std::memory_order_relaxed);

    coef_.SetTarget(kUnity, 1.0f);
    const float h = static_cast<float>(tremoloDepth_.load(std::memory_order_relaxed));
    const float relative = h / 127.0f;
    // The two pieces meet at h = 50.8, where both give 0.4.
    const float offset = relative < 0.4f ? 0.625f - 0.0044291336f * h : 0.4f;
    // At depth 0 the slope is 1 and the offset 0.625, so the mono gain is a steady 1.6 * 0.625 =
    // 1. At depth 127 both are 0.4 and the gain swings between 0.64 and 1.6.
    const float slope = 1.0f - 0.0047244094f * h;
    // Depth 0 still leaves 0.15 of stereo modulation; 64 gives about 0.79 and 127 gives 1. The
    // stereo gain below rises with it, from about 1.03 to 1.23.
    const float depth = 1.0f - 0.85f * (1.0f - relative) * (1.0f - relative);
    coef_.SetTarget(kMonoOffset, offset);
    coef_.SetTarget(kMonoSlope, slope);
    coef_.SetTarget(kStereoDepth, depth);
    coef_.SetTarget(kStereoGain, 1.0f + 0.23f * depth);

    const int tremoloType = tremoloType_.load(std::memory_order_relaxed);
    // Off leaves the mono switch at 1, so going between off and mono moves kTremoloSwitch alone.
    // Both switches are smoothed coefficients, which turns a change of type into a crossfade.
    coef_.SetTarget(kMonoSwitch, tremoloType == kTremoloStereo ? 0.0f : 1.0f);
    coef_.SetTarget(kTremoloSwitch, tremoloType == kTremoloOff ? 0.0f : 1.0f);
}

namespace {
// Lanes 0 and 1: the left and right channel's values.
[[gnu::always_inline]] inline __m128 Pair(float left, float right) {
    return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right));
}

// One first-order section y = b0 x + b1 x1 - a1 y1 on both channels; moves the histories on.
[[gnu::always_inline]] inline __m128 Section(__m128 x, __m128& x1, __m128& y1, __m128 b0, __m128 b1,
                                             __m128 a1) {
    const __m128 y = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(a1, y1));
    x1 = x;
    y1 = y;
    return y;
}
} // namespace

// The block with every coefficient at rest and no timed message: each frame as ProcessBlock_ makes it,
// the two channels' filters and tremolo pulses side by side in lanes 0 and 1.
template <bool kWithLowCut> void OrvaneFxEPPanel::ProcessSettled_(float** channels, unsigned frames) {
    // The coefficients are read once for the whole block, which is valid only because
    // ProcessBlock_ has found the set settled.
    const float* c = coef_.Current();
    const std::uint32_t increment = static_cast<std::uint32_t>(increment_.load(std::memory_order_relaxed));
    ChannelState& l = state_[0];
    ChannelState& r = state_[1];
    __m128 cutX1 = Pair(l.cutX1, r.cutX1), cutY1 = Pair(l.cutY1, r.cutY1);
    __m128 lowX1 = Pair(l.lowX1, r.lowX1), lowY1 = Pair(l.lowY1, r.lowY1);
    __m128 highX1 = Pair(l.highX1, r.highX1), highY1 = Pair(l.highY1, r.highY1);
    __m128 u = Pair(pulse_[0], pulse_[1]);
    const __m128 gain = _mm_set1_ps(c[kGain]);
    const __m128 cutB0 = _mm_set1_ps(c[kLowCutB0]), cutB1 = _mm_set1_ps(c[kLowCutB1]),
                 cutA1 = _mm_set1_ps(c[kLowCutA1]);
    const __m128 lowB0 = _mm_set1_ps(c[kLowShelfB0]), lowB1 = _mm_set1_ps(c[kLowShelfB1]);
    const __m128 lowA1 = _mm_set1_ps(c[kLowShelfA1]);
    const __m128 highB0 = _mm_set1_ps(c[kHighShelfB0]), highB1 = _mm_set1_ps(c[kHighShelfB1]);
    const __m128 highA1 = _mm_set1_ps(c[kHighShelfA1]);
    const float mono = c[kMonoSwitch];
    const float sw = c[kTremoloSwitch];
    const float monoScale = kMonoGain * mono;
    const float slopeShare = 1.0f - c[kMonoSlope];
    const float offset = c[kMonoOffset];
    // The factors are grouped in the order in which ProcessBlock_ multiplies them; another
    // grouping could round differently and make the two paths diverge.
    const __m128 stereo = _mm_set1_ps(c[kStereoGain] * c[kUnity] * (1.0f - mono));
    const __m128 depth = _mm_set1_ps(c[kStereoDepth]);
    const __m128 one = _mm_set1_ps(1.0f), dry = _mm_set1_ps(1.0f - sw), share = _mm_set1_ps(sw);
    const __m128 keep = _mm_set1_ps(kPulseKeep), take = _mm_set1_ps(kPulseTake);
    const __m128 threshold = _mm_set1_ps(kPulseThreshold), floor = _mm_set1_ps(kPulseCubeFloor);
    // Masking off the sign bit gives the absolute value in each lane.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    std::uint32_t phase = phase_;
    float* left = channels[0];
    float* right = channels[1];
    for (unsigned i = 0; i < frames; ++i) {
        __m128 x = _mm_mul_ps(Pair(left[i], right[i]), gain);
        if constexpr (kWithLowCut)
            x = Section(x, cutX1, cutY1, cutB0, cutB1, cutA1);
        const __m128 low = Section(x, lowX1, lowY1, lowB0, lowB1, lowA1);
        const __m128 high = Section(low, highX1, highY1, highB0, highB1, highA1);

        phase += increment;
        const float pL = static_cast<float>(static_cast<std::int32_t>(phase)) * instrumentfx::kPhaseToUnit;
        const float pR =
            static_cast<float>(static_cast<std::int32_t>(phase - kHalfCycle)) * instrumentfx::kPhaseToUnit;
        // Two parabolas stand in for a sine. With pL running from -1 to 1, s is 0.5 at 0, falls to
        // 0 at 0.5 and reaches 1 at -0.5.
        const float s = 0.5f - 2.0f * pL * (1.0f - std::fabs(pL));
        const float monoGain = monoScale * (s * slopeShare + offset);
        const __m128 p = _mm_and_ps(Pair(pL, pR), magnitude);
        // The comparison mask lets through either kPulseTake or 0, replacing the conditional of
        // the scalar loop.
        u = _mm_add_ps(_mm_mul_ps(keep, u), _mm_and_ps(_mm_cmpgt_ps(p, threshold), take));
        const __m128 u3 = _mm_and_ps(_mm_cmpgt_ps(u, floor), _mm_mul_ps(_mm_mul_ps(u, u), u));
        const __m128 g =
            _mm_add_ps(_mm_mul_ps(stereo, _mm_sub_ps(one, _mm_mul_ps(depth, u3))), _mm_set1_ps(monoGain));
        const __m128 out = _mm_mul_ps(_mm_add_ps(dry, _mm_mul_ps(share, g)), high);
        _mm_store_ss(left + i, out);
        // The right channel is moved down to lane 0 because _mm_store_ss writes the lowest lane
        // only.
        _mm_store_ss(right + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    phase_ = phase;
    // The rows follow the declaration order of ChannelState, since the braces below fill its
    // members by position. Without the low-cut, its histories go back as they were loaded.
    alignas(16) float v[7][4];
    _mm_store_ps(v[0], cutY1);
    _mm_store_ps(v[1], cutX1);
    _mm_store_ps(v[2], lowY1);
    _mm_store_ps(v[3], lowX1);
    _mm_store_ps(v[4], highY1);
    _mm_store_ps(v[5], highX1);
    _mm_store_ps(v[6], u);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        state_[ch] = {v[0][ch], v[1][ch], v[2][ch], v[3][ch], v[4][ch], v[5][ch]};
        pulse_[ch] = v[6][ch];
    }
}

template <bool kWithLowCut> void OrvaneFxEPPanel::ProcessBlock_(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    // A waiting message may reset the unit at some frame inside the block, and a moving
    // coefficient differs from frame to frame, so either one calls for the scalar loop.
    if (!messages.HasPending() && coef_.Settled()) {
        ProcessSettled_<kWithLowCut>(channels, frames);
        coef_.SettleNearTargets();
        FlushState_();
        return;
    }
    const bool immediate = immediate_.load(std::memory_order_relaxed);
    const std::uint32_t increment = static_cast<std::uint32_t>(increment_.load(std::memory_order_relaxed));
    for (unsigned i = 0; i < frames; ++i) {
        // A reset due at frame i acts before that frame's coefficients step and its samples are
        // filtered.
        if (messages.TakeDue(i))
            HandleEvent(kEventReset);
        coef_.Step(immediate);
        const float* c = coef_.Current();
        float filtered[2];
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            float x = channels[ch][i] * c[kGain];
            if constexpr (kWithLowCut) {
                const float y = c[kLowCutB0] * x + c[kLowCutB1] * s.cutX1 - c[kLowCutA1] * s.cutY1;
                s.cutX1 = x;
                s.cutY1 = y;
                x = y;
            }
            const float low = c[kLowShelfB0] * x + c[kLowShelfB1] * s.lowX1 - c[kLowShelfA1] * s.lowY1;
            s.lowX1 = x;
            s.lowY1 = low;
            const float high =
                c[kHighShelfB0] * low + c[kHighShelfB1] * s.highX1 - c[kHighShelfA1] * s.highY1;
            s.highX1 = low;
            s.highY1 = high;
            filtered[ch] = high;
        }

        // Unsigned arithmetic lets the phase wrap at 2^32 without overflow; the signed view then
        // runs through negative and positive halves. The right channel sits half a cycle away.
        phase_ += increment;
        const float pL = static_cast<float>(static_cast<std::int32_t>(phase_)) * instrumentfx::kPhaseToUnit;
        const float pR =
            static_cast<float>(static_cast<std::int32_t>(phase_ - kHalfCycle)) * instrumentfx::kPhaseToUnit;
        const float p[2] = {pL, pR};
        const float s = 0.5f - 2.0f * pL * (1.0f - std::fabs(pL));
        const float mono = c[kMonoSwitch];
        const float sw = c[kTremoloSwitch];
        const float monoGain = kMonoGain * mono * (s * (1.0f - c[kMonoSlope]) + c[kMonoOffset]);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            // The pulses run on whatever the tremolo type, so a switch to stereo finds them in
            // step with the phase.
            float& u = pulse_[ch];
            u = kPulseKeep * u + (std::fabs(p[ch]) > kPulseThreshold ? kPulseTake : 0.0f);
            const float u3 = u > kPulseCubeFloor ? u * u * u : 0.0f;
            const float g =
                c[kStereoGain] * c[kUnity] * (1.0f - mono) * (1.0f - c[kStereoDepth] * u3) + monoGain;
            // With the switch at 0 the gain is 1 whatever g holds.
            const float t = (1.0f - sw) + sw * g;
            channels[ch][i] = t * filtered[ch];
        }
    }
    coef_.SettleNearTargets();
    FlushState_();
}

bool OrvaneFxEPPanel::HoldsSilence() const {
    // A +0 input meets gains and b0 terms that are not negative: each filter's sum starts with +0 and stays
    // +0, and the tremolo's gain is never negative.
    if (!midiMessages_.empty() || resetPending_.load(std::memory_order_relaxed))
        return false;
    // The input gain and the b0 terms not negative: each filter's sum starts with +0 (the coefficients
    // may still glide meanwhile).
    for (const std::size_t i : {kGain, kLowCutB0, kLowShelfB0, kHighShelfB0}) {
        if (!coef_.NotNegative(i))
            return false;
    }
    // The OR is zero only if every state is exactly +0. A state of -0 has its sign bit set and
    // counts as not silent, which a comparison with 0.0f would miss.
    std::uint32_t bits = 0;
    for (const ChannelState& s : state_) {
        for (const float v : {s.cutY1, s.cutX1, s.lowY1, s.lowX1, s.highY1, s.highX1})
            bits |= std::bit_cast<std::uint32_t>(v);
    }
    return bits == 0;
}

// Steps the phase before using it, as the audible loops do, so the tremolo goes on where it would
// have been. The filter states need no work, as HoldsSilence() requires them to be +0.
void OrvaneFxEPPanel::AdvanceOverSilence(unsigned frames) {
    const std::uint32_t increment = static_cast<std::uint32_t>(increment_.load(std::memory_order_relaxed));
    std::uint32_t phase = phase_;
    float u0 = pulse_[0], u1 = pulse_[1];
    for (unsigned i = 0; i < frames; ++i) {
        phase += increment;
        const float pL = static_cast<float>(static_cast<std::int32_t>(phase)) * instrumentfx::kPhaseToUnit;
        const float pR =
            static_cast<float>(static_cast<std::int32_t>(phase - kHalfCycle)) * instrumentfx::kPhaseToUnit;
        u0 = kPulseKeep * u0 + (std::fabs(pL) > kPulseThreshold ? kPulseTake : 0.0f);
        u1 = kPulseKeep * u1 + (std::fabs(pR) > kPulseThreshold ? kPulseTake : 0.0f);
    }
    phase_ = phase;
    pulse_ = {u0, u1};
    coef_.StepFrames(frames, immediate_.load(std::memory_order_relaxed));
    coef_.SettleNearTargets();
    for (float& u : pulse_)
        FlushTiny(u);
}

void OrvaneFxEPPanel::ProcessTine(float** channels, unsigned frames) {
    ProcessBlock_<true>(channels, frames);
}

void OrvaneFxEPPanel::ProcessReed(float** channels, unsigned frames) {
    ProcessBlock_<false>(channels, frames);
}

void OrvaneFxEPPanel::Process(float** channels, unsigned frames) {
    // The plain load spares ordinary blocks an atomic read-modify-write. The acquire pairs with
    // the release in SetParameter(), so the type read below is at least as new as the one that
    // asked for the reset.
    if (resetPending_.load(std::memory_order_relaxed) &&
        resetPending_.exchange(false, std::memory_order_acquire))
        Reset();
    if (panelType_.load(std::memory_order_relaxed) != kTine)
        ProcessReed(channels, frames);
    else
        ProcessTine(channels, frames);
}

// Can jump straight to the targets because each setter has already rebuilt them.
void OrvaneFxEPPanel::Reset() {
    coef_.JumpToTarget();
    ClearState_();
}

void OrvaneFxEPPanel::UpdateTimeConstants(bool immediate) {
    immediate_.store(immediate, std::memory_order_relaxed);
}

void OrvaneFxEPPanel::HandleEvent(int code) {
    if (code == kEventReset)
        Reset();
}

// At phase 0 the mono tremolo restarts from the middle of its swing, and empty pulses start the
// stereo gain at its highest.
void OrvaneFxEPPanel::ClearState_() {
    state_ = {};
    phase_ = 0;
    pulse_ = {};
}

// Recursive states fade geometrically and would linger among the subnormals, which are slow on
// many processors. HoldsSilence() also depends on the filter states reaching exact zero.
void OrvaneFxEPPanel::FlushState_() {
    for (ChannelState& s : state_) {
        for (float* v : {&s.cutY1, &s.cutX1, &s.lowY1, &s.lowX1, &s.highY1, &s.highX1})
            FlushTiny(*v);
    }
    for (float& u : pulse_)
        FlushTiny(u);
}

} // namespace vesk::bramel::effect
