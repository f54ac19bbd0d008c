#include "effects/units/OrvaneFxEPCabinet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

#include "core/param/CParameter.h"
#include "effects/framework/DueMessageReader.h"
#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect::EPCabinetImpl {

namespace {
constexpr float kDcBlockGain = 0.9986605f;
constexpr float kDcBlockPole = 0.9992934f;

// Section A: allpass-based peaking cut per type (Hz given through its sine and 4*cos*q constants).
struct SectionADesign {
    double sinW;
    double fourCosQ;
    double amplitude;
    double width;
};
constexpr std::array<SectionADesign, 3> kSectionA = {{
    {0.0028495130, 3.5999854, 0.47315125896148050, 0.9}, // 20 Hz, 10^-0.325 (-6.5 dB)
    {0.0028495130, 3.5999854, 0.63095734448019325, 0.9}, // 20 Hz, 10^-0.2 (-4 dB)
    {0.061226297, 7.984991, 0.47315125896148050, 2.0},   // 430 Hz, 10^-0.325
}};

// Section B: peaking boost with fixed poles, b0 = H + K*W, b1 = a1, b2 = H - K*W.
struct SectionBDesign {
    double boost; // K, linear
    double a1;
    double a2;
};
constexpr std::array<SectionBDesign, 3> kSectionB = {{
    {1.7782794100389228, -1.9805892, 0.98147595}, // +5 dB
    {1.6788040181225603, -1.9824982, 0.98322493}, // +4.5 dB
    {2.5118864315095801, -1.9775181, 0.9783212},  // +8 dB
}};

// Speaker impulse responses per type, response[0] meeting the newest sample.
constexpr std::array<OrvaneFxEPCabinet::Response, OrvaneFxEPCabinet::kTypeCount> kResponses = {{
    {{
        0.0010333445f,  0.00092108786f, 0.0008227428f,  0.0007388261f, 0.0006698546f, 0.00061634503f,
        0.0005788141f,  0.0005577787f,  0.0005537555f,  0.0005672613f, 0.0005988129f, 0.00064892706f,
        0.0007181205f,  0.00080691f,    0.0009158124f,  0.0010428305f, 0.0009914753f, 0.00023557928f,
        -0.0017829591f, -0.0057369284f, -0.0138561055f, -0.029492365f, -0.056022353f, -0.095959924f,
        -0.14780393f,   -0.20457602f,   -0.24694084f,   -0.2533717f,   -0.20929126f,  -0.12716965f,
        -0.040039606f,  0.028519643f,   0.06548394f,    0.07784606f,   0.07983763f,   0.072658665f,
        0.05778977f,    0.050014526f,   0.044114035f,   0.026903676f,  0.01351083f,   -0.006742666f,
        -0.027744388f,  -0.02626554f,   -0.02249605f,   -0.030264737f, -0.02625089f,  0.002115054f,
        0.022241117f,   0.040305633f,   0.057943553f,   0.06366002f,   0.072187185f,  0.07898174f,
        0.06425611f,    0.04101444f,    0.024272148f,   0.008057443f,  0.0011886298f, 0.00046803182f,
        0.00040619294f, 0.00034875376f, 0.00029557536f, 0.0002465187f,
    }},
    {{
        0.001996762f,   0.0010168317f,  0.00045443326f,  0.00021971564f,  0.00022282789f,  0.0003739191f,
        0.0005831383f,  0.0007606346f,  0.0008230681f,   0.0007675565f,   0.00064548344f,  0.0005092491f,
        0.00041125366f, 0.00040389714f, 0.0005395798f,   0.000860042f,    0.0005822859f,   -0.0024746752f,
        -0.010627245f,  -0.026345143f,  -0.05417953f,    -0.09959123f,    -0.16353142f,    -0.24736927f,
        -0.34414688f,   -0.36804312f,   -0.23851539f,    -0.029328682f,   0.12328081f,     0.18617857f,
        0.18960027f,    0.13312641f,    0.034993805f,    -0.042206958f,   -0.07169497f,    -0.0677668f,
        -0.049112044f,  -0.033392377f,  -0.036502365f,   -0.035789106f,   -0.021969453f,   -0.007905648f,
        0.004896856f,   0.023723852f,   0.04036046f,     0.04159551f,     0.0326904f,      0.03144226f,
        0.059799217f,   0.09044278f,    0.090405196f,    0.07543808f,     0.0637289f,      0.05367166f,
        0.044683926f,   0.033066325f,   0.015483973f,    0.0015548293f,   -0.00028863223f, -0.00021039955f,
        -0.0001829203f, -0.0001573851f, -0.00013373278f, -0.00011190211f,
    }},
    {{
        -0.003715181f,  -0.0010867575f, 0.0004264364f,  0.0010844091f,  0.0011471693f,  0.00087472535f,
        0.0005270859f,  0.00036425953f, 0.00061215815f, 0.0010753521f,  0.0012742324f,  0.0007238667f,
        0.00030404964f, 0.006817803f,   0.05022933f,    0.16002026f,    0.231574f,      0.20176698f,
        0.16133691f,    0.13190036f,    0.06496059f,    0.023605542f,   0.032435164f,   0.008274609f,
        -0.016438026f,  -0.0040318863f, -0.011062849f,  -0.030713623f,  -0.025039367f,  -0.012890549f,
        -0.0036080044f, 0.0010436949f,  0.0032721248f,  -0.004498314f,  -0.024802221f,  -0.027647834f,
        -0.027187305f,  -0.027516628f,  -0.020344721f,  -0.008820491f,  -0.012024932f,  -0.021973794f,
        -0.030203473f,  -0.030428408f,  -0.025131004f,  -0.020576755f,  -0.018371334f,  -0.018537581f,
        -0.021094183f,  -0.025595522f,  -0.03062979f,   -0.034664616f,  -0.036132004f,  -0.032809116f,
        -0.02259297f,   -0.010227012f,  -0.0030273444f, -0.0005114983f, 0.00017416565f, 0.00021265609f,
        0.00018410926f, 0.00015760896f, 0.00013309026f, 0.00011048822f,
    }},
}};

[[gnu::always_inline]] inline float ShapeOne(float x, float driveGain, float k, float compensation) {
    float s = std::clamp(x * driveGain, -1.0f, 1.0f);
    s = s * (2.0f - std::fabs(s));
    return (s - k * s * s * s) * compensation * (1.0f + k);
}

// ShapeOne on four samples, lane by lane with the same operations in the same order. std::clamp(v, lo,
// hi) is min(hi, max(lo, v)) with the operands in the order that keeps its answer for -0 and NaN too.
[[gnu::always_inline]] inline __m128 ShapeFour(__m128 x, __m128 driveGain, __m128 k, __m128 compensation,
                                               __m128 onePlusK) {
    const __m128 s0 = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), _mm_mul_ps(x, driveGain)));
    const __m128 s = _mm_mul_ps(s0, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_andnot_ps(_mm_set1_ps(-0.0f), s0)));
    const __m128 cube = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(k, s), s), s);
    return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(s, cube), compensation), onePlusK);
}

