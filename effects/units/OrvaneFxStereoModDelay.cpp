/*
 * Runs two feedback delay lines with interpolated taps, one per channel, whose read positions a
 * shared triangle moves in opposite directions. The setters turn small integer parameters into
 * targets; Process takes those once per block and glides its working controls towards them. Once
 * the controls have stopped moving and no timed message is pending, RunAtRest_ computes the same
 * frames without the glides and, with SSE2, four at a time where the delays allow it. These paths
 * must keep the same order of arithmetic, or results would depend on the path taken. Reset must
 * run first, since it supplies the lines' memory.
 */
#include "effects/units/OrvaneFxStereoModDelay.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/AmbienceFxConstants.h"
#include "effects/units/OrvaneFxChorusFlanger.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::bramel::effect {

namespace {

using namespace ambiencefx;

// Wrapping by mask needs a line length that is a power of two.
constexpr std::uint32_t kLineMask = OrvaneFxStereoModDelay::kLineLength - 1;
// Keeps kMinimumDelay samples of the line above the longest delay, as room for the left tap's
// added swing.
constexpr int kLongestDelay =
    static_cast<int>(OrvaneFxStereoModDelay::kLineLength) - OrvaneFxStereoModDelay::kMinimumDelay;
constexpr int kSpreadLimit = 7;
constexpr double kTimeScaleDivisor = 300.0;
constexpr float kModulationSpan = 333.5f; // half the minimum delay, in samples
constexpr float kDelaySmoothing = 0.0008f;
constexpr double kDepthScale = 1.0 / 32768.0;

// Feedback: 10^((kFeedbackSlope * f - 6) * D / 44,100), faded in over the first ten steps.
constexpr double kFeedbackSlope = 0.042519685;
// At f = 0 the loop loses 120 dB per second of delay, at f = 127 (exponent -0.6) 12 dB.
constexpr double kFeedbackFloor = -6.0;
constexpr int kFeedbackFadeSteps = 10;

// Wet level: 0.0125 per step below 32, then 0.4.
constexpr int kWetKnee = 32;
// 32 steps of 0.0125 reach 0.4, so the level has no jump at the knee.
constexpr double kWetStep = 0.0125;
constexpr double kWetFull = 0.4;

// Input gain: e = max(kLogSlope * ln M - kLogOffset, 0); exp(-kGainSlope * e), at least 0.2.
constexpr double kLogSlope = 0.23858322;
// e is 0 at a mean delay of about 667 samples and 1 at about 44,100, the two ends of the gain's
// fall from 1 to 0.2.
constexpr double kLogOffset = 1.5514566;
constexpr double kGainSlope = 1.60944;

// Start values per variant, one column per internal index. They pass through SetParameterInternal,
// so a value above 127 survives only at the index that is stored unmasked.
constexpr int kRows[3][OrvaneFxStereoModDelay::kInternalCount] = {
    {64, 0, 64, 48, 0, 40, 0, 30, 45, 64, 300},  // "Delay"
    {64, 0, 64, 48, 0, 40, 0, 30, 45, 64, 200},  // "Ping Pong Delay"
    {64, 0, 64, 48, 0, 40, 64, 30, 45, 64, 303}, // "Mod Delay"
};

} // namespace

OrvaneFxStereoModDelay::OrvaneFxStereoModDelay(FxMemoryAllocator& allocator, int variant)
    : allocator_(allocator) {
    // Only reserves the memory; the lines stay unset until Reset takes the block.
    allocator_.Reserve(kReservedBytes);
    const int row = variant >= 1 && variant <= 3 ? variant - 1 : 0;
    for (int index = 0; index < kInternalCount; ++index) {
        SetParameterInternal(index, kRows[row][index]);
    }
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        current_[t] = targets_[t].load(std::memory_order_relaxed);
    }
}

