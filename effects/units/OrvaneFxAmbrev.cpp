#include "effects/units/OrvaneFxAmbrev.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/AllpassPeakingSection.h"
#include "effects/units/AmbienceFxConstants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>

#include <emmintrin.h>
#include <xmmintrin.h>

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
// Each half's tap delay is its second delay read the tap length (s0 left, s1 right) further back: the
// tank lengths follow "Size", which the type fixes for the unit's life, and every such read (output taps
// s10, s11, s14 and s15) stays within a tank line at the largest size.
constexpr double kLargestSize = 100.0;
static_assert(std::max({kTankFactors[10] + kTankFactors[1], kTankFactors[11] + kTankFactors[0],
                        kTankFactors[14] + kTankFactors[0], kTankFactors[15] + kTankFactors[1]}) *
                  kLargestSize <
              kTankLineLength);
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

// True when the smoothing step from `current` gave `next` bit for bit unchanged; a value that is not
// finite never rests.
inline bool Rests(float current, float next) {
    return std::isfinite(next) && std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(current);
}

// `steps` glide steps, stopping early at a value a step leaves unchanged.
float SmoothSteps(float current, float target, float rate, unsigned steps) {
    for (unsigned n = 0; n < steps; ++n) {
        const float next = Glide(current, target, rate);
        if (Rests(current, next)) {
            break;
        }
        current = next;
    }
    return current;
}

// Calls run(i, count, a, b) over frames 0..n-1 cut where a line position (start + i) & mask of either
// sequence wraps, so that each call covers plain runs line[a .. a + count) and line[b .. b + count).
template <class Run>
inline void PlainRuns(unsigned n, std::uint32_t startA, std::uint32_t startB, std::uint32_t mask, Run run) {
    for (unsigned i = 0; i < n;) {
        const std::uint32_t a = (startA + i) & mask;
        const std::uint32_t b = (startB + i) & mask;
        const unsigned count = std::min({n - i, mask + 1 - a, mask + 1 - b});
        run(i, count, a, b);
        i += count;
    }
}

inline __m128 FlushTiny4(__m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kStateFlushThreshold)), v);
}

// FlushTiny of lanes 0 and 1 (the tank halves; the other two lanes are left as they are). Values of
// the size sound has need no flush, so the test stays off the recursion that runs through the value:
// the flush is a branch taken only when a value is that small.
inline __m128 FlushTinyHalves(__m128 v) {
    const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(kStateFlushThreshold));
    if ((_mm_movemask_ps(tiny) & 3) != 0) [[unlikely]] {
        v = _mm_andnot_ps(tiny, v);
    }
    return v;
}

// Allpass over n frames from write position w: for each frame Allpass(line, w + i, delay, mask, k[i],
// in[i]) into out[i]. The delay must be at least n and at most the line length minus n, so that no
// frame reads a sample another frame of the run writes.
void AllpassSpan(float* line, std::uint32_t mask, std::uint32_t w, std::uint32_t delay, const float* k,
                 const float* in, float* out, unsigned n) {
    PlainRuns(n, w - delay, w, mask, [&](unsigned i, unsigned count, std::uint32_t from, std::uint32_t to) {
        const float* delayed = line + from;
        float* written = line + to;
        const float* input = in + i;
        float* output = out + i;
        const float* gain = k + i;
        unsigned j = 0;
        for (; j + 4 <= count; j += 4) {
            const __m128 g = _mm_loadu_ps(gain + j);
            const __m128 v = _mm_loadu_ps(delayed + j);
            const __m128 u = _mm_add_ps(_mm_loadu_ps(input + j), _mm_mul_ps(g, v));
            _mm_storeu_ps(written + j, u);
            _mm_storeu_ps(output + j, _mm_sub_ps(v, _mm_mul_ps(g, u)));
        }
        for (; j < count; ++j) {
            const float v = delayed[j];
            const float u = input[j] + gain[j] * v;
            written[j] = u;
            output[j] = v - gain[j] * u;
        }
    });
}

// out[i] = FlushTiny(gain[i] * line[start + i]) for a tank line.
void ScaledFlushedSpan(const float* line, std::uint32_t start, const float* gain, float* out, unsigned n) {
    PlainRuns(n, start, start, kTankMask, [&](unsigned i, unsigned count, std::uint32_t from, std::uint32_t) {
        const float* source = line + from;
        const float* g = gain + i;
        float* output = out + i;
        unsigned j = 0;
        for (; j + 4 <= count; j += 4) {
            _mm_storeu_ps(output + j, FlushTiny4(_mm_mul_ps(_mm_loadu_ps(g + j), _mm_loadu_ps(source + j))));
        }
        for (; j < count; ++j) {
            output[j] = FlushTiny(g[j] * source[j]);
        }
    });
}

// One output tap: a tank line read `back` samples behind the write position.
struct OutputTap {
    const float* line;
    std::uint32_t back;
};