// A biquad's coefficients in every lane: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed in that order.
struct PairSection {
    __m128 b0, b1, b2, a1, a2;
    static PairSection Of(const BiquadCoefficients& c) {
        return {_mm_set1_ps(c.b0), _mm_set1_ps(c.b1), _mm_set1_ps(c.b2), _mm_set1_ps(c.a1),
                _mm_set1_ps(c.a2)};
    }
    [[gnu::always_inline]] __m128 Sum(__m128 x, __m128 x1, __m128 x2, __m128 y1, __m128 y2) const {
        return _mm_sub_ps(
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1)), _mm_mul_ps(b2, x2)),
                       _mm_mul_ps(a1, y1)),
            _mm_mul_ps(a2, y2));
    }
};

// Lanes 0 and 1 of v: the left and right channel's values.
[[gnu::always_inline]] inline __m128 Pair(float left, float right) {
    return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right));
}
} // namespace

const std::array<OrvaneFxEPCabinet::Response, OrvaneFxEPCabinet::kTypeCount>& OrvaneFxEPCabinet::Responses() {
    return kResponses;
}

int OrvaneFxEPCabinet::QuantizeType(int value) {
    return CParameter::QuantizeToInt(static_cast<float>(value) / 127.0f, kTypeCount, 0);
}