// Squares the normalised index, which gives finer steps at short times: index 64 lies about 25% of
// the way up the range. The result is cut to whole samples and capped to fit the line.
int OrvaneFxStereoModDelay::DelayFor(int timeIndex) {
    const double v = static_cast<double>(timeIndex) / 127.0;
    const int d = static_cast<int>(v * v * (kMaximumDelayScale - kMinimumDelay) + kMinimumDelay);
    return std::min(kLongestDelay, d);
}

// Scales the loss per pass with the delay, so echoes die away at the same rate per second at short
// and long times. For f = 127 and 22,050 samples the exponent is -0.6 * 0.5 = -0.3, a gain of
// about 0.5. The fade gives no feedback at f = 0.
float OrvaneFxStereoModDelay::FeedbackFor(int f, double delaySamples) {
    const double perPass = std::pow(10.0, (kFeedbackSlope * f + kFeedbackFloor) * delaySamples / kRate);
    const double fade = f < kFeedbackFadeSteps ? static_cast<double>(f) / kFeedbackFadeSteps : 1.0;
    return static_cast<float>(perPass * fade);
}

float OrvaneFxStereoModDelay::WetFor(int f) {
    return static_cast<float>(f < kWetKnee ? kWetStep * f : kWetFull);
}

// Lowers the input as the mean delay grows: 5,424 samples give e = 0.5 and a gain of about 0.45.
// The delay must be above zero for the logarithm.
float OrvaneFxStereoModDelay::InputGainFor(double meanDelay) {
    const double e = std::max(kLogSlope * std::log(meanDelay) - kLogOffset, 0.0);
    return static_cast<float>(e <= 1.0 ? std::exp(-kGainSlope * e) : std::exp(-kGainSlope));
}

void OrvaneFxStereoModDelay::SetSideDelay_(int side) {
    const int timeIndex = internal_[side == 0 ? kLeftTime : kRightTime];
    Store_(side == 0 ? kLeftDelay : kRightDelay, DelayFor(timeIndex));
}

// Reads the delay target of its side, so SetSideDelay_ must have run first. The left delay is
// multiplied by the time scale because its tap is read at the scaled time.
void OrvaneFxStereoModDelay::SetSideFeedback_(int side) {
    if (side == 0) {
        const double delay = static_cast<double>(TargetValue(kLeftDelay)) * LeftTimeScale();
        Store_(kLeftFeedbackGain, FeedbackFor(internal_[kLeftFeedback], delay));
    } else {
        Store_(kRightFeedbackGain, FeedbackFor(internal_[kRightFeedback], TargetValue(kRightDelay)));
    }
}

void OrvaneFxStereoModDelay::SetInputGain_() {
    const double mean = (static_cast<double>(TargetValue(kLeftDelay)) + TargetValue(kRightDelay)) / 2.0;
    Store_(kInputGain, InputGainFor(mean));
}

// The wet level follows the right feedback index alone.
void OrvaneFxStereoModDelay::SetWet_() {
    Store_(kWet, WetFor(internal_[kRightFeedback]));
}