// sum[i] = the taps at write position w + i, combined one after the other from the first (the first
// four added, the last three subtracted), all seven in one pass over frames cut where any tap's line
// position wraps.
void SumSpan(float* sum, unsigned n, std::uint32_t w, const std::array<OutputTap, 7>& taps) {
    for (unsigned i = 0; i < n;) {
        std::array<const float*, 7> source;
        unsigned count = n - i;
        for (std::size_t t = 0; t < taps.size(); ++t) {
            const std::uint32_t at = (w + i - taps[t].back) & kTankMask;
            source[t] = taps[t].line + at;
            count = std::min(count, kTankMask + 1 - at);
        }
        float* s = sum + i;
        const auto [a, b, c, d, e, f, g] = source;
        unsigned j = 0;
        for (; j + 4 <= count; j += 4) {
            auto at = [j](const float* p) { return _mm_loadu_ps(p + j); };
            _mm_storeu_ps(
                s + j,
                _mm_sub_ps(
                    _mm_sub_ps(
                        _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(at(a), at(b)), at(c)), at(d)), at(e)),
                        at(f)),
                    at(g)));
        }
        for (; j < count; ++j) {
            s[j] = a[j] + b[j] + c[j] + d[j] - e[j] - f[j] - g[j];
        }
        i += count;
    }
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
    // The last two lines of the block stay unused: each half's tap delay (its second delay again, the
    // tap length later) is read from the second delay itself.
    for (std::size_t c = 0; c < kControlCount; ++c) {
        current_[c] = targets_[c].load(std::memory_order_relaxed);
    }
    resting_ = false;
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
    DueMessageReader messages(midiMessages_);
    // Chunks while no timed reset waits and the gate stays open through one, else frame by frame.
    unsigned i = 0;
    while (i < frames) {
        const unsigned count = std::min(kChunkFrames, frames - i);
        if (messages.HasPending() || silenceCounter_ < static_cast<int>(count)) {
            ProcessFrames_(outL, outR, i, frames, targets.data(), r, increment, messages);
            break;
        }
        const ChunkValues v = ChunkControls_(targets.data(), r, count);
        if (!ProcessChunk_(outL + i, outR + i, count, v, increment)) {
            // Frame by frame through the values the chunk would have used.
            for (unsigned j = 0; j < count; ++j) {
                std::array<float, kControlCount> k;
                for (std::size_t c = 0; c < kControlCount; ++c) {
                    k[c] = v[c][j];
                }
                ProcessFrame_(outL + i, outR + i, j, k.data(), increment);
            }
        }
        i += count;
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

void OrvaneFxAmbrev::ProcessFrames_(float* outL, float* outR, unsigned from, unsigned frames,
                                    const float* targets, float rate, std::uint32_t increment,
                                    DueMessageReader& messages) {
    // Targets and rate hold for the whole block, so a control that one step leaves as it is stays there
    // for the block: only the others step (all of them while a timed reset may set them anew).
    resting_ = false;
    std::array<std::uint8_t, kControlCount> moving;
    std::size_t movingCount = 0;
    const bool resetPending = messages.HasPending();
    for (std::size_t c = 0; c < kControlCount; ++c) {
        const float next = Glide(current_[c], targets[c], rate);
        if (resetPending || !Rests(current_[c], next))
            moving[movingCount++] = static_cast<std::uint8_t>(c);
    }
    for (unsigned i = from; i < frames;) {
        if (!messages.HasPending() && silenceCounter_ < 1) {
            // Gate closed: up to the next input above the level, frames are zeros and only the controls move.
            unsigned end = i;
            while (end < frames && !(std::fabs(outL[end]) + std::fabs(outR[end]) > kSilenceLevel)) {
                ++end;
            }
            if (end > i) {
                std::fill(outL + i, outL + end, 0.0f);
                std::fill(outR + i, outR + end, 0.0f);
                for (std::size_t m = 0; m < movingCount; ++m) {
                    const std::size_t c = moving[m];
                    current_[c] = SmoothSteps(current_[c], targets[c], rate, end - i);
                }
                i = end;
                continue;
            }
        }
        if (messages.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        for (std::size_t m = 0; m < movingCount; ++m) {
            const std::size_t c = moving[m];
            current_[c] = Glide(current_[c], targets[c], rate);
        }
        ProcessFrame_(outL, outR, i, current_.data(), increment);
        ++i;
    }
}

void OrvaneFxAmbrev::ProcessFrame_(float* outL, float* outR, unsigned i, const float* k,
                                   std::uint32_t increment) {
    Half& left = halves_[0];
    Half& right = halves_[1];
    const float inL = outL[i];
    const float inR = outR[i];

    // Silence gate.
    if (std::fabs(inL) + std::fabs(inR) > kSilenceLevel) {
        silenceCounter_ = kSilenceHold;
    } else if (silenceCounter_ < 1) {
        outL[i] = 0.0f;
        outR[i] = 0.0f;
        return;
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
    const std::array<std::uint32_t, 2> tapLength = {Length(k[kTankLength0 + 0]), Length(k[kTankLength0 + 1])};
    for (std::size_t h = 0; h < 2; ++h) {
        Half& half = halves_[h];
        // Modulated allpass into the first delay.
        const float delayed = ReadInterpolated(half.modAllpass, w, modLength[h], kTankMask);
        const float u = inputs[h] + k[kTankDiffusion] * delayed;
        half.modAllpass[w & kTankMask] = u;
        half.first[w & kTankMask] = delayed - k[kTankDiffusion] * u;
        // Damping low-pass and decay shelf into the second delay.
        const float tap = Back(half.first, w, halfLength[h]);
        const float previous = half.damping;
        half.damping =
            FlushTiny(half.damping * k[kDampingCoefficient] + tap * (1.0f - k[kDampingCoefficient]));
        half.shelf =
            FlushTiny(k[kShelfB0] * half.damping + k[kShelfB1] * previous - k[kShelfA1] * half.shelf);
        half.second[w & kTankMask] = half.shelf;
    }
    left.crossFeed = FlushTiny(k[kDecay] * Back(left.second, w, halfLength[0]));
    right.crossFeed = FlushTiny(k[kDecay] * Back(right.second, w, halfLength[1]));

    auto s = [k](int n) { return Length(k[kTankLength0 + n]); };
    // A half's tap delay: its second delay read the tap length further back (see kTankFactors).
    auto tapped = [&](std::size_t h, int n) { return Back(halves_[h].second, w, s(n) + tapLength[h]); };
    const float leftSum = Back(right.first, w, s(8)) + Back(right.first, w, s(6)) + tapped(1, 10) +
                          Back(left.first, w, s(12)) - Back(right.second, w, s(16)) -
                          Back(left.second, w, s(18)) - tapped(0, 14);
    const float rightSum = Back(left.first, w, s(9)) + Back(left.first, w, s(7)) + tapped(0, 11) +
                           Back(right.first, w, s(13)) - Back(left.second, w, s(17)) -
                           Back(right.second, w, s(19)) - tapped(1, 15);
    const float wet = kOutputScale * k[kWet];
    outL[i] = inL * k[kDry] + wet * leftSum;
    outR[i] = inR * k[kDry] + wet * rightSum;

    if (std::fabs(leftSum) + std::fabs(rightSum) > kSilenceLevel) {
        silenceCounter_ = kSilenceHold;
    }
    --silenceCounter_;
    write_ = w + 1;
}

OrvaneFxAmbrev::ChunkValues OrvaneFxAmbrev::ChunkControls_(const float* targets, float rate, unsigned count) {
    ChunkValues v;
    const auto rateBits = std::bit_cast<std::uint32_t>(rate);
    // Every control rested at the last chunk and nothing has moved one since: with the same targets and
    // rate (bit for bit) each step leaves it where it is again.
    if (resting_ && rateBits == restingRate_ &&
        std::memcmp(targets, restingTargets_.data(), sizeof(float) * kControlCount) == 0) {
        for (std::size_t c = 0; c < kControlCount; ++c) {
            v[c] = runs_[c].held.data();
        }
        return v;
    }
    lengthsCheckedFor_ = 0;
    std::size_t heldCount = 0;
    std::array<std::uint8_t, kControlCount> missing;
    std::size_t missingCount = 0;
    for (std::size_t c = 0; c < kControlCount; ++c) {
        ControlRun& run = runs_[c];
        const float start = current_[c];
        const float next = Glide(start, targets[c], rate);
        const auto startBits = std::bit_cast<std::uint32_t>(start);
        if (Rests(start, next)) {
            if (std::bit_cast<std::uint32_t>(run.held[0]) != startBits) {
                run.held.fill(start);
            }
            v[c] = run.held.data();
            ++heldCount;
            continue;
        }
        v[c] = run.glide.data();
        if (run.glideFrames >= count && run.glideStart == startBits &&
            run.glideTarget == std::bit_cast<std::uint32_t>(targets[c]) && run.glideRate == rateBits) {
            current_[c] = run.glide[count - 1];
            continue;
        }
        run.glideStart = startBits;
        run.glideTarget = std::bit_cast<std::uint32_t>(targets[c]);
        run.glideRate = rateBits;
        run.glideFrames = count;
        missing[missingCount++] = static_cast<std::uint8_t>(c);
    }
    // The glides not kept, all controls side by side frame after frame.
    for (unsigned i = 0; i < count; ++i) {
        for (std::size_t m = 0; m < missingCount; ++m) {
            const std::size_t c = missing[m];
            current_[c] = Glide(current_[c], targets[c], rate);
            runs_[c].glide[i] = current_[c];
        }
    }
    resting_ = heldCount == kControlCount;
    if (resting_) {
        std::memcpy(restingTargets_.data(), targets, sizeof(float) * kControlCount);
        restingRate_ = rateBits;
    }
    return v;
}

bool OrvaneFxAmbrev::ProcessChunk_(float* outL, float* outR, unsigned count, const ChunkValues& v,
                                   std::uint32_t increment) {
    // Whole-sample lengths must hold through the chunk (a glide is monotonic: its first and last values
    // bound the rest). A chunk takes the cross-feed of all its frames from second-delay samples written
    // before it, and no read of a tank line may reach a sample the chunk writes later.
    const auto steadyLength = [&](int c, std::uint32_t& length) {
        const float first = v[static_cast<std::size_t>(c)][0];
        const float last = v[static_cast<std::size_t>(c)][count - 1];
        if (!std::isfinite(first) || !std::isfinite(last) || first < 0.0f || last < 0.0f ||
            first >= 4294967296.0f || last >= 4294967296.0f || Length(first) != Length(last)) {
            return false;
        }
        length = Length(first);
        return true;
    };
    // Lengths that passed for a chunk of every control held pass again, unchanged, for as many frames or
    // fewer while the controls keep resting on the same values.
    std::uint32_t preDelay = 0;
    std::array<std::uint32_t, 20> s{};
    if (lengthsCheckedFor_ >= count) {
        preDelay = checkedPreDelay_;
        s = checkedLengths_;
    } else {
        if (!steadyLength(kPreDelaySamples, preDelay)) {
            return false;
        }
        for (int n = 0; n < 20; ++n) {
            if (n == 2 || n == 3) {
                continue; // not used by the signal path
            }
            if (!steadyLength(kTankLength0 + n, s[static_cast<std::size_t>(n)]) ||
                s[static_cast<std::size_t>(n)] > kTankLineLength - count) {
                return false;
            }
        }
        if (s[4] < count || s[5] < count) {
            return false;
        }
        // The tap delays' reads reach back their tap length more.
        for (std::size_t h = 0; h < 2; ++h) {
            if (s[10 + h] + s[1 - h] > kTankLineLength - count ||
                s[14 + h] + s[h] > kTankLineLength - count) {
                return false;
            }
        }
        if (resting_) {
            lengthsCheckedFor_ = count;
            checkedPreDelay_ = preDelay;
            checkedLengths_ = s;
        }
    }
    const std::array<std::uint32_t, 2> halfLength = {s[4], s[5]};
    const std::array<std::uint32_t, 2> tapLength = {s[0], s[1]};

    alignas(16) float pre[kChunkFrames];
    // Diffuser outputs, each after the previous sample's output of its diffuser.
    alignas(16) float chain[4][kChunkFrames + 1];
    alignas(16) float crossFeed[2][kChunkFrames + 1];
    alignas(16) float sums[2][kChunkFrames];
    const std::uint32_t w = write_;

    Half& left = halves_[0];
    Half& right = halves_[1];
    // Input (trim, two equalizers, roll-off, pre-delay) and, in the same loop, the damping low-pass and
    // decay shelf into the second delays: recursions that share nothing run side by side, the two halves'
    // low-pass and shelf as two lanes of one register. What feeds a recursion from outside it (the input
    // and the first equalizer's forward terms, the damping low-pass's tap share) is made four frames at a
    // time before the loop, and the shelf outputs reach the second delays after it: per frame the same
    // operations in the same order. The tank halves read their first delays from before the chunk (each
    // half length is at least the chunk), and nothing before the output taps reads a second delay inside
    // the chunk.
    {
        float y1a = eq1Y_[0], y2a = eq1Y_[1];
        float x1b = eq2X_[0], x2b = eq2X_[1], y1b = eq2Y_[0], y2b = eq2Y_[1];
        float ro = rolloff_;
        float* line = preDelay_;
        // Controls that hold through the chunk are read once (the same values as from their rows). at_(n, i)
        // is control kInputControls[n] at frame i, at4_(n, i) frames i..i+3.
        static constexpr std::array<Control, 16> kInputControls = {kTrim,
                                                                   kRolloffCoefficient,
                                                                   kEq1B0,
                                                                   kEq1B1,
                                                                   kEq1B2,
                                                                   kEq1A1,
                                                                   kEq1A2,
                                                                   kEq2B0,
                                                                   kEq2B1,
                                                                   kEq2B2,
                                                                   kEq2A1,
                                                                   kEq2A2,
                                                                   kDampingCoefficient,
                                                                   kShelfB0,
                                                                   kShelfB1,
                                                                   kShelfA1};
        // Places in kInputControls: each equalizer's five coefficients follow its place.
        enum : std::size_t {
            cTrim,
            cRolloff,
            cEq1,
            cEq2 = cEq1 + 5,
            cDamping = cEq2 + 5,
            cShelfB0,
            cShelfB1,
            cShelfA1
        };
        static_assert(kInputControls[cEq1 + 4] == kEq1A2 && kInputControls[cEq2 + 4] == kEq2A2 &&
                      kInputControls[cDamping] == kDampingCoefficient &&
                      kInputControls[cShelfA1] == kShelfA1);
        // The input after the trim from frame -2 on, the first equalizer's forward terms, and per frame
        // the two halves' tap shares and shelf outputs (left, right).
        alignas(16) float input[kChunkFrames + 2];
        alignas(16) float forward[kChunkFrames];
        alignas(16) float share[2 * kChunkFrames];
        alignas(16) float shelves[2 * kChunkFrames];
        input[0] = eq1X_[1];
        input[1] = eq1X_[0];
        const float* firstL = left.first;
        const float* firstR = right.first;
        // With every input control held and a pre-delay of at least the chunk (every read of the line
        // then takes a sample written before the chunk), the input section in its shortest form: the
        // pre-delay's reads and writes as runs around the loop; the tank's low-pass and shelf with one
        // test of both for values to flush (the exact steps in the rare frame that has one); and, where
        // the second equalizer passes its input, its output the input itself, the condition (each input
        // finite and not a zero) checked for the whole chunk afterwards, and tried only where the last
        // chunk's inputs met it. Per frame the same operations in the same order as the loop below. False,
        // with nothing changed, where that condition fails: `passes` is then cleared, and the loop below
        // computes the second equalizer (the same samples).
        auto steadyInput = [&](auto pass, const auto& fixed, bool& passes, __m128& damp, __m128& shelf)
            __attribute__((always_inline)) {
            const std::uint32_t back = preDelay & kPreDelayMask;
            if (back < count) {
                return false;
            }
            alignas(16) float rolled[kChunkFrames];
            alignas(16) float ones[kChunkFrames];
            const float b0 = fixed[cEq2], b1 = fixed[cEq2 + 1], b2 = fixed[cEq2 + 2], a1 = fixed[cEq2 + 3],
                        a2 = fixed[cEq2 + 4], f1 = fixed[cEq1 + 3], f2 = fixed[cEq1 + 4],
                        rc = fixed[cRolloff];
            const __m128 cd = _mm_set1_ps(fixed[cDamping]), sb0 = _mm_set1_ps(fixed[cShelfB0]),
                         sb1 = _mm_set1_ps(fixed[cShelfB1]), sa1 = _mm_set1_ps(fixed[cShelfA1]);
            const __m128 sign = _mm_set1_ps(-0.0f), threshold = _mm_set1_ps(kStateFlushThreshold);
            float p1 = y1a, p2 = y2a, q1 = x1b, q2 = x2b, r1 = y1b, r2 = y2b, r = ro;
            __m128 d = damp, h = shelf;
            for (unsigned i = 0; i < count; ++i) {
                const float e1 = forward[i] - f1 * p1 - f2 * p2;
                p2 = p1;
                p1 = e1;
                ones[i] = e1;
                float e2 = e1;
                if constexpr (!decltype(pass)::value) {
                    e2 = b0 * e1 + b1 * q1 + b2 * q2 - a1 * r1 - a2 * r2;
                }
                q2 = q1;
                q1 = e1;
                r2 = r1;
                r1 = e2;
                r += (e2 - r) * rc;
                rolled[i] = r;

                const __m128 previous = d;
                const __m128 tap = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(share + 2 * i)));
                const __m128 nd = _mm_add_ps(_mm_mul_ps(d, cd), tap);
                const __m128 nh = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(sb0, nd), _mm_mul_ps(sb1, previous)),
                                             _mm_mul_ps(sa1, h));
                const __m128 both = _mm_movelh_ps(nd, nh);
                if (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, both), threshold)) != 0) [[unlikely]] {
                    d = FlushTinyHalves(nd);
                    h = FlushTinyHalves(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(sb0, d), _mm_mul_ps(sb1, previous)),
                                                   _mm_mul_ps(sa1, h)));
                } else {
                    d = nd;
                    h = nh;
                }
                _mm_store_sd(reinterpret_cast<double*>(shelves + 2 * i), _mm_castps_pd(h));
            }
            // Every input finite and not a zero (kept as a hint for the next chunk where the loop computed
            // the second equalizer).
            const __m128 zero = _mm_setzero_ps(), largest = _mm_set1_ps(std::numeric_limits<float>::max());
            __m128 fine = _mm_castsi128_ps(_mm_set1_epi32(-1));
            unsigned i = 0;
            for (; i + 4 <= count; i += 4) {
                const __m128 size = _mm_andnot_ps(sign, _mm_load_ps(ones + i));
                fine = _mm_and_ps(fine, _mm_and_ps(_mm_cmpgt_ps(size, zero), _mm_cmple_ps(size, largest)));
            }
            bool all = _mm_movemask_ps(fine) == 0xF;
            for (; i < count; ++i) {
                const float size = std::fabs(ones[i]);
                all = all && size > 0.0f && size <= std::numeric_limits<float>::max();
            }
            secondPasses_ = all;
            if constexpr (decltype(pass)::value) {
                if (!all) {
                    passes = false;
                    return false;
                }
            }
            // The reads before the writes: no frame reads a sample the chunk writes.
            PlainRuns(count, w - back, w, kPreDelayMask,
                      [&](unsigned from, unsigned n, std::uint32_t a, std::uint32_t) {
                          std::memcpy(pre + from, line + a, n * sizeof(float));
                      });
            PlainRuns(count, w, w, kPreDelayMask,
                      [&](unsigned from, unsigned n, std::uint32_t a, std::uint32_t) {
                          std::memcpy(line + a, rolled + from, n * sizeof(float));
                      });
            y1a = p1;
            y2a = p2;
            x1b = q1;
            x2b = q2;
            y1b = r1;
            y2b = r2;
            ro = r;
            damp = d;
            shelf = h;
            return true;
        };
        auto frames = [&](auto held) __attribute__((always_inline)) {
            // Held values in a local array no store of the loop can reach, so they stay in registers.
            std::array<float, kInputControls.size()> fixed{};
            for (std::size_t n = 0; n < fixed.size(); ++n) {
                fixed[n] = v[kInputControls[n]][0];
            }
            auto at_ = [&](std::size_t n, unsigned i) __attribute__((always_inline)) {
                if constexpr (decltype(held)::value) {
                    return fixed[n];
                } else {
                    return v[kInputControls[n]][i];
                }
            };
            auto at4_ = [&](std::size_t n, unsigned i) __attribute__((always_inline)) {
                if constexpr (decltype(held)::value) {
                    return _mm_set1_ps(fixed[n]);
                } else {
                    return _mm_loadu_ps(v[kInputControls[n]] + i);
                }
            };
            // (b0 * in + b1 * x1) + b2 * x2 of the first equalizer at frame i.
            auto forward1 = [&](unsigned i) __attribute__((always_inline)) {
                return at_(cEq1, i) * input[i + 2] + at_(cEq1 + 1, i) * input[i + 1] +
                       at_(cEq1 + 2, i) * input[i];
            };
            unsigned i = 0;
            for (; i + 4 <= count; i += 4) {
                const __m128 sum = _mm_add_ps(_mm_loadu_ps(outL + i), _mm_loadu_ps(outR + i));
                _mm_storeu_ps(input + i + 2, _mm_mul_ps(_mm_mul_ps(sum, _mm_set1_ps(0.5f)), at4_(cTrim, i)));
            }
            for (; i < count; ++i) {
                input[i + 2] = (outL[i] + outR[i]) * 0.5f * at_(cTrim, i);
            }
            // A pass of its own: reads of the input just stored at other offsets would wait for the stores.
            for (i = 0; i + 4 <= count; i += 4) {
                _mm_store_ps(
                    forward + i,
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(at4_(cEq1, i), _mm_loadu_ps(input + i + 2)),
                                          _mm_mul_ps(at4_(cEq1 + 1, i), _mm_loadu_ps(input + i + 1))),
                               _mm_mul_ps(at4_(cEq1 + 2, i), _mm_loadu_ps(input + i))));
            }
            for (; i < count; ++i) {
                forward[i] = forward1(i);
            }
            PlainRuns(count, w - halfLength[0], w - halfLength[1], kTankMask,
                      [&](unsigned from, unsigned n, std::uint32_t a, std::uint32_t b) {
                          unsigned j = 0;
                          for (; j + 4 <= n; j += 4) {
                              const __m128 take = _mm_sub_ps(_mm_set1_ps(1.0f), at4_(cDamping, from + j));
                              const __m128 l = _mm_mul_ps(_mm_loadu_ps(firstL + a + j), take);
                              const __m128 r = _mm_mul_ps(_mm_loadu_ps(firstR + b + j), take);
                              _mm_storeu_ps(share + 2 * (from + j), _mm_unpacklo_ps(l, r));
                              _mm_storeu_ps(share + 2 * (from + j) + 4, _mm_unpackhi_ps(l, r));
                          }
                          for (; j < n; ++j) {
                              const float take = 1.0f - at_(cDamping, from + j);
                              share[2 * (from + j)] = firstL[a + j] * take;
                              share[2 * (from + j) + 1] = firstR[b + j] * take;
                          }
                      });
            // The second equalizer as it is built while switched off (b0 1, the other coefficients 0),
            // held through the chunk, from a finite state.
            bool passes = false;
            if constexpr (decltype(held)::value) {
                passes = fixed[cEq2] == 1.0f && fixed[cEq2 + 1] == 0.0f && fixed[cEq2 + 2] == 0.0f &&
                         fixed[cEq2 + 3] == 0.0f && fixed[cEq2 + 4] == 0.0f && std::isfinite(x1b) &&
                         std::isfinite(x2b) && std::isfinite(y1b) && std::isfinite(y2b);
            }
            __m128 damp = _mm_setr_ps(left.damping, right.damping, 0.0f, 0.0f);
            __m128 shelf = _mm_setr_ps(left.shelf, right.shelf, 0.0f, 0.0f);
            bool done = false;
            if constexpr (decltype(held)::value) {
                done = passes && secondPasses_
                           ? steadyInput(std::true_type{}, fixed, passes, damp, shelf) ||
                                 steadyInput(std::false_type{}, fixed, passes, damp, shelf)
                           : steadyInput(std::false_type{}, fixed, passes, damp, shelf);
            }
            for (i = 0; i < count && !done; ++i) {
                const float e1 = forward[i] - at_(cEq1 + 3, i) * y1a - at_(cEq1 + 4, i) * y2a;
                y2a = y1a;
                y1a = e1;
                auto second = [&]() __attribute__((always_inline)) {
                    return at_(cEq2, i) * e1 + at_(cEq2 + 1, i) * x1b + at_(cEq2 + 2, i) * x2b -
                           at_(cEq2 + 3, i) * y1b - at_(cEq2 + 4, i) * y2b;
                };
                float e2;
                if (passes) {
                    // 1 * e1 plus and minus products of 0 with finite values is e1 exactly, unless e1 is a
                    // zero (whose sign the sum may change) or not finite (which leaves this way for the
                    // chunk, the state no longer finite).
                    const float size = std::fabs(e1);
                    if (size > 0.0f && size <= std::numeric_limits<float>::max()) [[likely]] {
                        e2 = e1;
                    } else {
                        e2 = second();
                        passes = size == 0.0f;
                    }
                } else {
                    e2 = second();
                }
                x2b = x1b;
                x1b = e1;
                y2b = y1b;
                y1b = e2;
                ro += (e2 - ro) * at_(cRolloff, i);
                const std::uint32_t at = w + i;
                line[at & kPreDelayMask] = ro;
                pre[i] = line[(at - preDelay) & kPreDelayMask];

                const __m128 previous = damp;
                const __m128 tap = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(share + 2 * i)));
                damp = FlushTinyHalves(_mm_add_ps(_mm_mul_ps(damp, _mm_set1_ps(at_(cDamping, i))), tap));
                shelf = FlushTinyHalves(
                    _mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(at_(cShelfB0, i)), damp),
                                          _mm_mul_ps(_mm_set1_ps(at_(cShelfB1, i)), previous)),
                               _mm_mul_ps(_mm_set1_ps(at_(cShelfA1, i)), shelf)));
                _mm_store_sd(reinterpret_cast<double*>(shelves + 2 * i), _mm_castps_pd(shelf));
            }
            alignas(16) float halves[2][4];
            _mm_store_ps(halves[0], damp);
            _mm_store_ps(halves[1], shelf);
            left.damping = halves[0][0];
            right.damping = halves[0][1];
            left.shelf = halves[1][0];
            right.shelf = halves[1][1];
        };
        const bool held =
            std::ranges::all_of(kInputControls, [&](Control c) { return v[c] == runs_[c].held.data(); });
        if (held) {
            frames(std::true_type{});
        } else {
            frames(std::false_type{});
        }
        // The shelf outputs into the second delays.
        float* secondL = left.second;
        float* secondR = right.second;
        PlainRuns(count, w, w, kTankMask, [&](unsigned from, unsigned n, std::uint32_t a, std::uint32_t) {
            const float* pair = shelves + 2 * from;
            unsigned j = 0;
            for (; j + 4 <= n; j += 4) {
                const __m128 p = _mm_loadu_ps(pair + 2 * j), q = _mm_loadu_ps(pair + 2 * j + 4);
                _mm_storeu_ps(secondL + a + j, _mm_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)));
                _mm_storeu_ps(secondR + a + j, _mm_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)));
            }
            for (; j < n; ++j) {
                secondL[a + j] = pair[2 * j];
                secondR[a + j] = pair[2 * j + 1];
            }
        });
        eq1X_ = {input[count + 1], input[count]};
        eq1Y_ = {y1a, y2a};
        eq2X_ = {x1b, x2b};
        eq2Y_ = {y1b, y2b};
        rolloff_ = ro;
    }

    // Input diffusers, one after the other over the chunk.
    chain[0][0] = diffuserOutputs_[0];
    chain[1][0] = diffuserOutputs_[1];
    chain[2][0] = diffuserOutputs_[2];
    AllpassSpan(diffusers_[0], kDiffuserMask, w, kDiffuserDelays[0], v[kDiffusion1], pre, chain[0] + 1,
                count);
    AllpassSpan(diffusers_[1], kDiffuserMask, w, kDiffuserDelays[1], v[kDiffusion1], chain[0], chain[1] + 1,
                count);
    AllpassSpan(diffusers_[2], kDiffuserMask, w, kDiffuserDelays[2], v[kDiffusion2], chain[1], chain[2] + 1,
                count);
    AllpassSpan(diffusers_[3], kDiffuserMask, w, kDiffuserDelays[3], v[kDiffusion2], chain[2], chain[3] + 1,
                count);
    diffuserOutputs_ = {chain[0][count], chain[1][count], chain[2][count]};
    const float* d = chain[3] + 1;

    // Cross-feed of every frame: the value after frame i feeds frame i + 1.
    for (std::size_t h = 0; h < 2; ++h) {
        crossFeed[h][0] = halves_[h].crossFeed;
        ScaledFlushedSpan(halves_[h].second, w - halfLength[h], v[kDecay], crossFeed[h] + 1, count);
        halves_[h].crossFeed = crossFeed[h][count];
    }

    // Modulated allpasses into the first delays.
    {
        std::uint32_t phase = phase_;
        float* modL = left.modAllpass;
        float* modR = right.modAllpass;
        float* firstL = left.first;
        float* firstR = right.first;
        const float* kd = v[kTankDiffusion];
        const float* depth = v[kModulationDepth];
        const float* lengthL = v[kModLengthLeft];
        const float* lengthR = v[kModLengthRight];
        unsigned i = 0;
        // Four frames at a time while their lines' slots do not wrap and every read lies at least four
        // samples back and short of the line's length less four (so no read meets a slot the four
        // frames write): per frame the same operations as below.
        // Frames i..i+3 of both allpasses from their delayed samples.
        auto allpass4 = [&](unsigned i, __m128 delayedL, __m128 delayedR) __attribute__((always_inline)) {
            const __m128 kdv = _mm_loadu_ps(kd + i);
            const __m128 dv = _mm_loadu_ps(d + i);
            const __m128 uLeft =
                _mm_add_ps(_mm_add_ps(dv, _mm_loadu_ps(crossFeed[1] + i)), _mm_mul_ps(kdv, delayedL));
            const __m128 uRight =
                _mm_add_ps(_mm_add_ps(dv, _mm_loadu_ps(crossFeed[0] + i)), _mm_mul_ps(kdv, delayedR));
            const std::uint32_t slot = (w + i) & kTankMask;
            _mm_storeu_ps(modL + slot, uLeft);
            _mm_storeu_ps(modR + slot, uRight);
            _mm_storeu_ps(firstL + slot, _mm_sub_ps(delayedL, _mm_mul_ps(kdv, uLeft)));
            _mm_storeu_ps(firstR + slot, _mm_sub_ps(delayedR, _mm_mul_ps(kdv, uRight)));
        };
        // Without modulation (a depth of zero and lengths that hold through the chunk) every frame's
        // delay is its length exactly (the length plus a zero), so each four frames read two runs of
        // neighbouring samples, taken whole where they do not wrap.
        const bool still = depth == runs_[kModulationDepth].held.data() && depth[0] == 0.0f &&
                           lengthL == runs_[kModLengthLeft].held.data() &&
                           lengthR == runs_[kModLengthRight].held.data();
        const float nearestLength = 4.0f, farthestLength = static_cast<float>(kTankLineLength - 4);
        if (still && lengthL[0] >= nearestLength && lengthL[0] < farthestLength &&
            lengthR[0] >= nearestLength && lengthR[0] < farthestLength) {
            const auto nL = static_cast<std::uint32_t>(static_cast<std::int32_t>(lengthL[0]));
            const auto nR = static_cast<std::uint32_t>(static_cast<std::int32_t>(lengthR[0]));
            const __m128 fracL = _mm_set1_ps(lengthL[0] - static_cast<float>(static_cast<std::int32_t>(nL)));
            const __m128 fracR = _mm_set1_ps(lengthR[0] - static_cast<float>(static_cast<std::int32_t>(nR)));
            for (; i + 4 <= count; i += 4) {
                const std::uint32_t at = w + i;
                // Frame j reads a = line[at + j - n] and b = line[at + j - n - 1].
                const std::uint32_t fromL = (at - nL - 1) & kTankMask, fromR = (at - nR - 1) & kTankMask;
                if ((at & kTankMask) + 4 > kTankLineLength || fromL + 5 > kTankLineLength ||
                    fromR + 5 > kTankLineLength) {
                    break;
                }
                const __m128 bL = _mm_loadu_ps(modL + fromL), aL = _mm_loadu_ps(modL + fromL + 1);
                const __m128 bR = _mm_loadu_ps(modR + fromR), aR = _mm_loadu_ps(modR + fromR + 1);
                allpass4(i, _mm_add_ps(aL, _mm_mul_ps(_mm_sub_ps(bL, aL), fracL)),
                         _mm_add_ps(aR, _mm_mul_ps(_mm_sub_ps(bR, aR), fracR)));
                phase += 4 * increment;
            }
        }
        const __m128i quarter = _mm_set1_epi32(static_cast<int>(kQuarterCycle));
        const __m128 scale = _mm_set1_ps(kInversePhaseHalfRange), one = _mm_set1_ps(1.0f),
                     two = _mm_set1_ps(2.0f), sign = _mm_set1_ps(-0.0f), nearest = _mm_set1_ps(4.0f),
                     farthest = _mm_set1_ps(static_cast<float>(kTankLineLength - 4));
        for (; i + 4 <= count; i += 4) {
            const std::uint32_t at = w + i;
            if ((at & kTankMask) + 4 > kTankLineLength) {
                break;
            }
            alignas(16) std::uint32_t phases[4];
            for (unsigned j = 0; j < 4; ++j) {
                phases[j] = phase + (j + 1) * increment;
            }
            const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(phases));
            const __m128 uL = _mm_mul_ps(_mm_cvtepi32_ps(p), scale);
            const __m128 uR = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(p, quarter)), scale);
            const __m128 depth2 = _mm_mul_ps(two, _mm_loadu_ps(depth + i));
            const __m128 delayL =
                _mm_add_ps(_mm_loadu_ps(lengthL + i),
                           _mm_mul_ps(_mm_mul_ps(depth2, uL), _mm_sub_ps(_mm_andnot_ps(sign, uL), one)));
            const __m128 delayR =
                _mm_add_ps(_mm_loadu_ps(lengthR + i),
                           _mm_mul_ps(_mm_mul_ps(depth2, uR), _mm_sub_ps(_mm_andnot_ps(sign, uR), one)));
            // Any length outside (or not a number) takes the rest of the chunk frame by frame.
            const __m128 inside =
                _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(delayL, nearest), _mm_cmplt_ps(delayL, farthest)),
                           _mm_and_ps(_mm_cmpge_ps(delayR, nearest), _mm_cmplt_ps(delayR, farthest)));
            if (_mm_movemask_ps(inside) != 0xF) {
                break;
            }
            const __m128i nL = _mm_cvttps_epi32(delayL);
            const __m128i nR = _mm_cvttps_epi32(delayR);
            const __m128 fracL = _mm_sub_ps(delayL, _mm_cvtepi32_ps(nL));
            const __m128 fracR = _mm_sub_ps(delayR, _mm_cvtepi32_ps(nR));
            const __m128i atv =
                _mm_add_epi32(_mm_set1_epi32(static_cast<int>(at)), _mm_setr_epi32(0, 1, 2, 3));
            alignas(16) std::uint32_t readL[4], readR[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(readL), _mm_sub_epi32(atv, nL));
            _mm_store_si128(reinterpret_cast<__m128i*>(readR), _mm_sub_epi32(atv, nR));
            auto gather = [](const float* line, const std::uint32_t* at, std::uint32_t back) {
                return _mm_setr_ps(line[(at[0] - back) & kTankMask], line[(at[1] - back) & kTankMask],
                                   line[(at[2] - back) & kTankMask], line[(at[3] - back) & kTankMask]);
            };
            const __m128 aL = gather(modL, readL, 0), bL = gather(modL, readL, 1);
            const __m128 aR = gather(modR, readR, 0), bR = gather(modR, readR, 1);
            allpass4(i, _mm_add_ps(aL, _mm_mul_ps(_mm_sub_ps(bL, aL), fracL)),
                     _mm_add_ps(aR, _mm_mul_ps(_mm_sub_ps(bR, aR), fracR)));
            phase = phases[3];
        }
        for (; i < count; ++i) {
            phase += increment;
            const float uL = static_cast<float>(static_cast<std::int32_t>(phase)) * kInversePhaseHalfRange;
            const float uR =
                static_cast<float>(static_cast<std::int32_t>(phase - kQuarterCycle)) * kInversePhaseHalfRange;
            const float depth2 = 2.0f * depth[i];
            const std::uint32_t at = w + i;
            const float delayedL =
                ReadInterpolated(modL, at, lengthL[i] + depth2 * uL * (std::fabs(uL) - 1.0f), kTankMask);
            const float delayedR =
                ReadInterpolated(modR, at, lengthR[i] + depth2 * uR * (std::fabs(uR) - 1.0f), kTankMask);
            const float uLeft = (d[i] + crossFeed[1][i]) + kd[i] * delayedL;
            const float uRight = (d[i] + crossFeed[0][i]) + kd[i] * delayedR;
            modL[at & kTankMask] = uLeft;
            modR[at & kTankMask] = uRight;
            firstL[at & kTankMask] = delayedL - kd[i] * uLeft;
            firstR[at & kTankMask] = delayedR - kd[i] * uRight;
        }
        phase_ = phase;
    }

    // Output sums, tap by tap in the order of the frame-by-frame sum; the right sum mirrors the left one
    // (the other half's lines, each length the next one up).
    for (std::size_t h = 0; h < 2; ++h) {
        const Half& own = halves_[h];
        const Half& other = halves_[1 - h];
        SumSpan(sums[h], count, w,
                {{{other.first, s[8 + h]},
                  {other.first, s[6 + h]},
                  {other.second, s[10 + h] + tapLength[1 - h]},
                  {own.first, s[12 + h]},
                  {other.second, s[16 + h]},
                  {own.second, s[18 + h]},
                  {own.second, s[14 + h] + tapLength[h]}}});
    }

    // Outputs and the gate: the counter restarts at the last frame with input or tail above the level.
    int lastLoud = -1;
    const float* dry = v[kDry];
    const float* wet = v[kWet];
    unsigned i = 0;
    // Four frames at a time: per frame the same test and the same operations as below.
    const __m128 sign = _mm_set1_ps(-0.0f), level = _mm_set1_ps(kSilenceLevel),
                 scale = _mm_set1_ps(kOutputScale);
    for (; i + 4 <= count; i += 4) {
        const __m128 inL = _mm_loadu_ps(outL + i), inR = _mm_loadu_ps(outR + i);
        const __m128 sumL = _mm_load_ps(sums[0] + i), sumR = _mm_load_ps(sums[1] + i);
        const __m128 loud =
            _mm_or_ps(_mm_cmpgt_ps(_mm_add_ps(_mm_andnot_ps(sign, inL), _mm_andnot_ps(sign, inR)), level),
                      _mm_cmpgt_ps(_mm_add_ps(_mm_andnot_ps(sign, sumL), _mm_andnot_ps(sign, sumR)), level));
        if (const int mask = _mm_movemask_ps(loud); mask != 0) {
            lastLoud = static_cast<int>(i) + 31 - std::countl_zero(static_cast<std::uint32_t>(mask));
        }
        const __m128 gain = _mm_mul_ps(scale, _mm_loadu_ps(wet + i));
        const __m128 d = _mm_loadu_ps(dry + i);
        _mm_storeu_ps(outL + i, _mm_add_ps(_mm_mul_ps(inL, d), _mm_mul_ps(gain, sumL)));
        _mm_storeu_ps(outR + i, _mm_add_ps(_mm_mul_ps(inR, d), _mm_mul_ps(gain, sumR)));
    }
    for (; i < count; ++i) {
        const float inL = outL[i];
        const float inR = outR[i];
        if (std::fabs(inL) + std::fabs(inR) > kSilenceLevel ||
            std::fabs(sums[0][i]) + std::fabs(sums[1][i]) > kSilenceLevel) {
            lastLoud = static_cast<int>(i);
        }
        const float gain = kOutputScale * wet[i];
        outL[i] = inL * dry[i] + gain * sums[0][i];
        outR[i] = inR * dry[i] + gain * sums[1][i];
    }
    silenceCounter_ = lastLoud >= 0 ? kSilenceHold - (static_cast<int>(count) - lastLoud)
                                    : silenceCounter_ - static_cast<int>(count);
    write_ = w + count;
    return true;
}

} // namespace vesk::bramel::effect::AmbrevImpl