OrvaneFxEPCabinet::OrvaneFxEPCabinet() {
    for (int t = 0; t < kTypeCount; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        TypeSet& set = typeSets_[ti];
        set.response = Responses()[ti];
        const SectionADesign& a = kSectionA[ti];
        const double l = a.width * a.amplitude;
        const double g = 2.0 * l + a.sinW;
        const double d = (a.sinW - 2.0 * l) / g;
        const double e = (a.amplitude - 1.0) / 2.0 * (1.0 + d);
        const double c = a.fourCosQ * a.amplitude / g;
        set.sectionA = {static_cast<float>(1.0 + e), static_cast<float>(-c), static_cast<float>(-(e + d)),
                        static_cast<float>(-c), static_cast<float>(-d)};
        const SectionBDesign& b = kSectionB[ti];
        const double h = (1.0 + b.a2) / 2.0;
        const double w = (1.0 - b.a2) / 2.0;
        set.sectionB = {static_cast<float>(h + b.boost * w), static_cast<float>(b.a1),
                        static_cast<float>(h - b.boost * w), static_cast<float>(b.a1),
                        static_cast<float>(b.a2)};
    }
    SetupNextCoef();
    controls_.JumpToTarget();
    ClearState_();
}

OrvaneFxEPCabinet::~OrvaneFxEPCabinet() = default;

int OrvaneFxEPCabinet::SetParameter(int index, int value) {
    int stored = 0;
    switch (index) {
    case kType:
        stored = QuantizeType(value);
        type_.store(stored, std::memory_order_relaxed);
        break;
    case kDrive:
        stored = value % 128;
        drive_.store(stored, std::memory_order_relaxed);
        break;
    case kMix:
        stored = value % 128;
        mix_.store(stored, std::memory_order_relaxed);
        break;
    default:
        return value;
    }
    SetupNextCoef();
    return stored;
}

void OrvaneFxEPCabinet::SetupNextCoef() {
    const auto write = controls_.WriteTargets(); // the new targets are taken as one set
    // The response and both sections change at once: the audio thread switches to the type's
    // precomputed set at its next sample.
    activeType_.store(std::clamp(type_.load(std::memory_order_relaxed), 0, kTypeCount - 1),
                      std::memory_order_relaxed);
    const float r = static_cast<float>(drive_.load(std::memory_order_relaxed)) / 127.0f;
    controls_.SetTarget(kDriveGain, static_cast<float>(std::pow(10.0, 1.2 * r * r - 0.45)));
    if (r < 0.25f) {
        controls_.SetTarget(kShapeAmount, r);
        controls_.SetTarget(kShapeCompensation, 1.0f);
    } else {
        controls_.SetTarget(kShapeAmount, 0.25f + (r - 0.25f) / 3.0f);
        controls_.SetTarget(kShapeCompensation, static_cast<float>(std::pow(10.0, -0.45 * (r - 0.25f))));
    }
    controls_.SetTarget(kWetMix, static_cast<float>(mix_.load(std::memory_order_relaxed)) / 127.0f);
}

float OrvaneFxEPCabinet::Shape(float x, float driveGain, float k, float compensation) {
    return ShapeOne(x, driveGain, k, compensation);
}