void OrvaneFxStereoModDelay::SetParameterInternal(int index, int value) {
    // Wraps rather than clamps: 128 becomes 0 and -1 becomes 127. The spread and the left time
    // scale use the raw value instead.
    const int v = value & 127;
    switch (index) {
    case kCrossFeed:
        internal_[kCrossFeed] = v;
        // The lowest bit alone switches the crossing, so 64 leaves it off.
        crossFeed_.store((v & 1) != 0, std::memory_order_relaxed);
        break;
    case kLeftTime:
    case kRightTime: {
        internal_[static_cast<std::size_t>(index)] = v;
        const int side = index == kLeftTime ? 0 : 1;
        // Order matters: the feedback needs this side's new delay, and the input gain needs both
        // delays.
        SetSideDelay_(side);
        SetSideFeedback_(side);
        SetInputGain_();
        break;
    }
    case kSpread:
        // Stored only: the signal path does not use the spread.
        internal_[kSpread] = std::clamp(value, -kSpreadLimit, kSpreadLimit);
        SetSideDelay_(0);
        SetSideDelay_(1);
        break;
    case kModulationRate:
        internal_[kModulationRate] = v;
        increment_.store(OrvaneFxChorusFlanger::sm_speedTable[static_cast<std::size_t>(v)],
                         std::memory_order_relaxed);
        break;
    case kModulationDepth:
        internal_[kModulationDepth] = v;
        Store_(kDepthTarget, OrvaneEffectCommonTable::CurveB[static_cast<std::size_t>(v)] * kDepthScale);
        break;
    case kLeftFeedback:
    case kRightFeedback:
        internal_[static_cast<std::size_t>(index)] = v;
        SetSideFeedback_(index == kLeftFeedback ? 0 : 1);
        SetWet_();
        break;
    case kLeftTimeScale:
        internal_[kLeftTimeScale] = value;
        // 300 gives 1, 200 gives two thirds and 303 gives 1.01.
        leftTimeScale_.store(static_cast<float>(value / kTimeScaleDivisor), std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

int OrvaneFxStereoModDelay::SetParameter(int index, int value) {
    const int v = value & 127;
    if (index == kTime) {
        internal_[kLeftTime] = v;
        internal_[kRightTime] = v;
        SetSideDelay_(0);
        SetSideFeedback_(0);
        // This gain still averages the new left delay with the old right one; the call after the
        // right side replaces it.
        SetInputGain_();
        SetSideDelay_(1);
        SetSideFeedback_(1);
        SetInputGain_();
        return v;
    }
    if (index == kDepth) {
        internal_[kLeftFeedback] = v;
        internal_[kRightFeedback] = v;
        SetSideFeedback_(0);
        SetSideFeedback_(1);
        SetWet_();
        return v;
    }
    return value;
}

// Clears both lines and lays them end to end in one block, so kReservedBytes must cover two lines.
// The controls jump to their targets and the triangle restarts; the write index may stay, since an
// all-zero line sounds the same from any position.
void OrvaneFxStereoModDelay::Reset() {
    std::uint8_t* block = allocator_.TakeBlock();
    std::memset(block, 0, kReservedBytes);
    lines_[0] = reinterpret_cast<float*>(block);
    lines_[1] = lines_[0] + kLineLength;
    phase_ = 0;
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        current_[t] = targets_[t].load(std::memory_order_relaxed);
    }
}

void OrvaneFxStereoModDelay::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxStereoModDelay::Process(float** channels, unsigned frames) {
    if (lines_[0] == nullptr) {
        return; // not reset yet: no lines, the block passes unchanged
    }
    std::array<float, kTargetCount> targets;
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        targets[t] = targets_[t].load(std::memory_order_relaxed);
    }
    const float r = timeConstantFlag_ ? kImmediate : kSmoothing;
    const float q = timeConstantFlag_ ? kImmediate : kDelaySmoothing;
    const auto increment = static_cast<std::uint32_t>(increment_.load(std::memory_order_relaxed));
    const float leftScale = leftTimeScale_.load(std::memory_order_relaxed);
    const bool crossed = crossFeed_.load(std::memory_order_relaxed);
    // When crossed, each channel's tap reads the other channel's line, so an echo changes sides on
    // each pass.
    const float* leftSource = crossed ? lines_[1] : lines_[0];
    const float* rightSource = crossed ? lines_[0] : lines_[1];
    float* outL = channels[0];
    float* outR = channels[1];
    DueMessageReader messages(midiMessages_);
    if (!messages.HasPending() && ControlsAtRest_(targets, r, q)) {
        RunAtRest_(channels, frames, increment, leftScale, leftSource, rightSource);
        return;
    }
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        for (std::size_t t = kInputGain; t <= kRightFeedbackGain; ++t) {
            current_[t] = Glide(current_[t], targets[t], r);
        }
        // Delays go through ArriveAt as well, so that they can land exactly on the target, which
        // ControlsAtRest_ demands.
        for (std::size_t t : {kLeftDelay, kRightDelay}) {
            current_[t] = ArriveAt(current_[t], Smooth(current_[t], targets[t], q), targets[t]);
        }

        // The phase wraps modulo 2^32; read as signed and made absolute it forms a triangle:
        // 0x40000000 and 0xC0000000 both give 2^30, half the peak. The conversion to float comes
        // first because the absolute value of the lowest int32 does not fit an int32.
        phase_ += increment;
        const float phase = std::fabs(static_cast<float>(static_cast<std::int32_t>(phase_)));
        const float m = kModulationSpan * current_[kDepthTarget] * phase * kInversePhaseHalfRange;
        // The swing lengthens the left delay and shortens the right, which is held at zero or
        // above; a negative delay would read ahead of the write position.
        const float leftRead = (current_[kLeftDelay] + m) * leftScale;
        const float rightRead = std::max(current_[kRightDelay] - m, 0.0f);
        const float tapL = ReadInterpolated(leftSource, write_, leftRead, kLineMask) * kTapSign;
        const float tapR = ReadInterpolated(rightSource, write_, rightRead, kLineMask) * kTapSign;

        const float xL = outL[i];
        const float xR = outR[i];
        const float gain = current_[kInputGain];
        // Both taps are read before either line is written, so with crossed lines neither side
        // sees the other's new sample. The clamp bounds the feedback loop, and the flush stops its
        // tail from lingering as tiny values.
        lines_[0][write_] = FlushTiny(Clamp(tapL * current_[kLeftFeedbackGain] + xL * gain, kClampLimit));
        lines_[1][write_] = FlushTiny(Clamp(tapR * current_[kRightFeedbackGain] + xR * gain, kClampLimit));
        outL[i] = Clamp(xL - tapL * current_[kWet], kClampLimit);
        outR[i] = Clamp(xR - tapR * current_[kWet], kClampLimit);
        write_ = (write_ + 1) & kLineMask;
    }
}

