#include "effects/units/OrvaneFxEPCabinet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

// One damped mode of a synthesised speaker response.
struct Mode {
    double frequencyHz;
    double decaySamples;
    double amplitude;
    double phase;
};
// Modes per type: cone break-up resonances and a slower cabinet body mode. Type 0 is the round tine
// cabinet, type 1 a brighter tine cabinet, type 2 the reed piano's mid-forward speaker.
struct ResponseDesign {
    int onsetSamples;
    std::array<Mode, 4> modes;
};
constexpr std::array<ResponseDesign, 3> kResponseDesigns = {{
    {14, {{{1250.0, 7.0, 1.0, 0.3}, {2700.0, 4.0, 0.45, 1.1}, {480.0, 18.0, 0.55, 0.0}, {5200.0, 2.0, 0.15, 0.7}}}},
    {12, {{{1850.0, 6.0, 1.0, 0.2}, {3600.0, 3.5, 0.6, 0.9}, {620.0, 16.0, 0.45, 0.0}, {6800.0, 2.0, 0.2, 0.4}}}},
    {10, {{{950.0, 10.0, 1.0, 0.0}, {2250.0, 5.0, 0.4, 0.8}, {360.0, 24.0, 0.7, 0.2}, {4100.0, 2.5, 0.12, 1.3}}}},
}};
constexpr int kFadeOutSamples = 16;
constexpr double kOnsetRiseSamples = 3.0;

double PeakMagnitude(const OrvaneFxEPCabinet::Response& h) {
    double peak = 0.0;
    for (double hz = 100.0; hz <= 10000.0; hz *= 1.05) {
        const double w = 2.0 * std::numbers::pi * hz / instrumentfx::kEngineSampleRateHz;
        double re = 0.0, im = 0.0;
        for (int n = 0; n < OrvaneFxEPCabinet::kResponseLength; ++n) {
            re += h[static_cast<std::size_t>(n)] * std::cos(w * n);
            im -= h[static_cast<std::size_t>(n)] * std::sin(w * n);
        }
        peak = std::max(peak, std::hypot(re, im));
    }
    return peak;
}

OrvaneFxEPCabinet::Response SynthesiseResponse(const ResponseDesign& design) {
    std::array<double, OrvaneFxEPCabinet::kResponseLength> h{};
    for (int n = design.onsetSamples; n < OrvaneFxEPCabinet::kResponseLength; ++n) {
        const double t = n - design.onsetSamples;
        const double rise = 1.0 - std::exp(-t / kOnsetRiseSamples);
        double v = 0.0;
        for (const Mode& m : design.modes) {
            const double w = 2.0 * std::numbers::pi * m.frequencyHz / instrumentfx::kEngineSampleRateHz;
            v += m.amplitude * std::exp(-t / m.decaySamples) * std::sin(w * t + m.phase);
        }
        const int fromEnd = OrvaneFxEPCabinet::kResponseLength - 1 - n;
        const double fade =
            fromEnd < kFadeOutSamples ? 0.5 - 0.5 * std::cos(std::numbers::pi * fromEnd / kFadeOutSamples) : 1.0;
        h[static_cast<std::size_t>(n)] = v * rise * fade;
    }
    OrvaneFxEPCabinet::Response out{};
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = static_cast<float>(h[n]);
    // Unity gain at the loudest frequency of the speaker's range.
    const double scale = 1.0 / PeakMagnitude(out);
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = static_cast<float>(h[n] * scale);
    return out;
}
} // namespace

const std::array<OrvaneFxEPCabinet::Response, OrvaneFxEPCabinet::kTypeCount>& OrvaneFxEPCabinet::Responses() {
    static const std::array<Response, kTypeCount> responses = {
        SynthesiseResponse(kResponseDesigns[0]), SynthesiseResponse(kResponseDesigns[1]),
        SynthesiseResponse(kResponseDesigns[2])};
    return responses;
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
        set.sectionB = {static_cast<float>(h + b.boost * w), static_cast<float>(b.a1), static_cast<float>(h - b.boost * w),
                        static_cast<float>(b.a1), static_cast<float>(b.a2)};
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
    // The response and both sections change at once: the audio thread switches to the type's
    // precomputed set at its next sample.
    activeType_.store(std::clamp(type_.load(std::memory_order_relaxed), 0, kTypeCount - 1), std::memory_order_relaxed);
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
    float s = std::clamp(x * driveGain, -1.0f, 1.0f);
    s = s * (2.0f - std::fabs(s));
    return (s - k * s * s * s) * compensation * (1.0f + k);
}

void OrvaneFxEPCabinet::Process(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i))
            HandleEvent(kEventReset);
        // The cabinet always glides its controls, also right after a type switch.
        controls_.Step(false);
        const TypeSet& set = typeSets_[static_cast<std::size_t>(activeType_.load(std::memory_order_relaxed))];
        const float* c = controls_.Current();
        const float wet = c[kWetMix];
        const auto pos = static_cast<std::size_t>(writePosition_);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& st = state_[ch];
            const float x = channels[ch][i];
            const float s = Shape(x * kInputGain, c[kDriveGain], c[kShapeAmount], c[kShapeCompensation]);
            st.history[pos] = s;
            st.history[pos + kResponseLength] = s;
            const float* window = st.history.data() + pos;
            // Four partial sums over groups of four taps: independent chains the compiler can vectorise.
            const float* taps = set.response.data();
            float f0 = 0.0f, f1 = 0.0f, f2 = 0.0f, f3 = 0.0f;
            for (int j = 0; j < kResponseLength; j += 4) {
                f0 += taps[j] * window[j];
                f1 += taps[j + 1] * window[j + 1];
                f2 += taps[j + 2] * window[j + 2];
                f3 += taps[j + 3] * window[j + 3];
            }
            const float f = (f0 + f1) + (f2 + f3);
            const float h = kDcBlockGain * (f - st.firLast) + kDcBlockPole * st.dcLast;
            st.firLast = f;
            st.dcLast = h;
            const BiquadCoefficients& a = set.sectionA;
            const float ya = a.b0 * h + a.b1 * st.aX1 + a.b2 * st.aX2 - a.a1 * st.aY1 - a.a2 * st.aY2;
            st.aX2 = st.aX1;
            st.aX1 = h;
            const BiquadCoefficients& b = set.sectionB;
            const float yb = b.b0 * ya + b.b1 * st.aY1 + b.b2 * st.aY2 - b.a1 * st.bY1 - b.a2 * st.bY2;
            st.aY2 = st.aY1;
            st.aY1 = ya;
            st.bY2 = st.bY1;
            st.bY1 = yb;
            channels[ch][i] = x * (1.0f - wet) + yb * wet;
        }
        writePosition_ = (writePosition_ + kResponseLength - 1) % kResponseLength;
    }
    controls_.SettleNearTargets();
    FlushState_();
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

void OrvaneFxEPCabinet::FlushState_() {
    for (ChannelState& s : state_) {
        for (float* v : {&s.firLast, &s.dcLast, &s.aX1, &s.aX2, &s.aY1, &s.aY2, &s.bY1, &s.bY2})
            FlushTiny(*v);
    }
}

} // namespace vesk::bramel::effect::EPCabinetImpl
