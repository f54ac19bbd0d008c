/*
 * Turns six stored settings into eleven coefficient targets and runs each channel through a
 * clamped feedback sum, four allpass stages, a tone filter and a dry/wet mix. Every setting change
 * goes through SetParameterInternal(), which recomputes all targets and the sweep speed. Process()
 * takes the targets once per block and glides towards them per sample, while one sweep drives both
 * channels. Filter histories are kept per channel.
 */
#include "effects/units/OrvaneFxEPSmallPhaser.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

namespace {

constexpr float kPerValue = 0.007874016f;   // 1 / 127
constexpr float kColorShare = 0.015748031f; // 2 / 127
constexpr float kDampScale = 0.007234252f;
constexpr float kChainLimit = 10.0f;
constexpr float kFeedbackLeak = 0.97773176f;
constexpr float kDryShare = 0.70791626f;
// The tone section has a gain of about 2 at DC and 1 at the top of the band, a low shelf of
// roughly +6 dB.
constexpr float kToneB0 = 1.0070399f;
constexpr float kToneB1 = -0.97881311f;
constexpr float kToneA1 = 0.98585278f;

} // namespace

// The rows must stand in the order of the Internal enum, which indexes them. Speed counts in table
// positions, so its default of 23 is an index and not an edit value.
const std::array<OrvaneFxEPSmallPhaser::Descriptor, OrvaneFxEPSmallPhaser::kInternalCount>
    OrvaneFxEPSmallPhaser::descriptors = {{
        {"Color", 0, 127, 127},
        {"Manual", 0, 127, 42},
        {"Speed", 0, 205, 23},
        {"Depth", 0, 127, 127},
        {"Damp", 0, 127, 114},
        {"Dry/Wet", 0, 100, 100},
    }};

const std::array<std::int32_t, PhaserSpeedTable::kSize> OrvaneFxEPSmallPhaser::speedTable_ =
    PhaserSpeedTable::Make();

OrvaneFxEPSmallPhaser::OrvaneFxEPSmallPhaser() {
    for (int i = 0; i < kInternalCount; ++i) {
        SetParameterInternal(i, descriptors[static_cast<std::size_t>(i)].defaultValue);
    }
    Reset();
}

OrvaneFxEPSmallPhaser::Coefficients
OrvaneFxEPSmallPhaser::TargetsFor(const std::array<int, kInternalCount>& p) {
    Coefficients t{};
    const float color = static_cast<float>(p[kColor]);
    const double damp = static_cast<double>(static_cast<float>(p[kDamp]) * kDampScale);
    const float damp6 = static_cast<float>(std::pow(damp, 6.0));
    const float damp3 = static_cast<float>(damp * damp * damp);
    const float colorShare = color * kColorShare;
    t[kManualShare] = static_cast<float>(p[kManual]) * kPerValue;
    t[kDepthComplement] = 1.0f - static_cast<float>(p[kDepth]) * kPerValue;
    t[kA] = 0.15085107f + 0.00098529668f * color;
    t[kB] = 0.9824742f + 7.5233263e-5f * color;
    t[kC] = -0.19305539f - 0.0043177097f * color;
    t[kD] = -0.021706581f - 1.3328912e-7f * color;
    t[kFeedbackA] = 0.11845165f + (0.544921875f * damp6 - 0.11845165f) * colorShare;
    t[kFeedbackB] = -0.5390625f * damp3 * colorShare;
    t[kStage4Gain] = 0.70791626f - 0.0018066722f * color;
    t[kColorAmount] = colorShare;
    t[kWetGain] = static_cast<float>(p[kDryWet]) * 0.01f;
    return t;
}

// Reads the settings one by one, so it must run after the new value has been stored. The speed
// skips the smoothing and goes to the sweep directly.
void OrvaneFxEPSmallPhaser::Retarget_() {
    std::array<int, kInternalCount> p{};
    for (std::size_t i = 0; i < kInternalCount; ++i) {
        p[i] = parameters_[i].load(std::memory_order_relaxed);
    }
    const Coefficients t = TargetsFor(p);
    coefficients_.SetTargets(t);
    lfo_.SetIncrement(speedTable_[static_cast<std::size_t>(p[kSpeed])]);
}