// Whether a frame's control steps would leave every control as it is (then every later frame's would too):
// each smoothed gain a fixed point of its step, each delay time on its target (where its step arrives).
bool OrvaneFxStereoModDelay::ControlsAtRest_(const std::array<float, kTargetCount>& targets, float r,
                                             float q) const {
    // Compares bits, so a step from -0 to 0 counts as a change. A gain whose step rounds to
    // nothing is at rest even if it stops just short of its target.
    for (std::size_t t = kInputGain; t <= kRightFeedbackGain; ++t) {
        if (std::bit_cast<std::uint32_t>(Glide(current_[t], targets[t], r)) !=
            std::bit_cast<std::uint32_t>(current_[t])) {
            return false;
        }
    }
    for (std::size_t t : {kLeftDelay, kRightDelay}) {
        if (std::bit_cast<std::uint32_t>(current_[t]) != std::bit_cast<std::uint32_t>(targets[t]) ||
            std::bit_cast<std::uint32_t>(ArriveAt(current_[t], Smooth(current_[t], targets[t], q),
                                                  targets[t])) != std::bit_cast<std::uint32_t>(current_[t])) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
namespace {

// ReadInterpolated for four frames at once: write positions w, delays d (each lane the scalar arithmetic).
inline __m128 ReadInterpolatedOfFour(const float* line, __m128i w, __m128 d) {
    // Truncation splits the delay: 10.25 gives n = 10 and frac = 0.25, so the result is three
    // quarters of the sample 10 back and one quarter of the sample 11 back.
    const __m128i n = _mm_cvttps_epi32(d);
    const __m128 frac = _mm_sub_ps(d, _mm_cvtepi32_ps(n));
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kLineMask));
    const __m128i at = _mm_sub_epi32(w, n);
    alignas(16) std::uint32_t ia[4], ib[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ia), _mm_and_si128(at, mask));
    _mm_store_si128(reinterpret_cast<__m128i*>(ib),
                    _mm_and_si128(_mm_sub_epi32(at, _mm_set1_epi32(1)), mask));
    const __m128 a = _mm_setr_ps(line[ia[0]], line[ia[1]], line[ia[2]], line[ia[3]]);
    const __m128 b = _mm_setr_ps(line[ib[0]], line[ib[1]], line[ib[2]], line[ib[3]]);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac));
}