void OrvaneFxEPCabinet::Process(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    const TypeSet& set = typeSets_[static_cast<std::size_t>(activeType_.load(std::memory_order_relaxed))];
    for (unsigned start = 0; start < frames; start += kChunkFrames) {
        const int n = static_cast<int>(std::min<unsigned>(kChunkFrames, frames - start));
        // The drive stage, frame by frame with the gliding controls, into the history rows.
        std::array<float, kChunkFrames> wet; // frames [0, n) written below
        if (!messages.HasPending() && controls_.Settled()) {
            // Controls at rest and no timed message: each step would leave them as they are.
            ShapeSettled_(channels, start, n);
            wet.fill(controls_[kWetMix]);
        } else {
            for (int i = 0; i < n; ++i) {
                if (messages.TakeDue(start + static_cast<unsigned>(i)))
                    HandleEvent(kEventReset);
                // The cabinet always glides its controls, also right after a type switch.
                controls_.Step(false);
                const float* c = controls_.Current();
                wet[static_cast<std::size_t>(i)] = c[kWetMix];
                for (std::size_t ch = 0; ch < 2; ++ch) {
                    const float x = channels[ch][start + static_cast<unsigned>(i)];
                    state_[ch].history[static_cast<std::size_t>(kResponseLength - 1 - i)] =
                        ShapeOne(x * kInputGain, c[kDriveGain], c[kShapeAmount], c[kShapeCompensation]);
                }
            }
        }
        // The speaker response: frame i's window starts at its own sample, row index 63 - i.
        std::array<std::array<float, kChunkFrames>, 2> fir; // frames [0, n) written below
        SpeakerResponse_(set.response.data(), n, fir);
        Filter_(set, channels, start, n, wet, fir);
        // Keep the newest 63 samples, newest first, behind the next chunk's rows.
        for (ChannelState& st : state_) {
            std::memmove(st.history.data() + kResponseLength, st.history.data() + kResponseLength - n,
                         (kResponseLength - 1) * sizeof(float));
        }
    }
    controls_.SettleNearTargets();
    FlushState_();
}

void OrvaneFxEPCabinet::ShapeSettled_(float** channels, unsigned start, int frames) {
    const float* c = controls_.Current();
    const float k = c[kShapeAmount];
    const __m128 driveGain = _mm_set1_ps(c[kDriveGain]), amount = _mm_set1_ps(k);
    const __m128 compensation = _mm_set1_ps(c[kShapeCompensation]), onePlusK = _mm_set1_ps(1.0f + k);
    const __m128 inputGain = _mm_set1_ps(kInputGain);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        const float* x = channels[ch] + start;
        float* row = state_[ch].history.data() + (kResponseLength - 1);
        int i = 0;
        for (; i + 4 <= frames; i += 4) {
            const __m128 y = ShapeFour(_mm_mul_ps(_mm_loadu_ps(x + i), inputGain), driveGain, amount,
                                       compensation, onePlusK);
            // Frame i at row 63 - i: the four frames newest first.
            _mm_storeu_ps(row - i - 3, _mm_shuffle_ps(y, y, _MM_SHUFFLE(0, 1, 2, 3)));
        }
        for (; i < frames; ++i)
            row[-i] = ShapeOne(x[i] * kInputGain, c[kDriveGain], k, c[kShapeCompensation]);
    }
}