int OrvaneFxEPSmallPhaser::SetParameterInternal(int index, int value) {
    if (index < 0 || index >= kInternalCount) {
        return 0;
    }
    // The folded value can be used as an index without a further check: speed stays within 0 to
    // 205.
    const int stored = modfx::FoldValue(value, descriptors[static_cast<std::size_t>(index)].maximum);
    parameters_[static_cast<std::size_t>(index)].store(stored, std::memory_order_relaxed);
    Retarget_();
    return stored;
}

int OrvaneFxEPSmallPhaser::SetParameter(int id, int value) {
    if (id == kSpeedEdit) {
        // The caller gets back the table index, not the edit value that was passed in.
        return SetParameterInternal(kSpeed, PhaserSpeedTable::IndexForEdit(value));
    }
    if (id == kColorEdit) {
        return SetParameterInternal(kColor, modfx::FoldValue(value, 127));
    }
    return value;
}

void OrvaneFxEPSmallPhaser::Reset() {
    coefficients_.JumpToTargets();
    lfo_.Restart();
    state_ = {};
}

void OrvaneFxEPSmallPhaser::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxEPSmallPhaser::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    const Coefficients target = coefficients_.Targets();
    const std::int32_t increment = lfo_.Increment();
    const float r = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    // Has to be a reference, so that each glide step and a reset in mid-block show up in the loop.
    const Coefficients& k = coefficients_.Current();
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        coefficients_.Glide(target, r);
        const float t = lfo_.Next(increment);
        const float sweep = PhaserSweep::TowardManual(t * t, k[kManualShare], k[kDepthComplement]);
        // For a sweep from 0 to 1 at full colour, g1 falls from about 0.992 to 0.716 and g2 from
        // about 0.970 to -0.047, so the later two stages move much further.
        const float g1 = k[kB] - sweep * k[kA];
        const float g2 = g1 + k[kD] + sweep * k[kC];
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            const float input = channels[ch][i];
            // Both feedback terms come from the previous sample, which keeps the loop computable.
            // The clamp bounds what enters the stages.
            const float x = std::clamp(input + k[kFeedbackA] * s.feedback + k[kFeedbackB] * s.stage[1],
                                       -kChainLimit, kChainLimit);
            // Each stage is y = x1 - g x + g y1, with unity gain at every frequency for a steady
            // g. A stage's previous output is also the next one's previous input, so s.stage may
            // be replaced only after all four are done.
            const float y1 = s.input - g1 * x + g1 * s.stage[0];
            const float y2 = s.stage[0] - g1 * y1 + g1 * s.stage[1];
            const float y3 = s.stage[1] - g2 * y2 + g2 * s.stage[2];
            const float y4 = s.stage[2] - g2 * y3 + g2 * s.stage[3];
            // Accumulates the change of the last stage with a leak, so a constant output fades
            // from the feedback.
            s.feedback = kFeedbackLeak * s.feedback + s.stage[3] - y4;
            s.input = x;
            s.stage = {y1, y2, y3, y4};
            const float mix = kDryShare * x + k[kStage4Gain] * y4;
            const float z = kToneB0 * mix + kToneB1 * s.toneIn + kToneA1 * s.toneOut;
            s.toneIn = mix;
            s.toneOut = z;
            // At colour 0 this is the plain mix and halfway the tone output; at full colour it
            // goes past it, mix + 2 * (z - mix).
            const float out = mix + k[kColorAmount] * (z - mix);
            channels[ch][i] = input + k[kWetGain] * (out - input);
        }
    }
    coefficients_.Settle(target);
    // Clears leftovers of the decay in each recursive state, so that quiet input does not leave
    // subnormals circulating.
    for (ChannelState& s : state_) {
        modfx::FlushTiny(s.input);
        for (float& v : s.stage) {
            modfx::FlushTiny(v);
        }
        modfx::FlushTiny(s.feedback);
        modfx::FlushTiny(s.toneOut);
        modfx::FlushTiny(s.toneIn);
    }
}

} // namespace vesk::bramel::effect