// Clamp per lane (a value that is not a number passes, as in Clamp).
inline __m128 ClampOfFour(__m128 v, float limit) {
    // Operand order is what lets NaN through: both instructions return their second operand when
    // either is NaN, so v must stay second.
    return _mm_max_ps(_mm_set1_ps(-limit), _mm_min_ps(_mm_set1_ps(limit), v));
}

// FlushTiny per lane.
inline __m128 FlushTinyOfFour(__m128 v) {
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kStateFlushThreshold)), v);
}

// ReadInterpolatedOfFour for a delay every frame shares (n whole samples and the fraction `frac` of
// `delay`) from write position `write` on: the four frames read neighbours, taken whole where they do not
// wrap.
inline __m128 ReadSteadyOfFour(const float* line, std::uint32_t write, __m128 delay, std::uint32_t n,
                               __m128 frac) {
    // Unsigned wraparound and the mask keep this in range even when n exceeds write. Four frames
    // need five neighbouring samples, so a start in the line's last four positions takes the
    // wrapping path.
    const std::uint32_t from = (write - n - 1u) & kLineMask; // frame 0's later sample
    if (from + 5u > OrvaneFxStereoModDelay::kLineLength) [[unlikely]] {
        const __m128i w = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(write)), _mm_setr_epi32(0, 1, 2, 3));
        return ReadInterpolatedOfFour(line, _mm_and_si128(w, _mm_set1_epi32(static_cast<int>(kLineMask))),
                                      delay);
    }
    const __m128 b = _mm_loadu_ps(line + from);
    const __m128 a = _mm_loadu_ps(line + from + 1);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), frac));
}

// Writes four frames from write position `write` (masked), whole where they do not wrap.
inline void StoreOfFour(float* line, std::uint32_t write, __m128 v) {
    if (write + 4u <= OrvaneFxStereoModDelay::kLineLength) {
        _mm_storeu_ps(line + write, v);
        return;
    }
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    for (std::uint32_t k = 0; k < 4; ++k) {
        line[(write + k) & kLineMask] = f[k];
    }
}

} // namespace

