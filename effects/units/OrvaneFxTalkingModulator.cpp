/*
 * Runs each of two channels through four parallel resonant filters and outputs the clamped sum of
 * their band-pass signals. SetParameter turns the two stored settings into four coefficients and
 * stages them; Process takes the staged set into active_ and moves current_ towards it frame by
 * frame. The filters read current_ alone, so a new setting is heard only after passing through all
 * three arrays. Reset clears current_ and the filter states but leaves staged_ and active_ as they
 * are.
 */
#include "effects/units/OrvaneFxTalkingModulator.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>

namespace vesk::bramel::effect {

namespace {

// Floor of the straight line through anchor values at indexes 0, 32, 64, 96 and 127.
constexpr OrvaneFxTalkingModulator::FormantTable Interpolate(const int (&anchors)[5]) {
    constexpr int kAnchorIndex[5] = {0, 32, 64, 96, 127};
    OrvaneFxTalkingModulator::FormantTable table{};
    for (int segment = 0; segment < 4; ++segment) {
        const int from = kAnchorIndex[segment];
        const int to = kAnchorIndex[segment + 1];
        // Both ends are included, so indexes 32, 64 and 96 are written twice, with the same anchor
        // value each time. For band 1, index 16 gives 4558 - 1331 * 16 / 32 = 3892.5, stored as
        // 3892.
        for (int i = from; i <= to; ++i) {
            const double value =
                anchors[segment] +
                static_cast<double>(anchors[segment + 1] - anchors[segment]) * (i - from) / (to - from);
            table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(value); // values are positive
        }
    }
    return table;
}

constexpr int kBand1Anchors[5] = {4558, 3227, 3227, 1926, 1926};
constexpr int kBand2Anchors[5] = {9185, 11171, 8192, 6454, 16384};
constexpr int kBand3Anchors[5] = {17128, 17128, 16880, 16632, 21100};

} // namespace

const std::array<OrvaneFxTalkingModulator::FormantTable, 3> OrvaneFxTalkingModulator::sm_formantTables = {
    Interpolate(kBand1Anchors), Interpolate(kBand2Anchors), Interpolate(kBand3Anchors)};

OrvaneFxTalkingModulator::OrvaneFxTalkingModulator() {
    SetParameter(kFormant, 0);
    SetParameter(kOffset, 0);
}

OrvaneFxTalkingModulator::~OrvaneFxTalkingModulator() = default;

OrvaneFxTalkingModulator::Coefficients OrvaneFxTalkingModulator::CoefficientsFor(int formant, int offset) {
    const float scale =
        kScaleBase +
        static_cast<float>(OrvaneEffectCommonTable::CurveB[static_cast<std::size_t>(offset & 127)]) *
            kScalePerCurveStep;
    Coefficients c{};
    // Band 0 has no formant table and follows the offset alone, which is why the tables below are
    // indexed with band - 1.
    c[0] = scale * kBand0Factor;
    for (std::size_t band = 1; band < kBandCount; ++band) {
        c[band] = scale * kFormantTableScale *
                  static_cast<float>(sm_formantTables[band - 1][static_cast<std::size_t>(formant & 127)]);
    }
    return c;
}

int OrvaneFxTalkingModulator::SetParameter(int index, int value) {
    // The mask also brings negative values into range: 130 becomes 2 and -1 becomes 127.
    const int v = value & 127;
    if (index == kFormant) {
        formant_.store(v, std::memory_order_relaxed);
    } else if (index == kOffset) {
        offset_.store(v, std::memory_order_relaxed);
    } else {
        return 0;
    }
    const Coefficients c = CoefficientsFor(formant(), offset());
    handOver_.Stage([&] { staged_ = c; });
    return v;
}

void OrvaneFxTalkingModulator::Reset() {
    // From zero, bands 1 to 3 open up gradually after a reset unless timeConstantFlag_ is set;
    // band 0 has its full coefficient on the next frame.
    current_ = {};
    bandPass_ = {};
    lowPass_ = {};
}

void OrvaneFxTalkingModulator::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxTalkingModulator::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        // Frame 0 passes this test, so each block starts by asking for a staged set; the one
        // staged by the constructor gets in this way.
        if (i % modfx::kHandOverInterval == 0) {
            handOver_.TakeIfPending([&] { active_ = staged_; });
        }
        for (int ch = 0; ch < kChannelCount; ++ch) {
            float* current = current_.data() + ch * kBandCount;
            if (timeConstantFlag_) {
                std::copy(active_.begin(), active_.end(), current);
            } else {
                current[0] = active_[0];
                // Each step covers about 3 percent of the remaining distance, a time constant of
                // some 32 samples.
                for (int band = 1; band < kBandCount; ++band) {
                    current[band] += (active_[static_cast<std::size_t>(band)] - current[band]) * kGlideRate;
                }
            }
        }
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const float x = channels[ch][i] * kInputScale;
            float sum = 0.0f;
            for (int band = 0; band < kBandCount; ++band) {
                const std::size_t at = static_cast<std::size_t>(ch * kBandCount + band);
                const float f = current_[at];
                float& b = bandPass_[at];
                float& l = lowPass_[at];
                // The order matters: b needs the new h, and l needs the new b. kLeak, just below
                // 1, lets the states die away, and the clamps bound the feedback loop at 10.
                const float h = std::clamp(x - kDamping * b - kLeak * l, -kLimit, kLimit);
                b = std::clamp(f * h + kLeak * b, -kLimit, kLimit);
                l = std::clamp(f * b + kLeak * l, -kLimit, kLimit);
                sum += b;
            }
            channels[ch][i] = std::clamp(sum, -kLimit, kLimit) * kOutputScale;
        }
    }
    for (std::size_t at = 0; at < bandPass_.size(); ++at) {
        modfx::FlushTiny(bandPass_[at]);
        modfx::FlushTiny(lowPass_[at]);
        // The remainder maps the flat index to its band, as both channels share active_: index 6
        // is band 2 of channel 1.
        modfx::Settle(current_[at], active_[at % kBandCount]);
    }
}

} // namespace vesk::bramel::effect