// The DC blocker, both peaking sections and the mix of frames [0, frames) of a pass, the two channels
// side by side in lanes 0 and 1 (each lane with the operations of its channel, in the same order).
void OrvaneFxEPCabinet::Filter_(const TypeSet& set, float** channels, unsigned start, int frames,
                                const std::array<float, kChunkFrames>& wet,
                                const std::array<std::array<float, kChunkFrames>, 2>& fir) {
    ChannelState& l = state_[0];
    ChannelState& r = state_[1];
    __m128 firLast = Pair(l.firLast, r.firLast), dcLast = Pair(l.dcLast, r.dcLast);
    __m128 aX1 = Pair(l.aX1, r.aX1), aX2 = Pair(l.aX2, r.aX2), aY1 = Pair(l.aY1, r.aY1),
           aY2 = Pair(l.aY2, r.aY2);
    __m128 bY1 = Pair(l.bY1, r.bY1), bY2 = Pair(l.bY2, r.bY2);
    const PairSection a = PairSection::Of(set.sectionA);
    const PairSection b = PairSection::Of(set.sectionB);
    const __m128 dcGain = _mm_set1_ps(kDcBlockGain), dcPole = _mm_set1_ps(kDcBlockPole);
    const __m128 one = _mm_set1_ps(1.0f);
    float* left = channels[0] + start;
    float* right = channels[1] + start;
    for (int i = 0; i < frames; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const __m128 w = _mm_set1_ps(wet[k]);
        const __m128 x = Pair(left[i], right[i]);
        const __m128 f = Pair(fir[0][k], fir[1][k]);
        const __m128 h = _mm_add_ps(_mm_mul_ps(dcGain, _mm_sub_ps(f, firLast)), _mm_mul_ps(dcPole, dcLast));
        firLast = f;
        dcLast = h;
        const __m128 ya = a.Sum(h, aX1, aX2, aY1, aY2);
        aX2 = aX1;
        aX1 = h;
        const __m128 yb = b.Sum(ya, aY1, aY2, bY1, bY2);
        aY2 = aY1;
        aY1 = ya;
        bY2 = bY1;
        bY1 = yb;
        const __m128 out = _mm_add_ps(_mm_mul_ps(x, _mm_sub_ps(one, w)), _mm_mul_ps(yb, w));
        _mm_store_ss(left + i, out);
        _mm_store_ss(right + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    alignas(16) float v[8][4];
    for (const auto& [row, value] :
         {std::pair{0, firLast}, std::pair{1, dcLast}, std::pair{2, aX1}, std::pair{3, aX2},
          std::pair{4, aY1}, std::pair{5, aY2}, std::pair{6, bY1}, std::pair{7, bY2}})
        _mm_store_ps(v[row], value);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        ChannelState& st = state_[ch];
        st.firLast = v[0][ch];
        st.dcLast = v[1][ch];
        st.aX1 = v[2][ch];
        st.aX2 = v[3][ch];
        st.aY1 = v[4][ch];
        st.aY2 = v[5][ch];
        st.bY1 = v[6][ch];
        st.bY2 = v[7][ch];
    }
}

bool OrvaneFxEPCabinet::HoldsSilence() const {
    // The drive shapes +0 into +0 while its gain, shape and compensation are not negative, the response's
    // sums start at +0 and the filters' b0 terms are positive: every sum starts with +0 and stays +0, and
    // so does the mix while the wet gain is not negative. The controls may still glide meanwhile.
    if (!midiMessages_.empty())
        return false;
    for (const std::size_t i : {kDriveGain, kShapeAmount, kShapeCompensation, kWetMix}) {
        if (!controls_.NotNegative(i))
            return false;
    }
    std::uint32_t bits = 0;
    for (const ChannelState& s : state_) {
        if (!AllPositiveZero(s.history.data(), s.history.size()))
            return false;
        for (const float v : {s.firLast, s.dcLast, s.aX1, s.aX2, s.aY1, s.aY2, s.bY1, s.bY2})
            bits |= std::bit_cast<std::uint32_t>(v);
    }
    return bits == 0;
}

void OrvaneFxEPCabinet::AdvanceOverSilence(unsigned frames) {
    controls_.StepFrames(frames, false);
    controls_.SettleNearTargets();
}

// Each output is four running sums over every fourth tap, (f0 + f1) + (f2 + f3); two frames of both
// channels are summed side by side so the four chains overlap instead of waiting on one another.
void OrvaneFxEPCabinet::SpeakerResponse_(const float* taps, int frames,
                                         std::array<std::array<float, kChunkFrames>, 2>& out) const {
    auto total = [](__m128 v) {
        alignas(16) float lane[4];
        _mm_store_ps(lane, v);
        return (lane[0] + lane[1]) + (lane[2] + lane[3]);
    };
    const float* rows[2] = {state_[0].history.data(), state_[1].history.data()};
    int i = 0;
    for (; i + 1 < frames; i += 2) {
        const float* l0 = rows[0] + (kResponseLength - 1 - i);
        const float* r0 = rows[1] + (kResponseLength - 1 - i);
        const float* l1 = l0 - 1;
        const float* r1 = r0 - 1;
        __m128 al0 = _mm_setzero_ps(), ar0 = _mm_setzero_ps(), al1 = _mm_setzero_ps(), ar1 = _mm_setzero_ps();
        for (int j = 0; j < kResponseLength; j += 4) {
            const __m128 t = _mm_loadu_ps(taps + j);
            al0 = _mm_add_ps(al0, _mm_mul_ps(t, _mm_loadu_ps(l0 + j)));
            ar0 = _mm_add_ps(ar0, _mm_mul_ps(t, _mm_loadu_ps(r0 + j)));
            al1 = _mm_add_ps(al1, _mm_mul_ps(t, _mm_loadu_ps(l1 + j)));
            ar1 = _mm_add_ps(ar1, _mm_mul_ps(t, _mm_loadu_ps(r1 + j)));
        }
        out[0][static_cast<std::size_t>(i)] = total(al0);
        out[1][static_cast<std::size_t>(i)] = total(ar0);
        out[0][static_cast<std::size_t>(i + 1)] = total(al1);
        out[1][static_cast<std::size_t>(i + 1)] = total(ar1);
    }
    for (; i < frames; ++i) {
        const float* l0 = rows[0] + (kResponseLength - 1 - i);
        const float* r0 = rows[1] + (kResponseLength - 1 - i);
        __m128 al0 = _mm_setzero_ps(), ar0 = _mm_setzero_ps();
        for (int j = 0; j < kResponseLength; j += 4) {
            const __m128 t = _mm_loadu_ps(taps + j);
            al0 = _mm_add_ps(al0, _mm_mul_ps(t, _mm_loadu_ps(l0 + j)));
            ar0 = _mm_add_ps(ar0, _mm_mul_ps(t, _mm_loadu_ps(r0 + j)));
        }
        out[0][static_cast<std::size_t>(i)] = total(al0);
        out[1][static_cast<std::size_t>(i)] = total(ar0);
    }
}

void OrvaneFxEPCabinet::Reset() {
    controls_.JumpToTarget();
    ClearState_();
}

void OrvaneFxEPCabinet::UpdateTimeConstants(bool) {}

void OrvaneFxEPCabinet::HandleEvent(int) {}

void OrvaneFxEPCabinet::ClearState_() {
    for (ChannelState& s : state_)
        s = ChannelState{};
}

// Only a cabinet that has died away as a whole is cleared: a tiny state beside a sounding one (a note's
// first samples rise from far below the threshold) is left alone, so where the host's blocks end does
// not decide what is cleared. The low peaking section rings long and its recursion magnifies any
// difference in its states.
void OrvaneFxEPCabinet::FlushState_() {
    for (const ChannelState& s : state_) {
        for (const float v : {s.firLast, s.dcLast, s.aX1, s.aX2, s.aY1, s.aY2, s.bY1, s.bY2}) {
            if (std::fabs(v) >= instrumentfx::kStateFlushThreshold)
                return;
        }
        for (std::size_t i = kResponseLength; i < s.history.size(); ++i) {
            if (std::fabs(s.history[i]) >= instrumentfx::kStateFlushThreshold)
                return;
        }
    }
    for (ChannelState& s : state_) {
        for (float* v : {&s.firLast, &s.dcLast, &s.aX1, &s.aX2, &s.aY1, &s.aY2, &s.bY1, &s.bY2})
            FlushTiny(*v);
    }
}

} // namespace vesk::bramel::effect::EPCabinetImpl