// Handles as many whole groups of four as fit and returns the number of frames done, with phase
// and write advanced to match. The caller must have checked the distance bounds, because nothing
// here limits a read or separates it from the group's writes.
unsigned OrvaneFxStereoModDelay::RunAtRestOfFour_(float** channels, unsigned frames, std::uint32_t increment,
                                                  float leftScale, const float* leftSource,
                                                  const float* rightSource, std::uint32_t& phase,
                                                  std::uint32_t& write) {
    float* outL = channels[0];
    float* outR = channels[1];
    float* lineL = lines_[0];
    float* lineR = lines_[1];
    const __m128 swing = _mm_set1_ps(kModulationSpan * current_[kDepthTarget]);
    const __m128 leftDelay = _mm_set1_ps(current_[kLeftDelay]);
    const __m128 rightDelay = _mm_set1_ps(current_[kRightDelay]);
    const __m128 scale = _mm_set1_ps(leftScale);
    const __m128 gain = _mm_set1_ps(current_[kInputGain]);
    const __m128 wet = _mm_set1_ps(current_[kWet]);
    const __m128 leftFeedback = _mm_set1_ps(current_[kLeftFeedbackGain]);
    const __m128 rightFeedback = _mm_set1_ps(current_[kRightFeedbackGain]);
    const __m128 toUnit = _mm_set1_ps(kInversePhaseHalfRange);
    const __m128 tapSign = _mm_set1_ps(kTapSign);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // Lane 0 starts at one increment, since the frame-by-frame loop advances the phase before
    // using it. The products may overflow; they wrap as the phase does.
    const __m128i steps = _mm_setr_epi32(static_cast<int>(increment), static_cast<int>(2u * increment),
                                         static_cast<int>(3u * increment), static_cast<int>(4u * increment));
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i lineMask = _mm_set1_epi32(static_cast<int>(kLineMask));
    // The frames' ends: taps into the lines and the outputs, from the taps of frames i..i+3.
    auto finish = [&](unsigned i, std::uint32_t at, __m128 tapL, __m128 tapR) __attribute__((always_inline)) {
        const __m128 xL = _mm_loadu_ps(outL + i);
        const __m128 xR = _mm_loadu_ps(outR + i);
        StoreOfFour(lineL, at,
                    FlushTinyOfFour(ClampOfFour(
                        _mm_add_ps(_mm_mul_ps(tapL, leftFeedback), _mm_mul_ps(xL, gain)), kClampLimit)));
        StoreOfFour(lineR, at,
                    FlushTinyOfFour(ClampOfFour(
                        _mm_add_ps(_mm_mul_ps(tapR, rightFeedback), _mm_mul_ps(xR, gain)), kClampLimit)));
        _mm_storeu_ps(outL + i, ClampOfFour(_mm_sub_ps(xL, _mm_mul_ps(tapL, wet)), kClampLimit));
        _mm_storeu_ps(outR + i, ClampOfFour(_mm_sub_ps(xR, _mm_mul_ps(tapR, wet)), kClampLimit));
    };
    unsigned i = 0;
    if (_mm_cvtss_f32(swing) == 0.0f) {
        // No modulation: each frame's offset is a zero, so every frame reads at the delays themselves
        // (a positive delay plus or minus a zero is the delay).
        const __m128 leftRead = _mm_mul_ps(leftDelay, scale);
        const __m128 rightRead = rightDelay;
        const auto nL = static_cast<std::uint32_t>(_mm_cvttss_si32(leftRead));
        const auto nR = static_cast<std::uint32_t>(_mm_cvttss_si32(rightRead));
        const __m128 fracL = _mm_sub_ps(leftRead, _mm_cvtepi32_ps(_mm_set1_epi32(static_cast<int>(nL))));
        const __m128 fracR = _mm_sub_ps(rightRead, _mm_cvtepi32_ps(_mm_set1_epi32(static_cast<int>(nR))));
        for (; i + 4 <= frames; i += 4) {
            finish(i, write, _mm_mul_ps(ReadSteadyOfFour(leftSource, write, leftRead, nL, fracL), tapSign),
                   _mm_mul_ps(ReadSteadyOfFour(rightSource, write, rightRead, nR, fracR), tapSign));
            write = (write + 4u) & kLineMask;
        }
        // The triangle is not heard here but must still advance, or a later rise in depth would
        // start from a stale phase.
        phase += static_cast<std::uint32_t>(i) * increment;
        return i;
    }
    for (; i + 4 <= frames; i += 4) {
        const __m128i phases = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(phase)), steps);
        phase += 4u * increment;
        const __m128 p = _mm_and_ps(_mm_cvtepi32_ps(phases), absMask);
        const __m128 m = _mm_mul_ps(_mm_mul_ps(swing, p), toUnit);
        const __m128 leftRead = _mm_mul_ps(_mm_add_ps(leftDelay, m), scale);
        const __m128 rightRead = _mm_sub_ps(rightDelay, m); // above zero: the max of each frame keeps it
        const __m128i w =
            _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(write)), lanes), lineMask);
        finish(i, write, _mm_mul_ps(ReadInterpolatedOfFour(leftSource, w, leftRead), tapSign),
               _mm_mul_ps(ReadInterpolatedOfFour(rightSource, w, rightRead), tapSign));
        write = (write + 4u) & kLineMask;
    }
    return i;
}
#endif

// The block with its controls at rest and no timed message: the frames of Process without the steps that
// would change nothing.
void OrvaneFxStereoModDelay::RunAtRest_(float** channels, unsigned frames, std::uint32_t increment,
                                        float leftScale, const float* leftSource, const float* rightSource) {
    float* outL = channels[0];
    float* outR = channels[1];
    float* lineL = lines_[0];
    float* lineR = lines_[1];
    const float depth = current_[kDepthTarget], leftDelay = current_[kLeftDelay],
                rightDelay = current_[kRightDelay];
    const float gain = current_[kInputGain], wet = current_[kWet];
    const float leftFeedback = current_[kLeftFeedbackGain], rightFeedback = current_[kRightFeedbackGain];
    std::uint32_t phase = phase_;
    std::uint32_t write = write_;
    unsigned i = 0;
#if defined(__SSE2__)
    // Four frames side by side, each lane with the arithmetic of its frame, while every read lies at least
    // eight frames and less than a line's length less sixteen behind its frame: then no frame reads a
    // sample that another of its four writes, and the order of reads and writes changes nothing.
    const float swing = kModulationSpan * depth; // the modulation's first product, as every frame forms it
    // Slightly above the largest swing, as a margin for rounding: 333.5 becomes about 334.8.
    const float swingBound = swing * 1.001f + 1.0f;
    // At a delay of 8, frame 3 reads positions write - 5 and write - 6, before the group's writes.
    constexpr float kNearest = 8.0f;
    // At this delay frame 0 reads positions write + 16 and write + 15 after wrapping, beyond the
    // group's last write at write + 3.
    constexpr float kFarthest = static_cast<float>(kLineLength) - 16.0f;
    // The swing is at least zero, so the left tap is nearest without it and farthest with it, and
    // the right tap the other way round. A NaN fails its comparison and leaves the block to the
    // loop below.
    if (depth >= 0.0f && leftScale >= 0.0f && leftDelay * leftScale >= kNearest &&
        (leftDelay + swingBound) * leftScale <= kFarthest && rightDelay - swingBound >= kNearest &&
        rightDelay <= kFarthest) {
        i = RunAtRestOfFour_(channels, frames, increment, leftScale, leftSource, rightSource, phase, write);
    }
#endif
    // Finishes what the groups of four left over, or takes the entire block if they did not run.
    // The arithmetic follows Process term by term, so the result matches.
    for (; i < frames; ++i) {
        phase += increment;
        const float p = std::fabs(static_cast<float>(static_cast<std::int32_t>(phase)));
        const float m = kModulationSpan * depth * p * kInversePhaseHalfRange;
        const float leftRead = (leftDelay + m) * leftScale;
        const float rightRead = std::max(rightDelay - m, 0.0f);
        const float tapL = ReadInterpolated(leftSource, write, leftRead, kLineMask) * kTapSign;
        const float tapR = ReadInterpolated(rightSource, write, rightRead, kLineMask) * kTapSign;
        const float xL = outL[i];
        const float xR = outR[i];
        lineL[write] = FlushTiny(Clamp(tapL * leftFeedback + xL * gain, kClampLimit));
        lineR[write] = FlushTiny(Clamp(tapR * rightFeedback + xR * gain, kClampLimit));
        outL[i] = Clamp(xL - tapL * wet, kClampLimit);
        outR[i] = Clamp(xR - tapR * wet, kClampLimit);
        write = (write + 1) & kLineMask;
    }
    phase_ = phase;
    write_ = write;
}

} // namespace vesk::bramel::effect
