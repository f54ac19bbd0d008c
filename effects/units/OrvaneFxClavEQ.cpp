/*
 * Runs the mono sum through nine biquads in series, with coefficients chosen by four on/off
 * switches. SetParameter stores a switch and calls SetupNextCoef, which designs all sections and
 * publishes them as targets in coef_. Process steps the coefficients towards those targets for
 * each sample, but when the combination itself has changed it first jumps to them and clears the
 * filter history. Atomics carry the switches and flags between the two sides, while the history
 * and the silence gain are touched only by processing and resets.
 */
#include "effects/units/OrvaneFxClavEQ.h"

#include <cmath>

#include "effects/framework/DueMessageReader.h"
#include "effects/units/AllpassPeakingSection.h"

namespace vesk::bramel::effect::ClavEQImpl {

namespace {
constexpr float kAllOffInputGain = 0.015848929f; // 10^(-36/20)
// Applied once per silent sample, this halves the gain about every 13,300 samples.
constexpr float kSilenceDecay = 0.9999478f;
constexpr int kSwitchThreshold = 64;
} // namespace

// Rows indexed by Brilliant + 2*Treble + 4*Medium + 8*Soft.
const std::array<OrvaneFxClavEQ::Voicing, OrvaneFxClavEQ::kCombinationCount> OrvaneFxClavEQ::kVoicings = {{
    {{11999, 4420, 1628, 599, 221, 81, 30, 3000, 500},
     {0, 0, 0, 0, 0, 0, 0, -36, -36},
     {1, 1, 1, 1, 1, 1, 1, 0.1f, 0.1f}},
    {{27, 2872, 7390, 794, 240, 1119, 89, 3500, 500},
     {10, 0.4f, -0.8f, -1.8f, -2.5f, -3.6f, -21.8f, 6, -15},
     {1.5f, 1.5f, 0.2f, 2.7f, 1, 1.4f, 1.6f, 1.5f, 1}},
    {{240, 27, 511, 2683, 1225, 14508, 66, 900, 500},
     {9.1f, 7.1f, 3.6f, 2.7f, -7.3f, -8.7f, -24.1f, 9, -12},
     {0.1f, 1.6f, 1.5f, 0.8f, 0.2f, 0.2f, 1.8f, 1.5f, 1}},
    {{28, 513, 318, 3637, 10227, 988, 58, 900, 500},
     {8.9f, 5.9f, 5.9f, 2.3f, -2, -8.4f, -21.3f, 9, -12},
     {1.4f, 1.5f, 0.1f, 0.2f, 0.4f, 0.4f, 1.9f, 1.5f, 1}},
    {{18, 485, 2362, 134, 2683, 49, 16341, 3000, 200},
     {9.2f, 5, 2.9f, 1.3f, -6.6f, -12.1f, -15.2f, -6, -12},
     {0.4f, 1.4f, 0.9f, 0.3f, 0.1f, 1.1f, 0.1f, 4, 1}},
    {{303, 24, 3761, 8965, 55, 1041, 709, 2100, 200},
     {11.5f, 7.3f, 4.9f, -0.9f, -7.1f, -9.1f, -9.1f, -12, -12},
     {0.4f, 2.8f, 0.7f, 0.1f, 0.3f, 1.8f, 0.3f, 3, 1}},
    {{23, 364, 7283, 560, 2049, 49, 14529, 1200, 100},
     {10.9f, 6.4f, 4.5f, 2.6f, -6.8f, -8.1f, -11.7f, -6, -6},
     {4, 0.2f, 0.2f, 2.8f, 0.2f, 0.3f, 0.3f, 3, 1}},
    {{24, 134, 514, 3738, 7283, 988, 50, 3000, 100},
     {6.1f, 2.9f, 2.7f, 1.4f, -0.5f, -1.4f, -5.4f, 0, -8},
     {2.6f, 0.5f, 1.3f, 0.3f, 0.6f, 0.2f, 0.3f, 1, 2}},
    {{23, 364, 7283, 560, 2049, 49, 14529, 7000, 1500},
     {10.9f, 6.4f, 4.5f, 2.6f, -6.8f, -8.1f, -11.7f, -12, -12},
     {4, 0.2f, 0.2f, 2.8f, 0.2f, 0.3f, 0.3f, 0.4f, 0.7f}},
    {{291, 3845, 25, 1979, 7283, 54, 554, 3500, 1500},
     {3.9f, 3.8f, 2.4f, -1.7f, -2.2f, -3.4f, -18.4f, 6, -15},
     {1.1f, 0.4f, 0.1f, 0.2f, 0.5f, 0.6f, 2.4f, 1.5f, 0.5f}},
    {{24, 364, 569, 5553, 1869, 80, 16746, 1100, 3000},
     {4.5f, 4.5f, 3.4f, -3, -3, -4.5f, -8.4f, 6, -6},
     {2.4f, 0.1f, 2.4f, 0.8f, 0.1f, 0.2f, 0.3f, 1, 2}},
    {{567, 29, 1240, 2683, 13216, 129, 290, 1000, 2500},
     {7.8f, 6.1f, 1.8f, 0.6f, -0.1f, -7.2f, -8.5f, 6, -12},
     {1.6f, 0.1f, 0.9f, 0.7f, 0.8f, 0.1f, 2.4f, 1, 4}},
    {{161, 435, 1029, 3819, 41, 134, 14782, 3000, 100},
     {9.9f, -2.5f, -5.1f, -5.3f, -5.5f, -8.1f, -17, -6, 0},
     {0.1f, 0.2f, 1.3f, 0.3f, 1.3f, 0.5f, 0.2f, 1, 1}},
    {{3679, 132, 364, 7877, 42, 1059, 817, 2000, 400},
     {6.5f, 6.4f, 6.3f, 1.5f, -4.6f, -8.5f, -9.3f, -12, 0},
     {1, 0.2f, 0.5f, 0.7f, 0.3f, 1.5f, 0.2f, 2, 1}},
    {{23, 364, 7283, 560, 2049, 49, 14529, 3000, 500},
     {10.9f, 6.4f, 4.5f, 2.6f, -6.8f, -8.1f, -11.7f, -6, 0},
     {4, 0.2f, 0.2f, 2.8f, 0.2f, 0.3f, 0.3f, 3, 1}},
    {{11999, 4420, 1628, 599, 221, 81, 30, 3000, 500},
     {0, 0, 0, 0, 0, 0, 0, 0, 0},
     {1, 1, 1, 1, 1, 1, 1, 1, 1}},
}};

OrvaneFxClavEQ::OrvaneFxClavEQ() {
    // The four voicing switches start on and saturation off, which is combination 15, so a new
    // unit passes its input through.
    for (int i = 0; i < 4; ++i)
        switches_[static_cast<std::size_t>(i)].store(1, std::memory_order_relaxed);
    switches_[4].store(0, std::memory_order_relaxed);
    SetupNextCoef();
    // SetupNextCoef has just seen the combination change from -1 to 15 and asked for a jump. The
    // constructor makes that jump itself, so the request is withdrawn.
    jumpPending_.store(false, std::memory_order_relaxed);
    coef_.JumpToTarget();
    ClearState_();
}

OrvaneFxClavEQ::~OrvaneFxClavEQ() = default;

int OrvaneFxClavEQ::SetParameter(int index, int value) {
    // An unknown index changes nothing and gets its value back as it came; a known one returns the
    // stored 0 or 1, so 63 gives 0 and 64 gives 1.
    if (index < kBrilliant || index > kSaturation)
        return value;
    const int stored = value >= kSwitchThreshold ? 1 : 0;
    switches_[static_cast<std::size_t>(index - kBrilliant)].store(stored, std::memory_order_relaxed);
    SetupNextCoef();
    return stored;
}

void OrvaneFxClavEQ::SetupNextCoef() {
    const auto write = coef_.WriteTargets(); // the new targets are taken as one set
    auto sw = [this](int i) {
        return switches_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    };
    // Brilliant and Medium on with the others off give 1 + 4 = row 5. Each switch is 0 or 1, so k
    // stays within 0..15.
    const int k = sw(0) + 2 * sw(1) + 4 * sw(2) + 8 * sw(3);
    active_.store(k != kInactiveCombination, std::memory_order_relaxed);
    saturation_.store(sw(4) != 0, std::memory_order_relaxed);

    const Voicing& row = kVoicings[static_cast<std::size_t>(k)];
    for (int j = 0; j < kSectionCount; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        const BiquadCoefficients c =
            AllpassPeakingSection::DesignHz(row.frequencyHz[sj], row.gainDb[sj], row.width[sj]);
        coef_.SetTarget(Coef(j, kB0), c.b0);
        coef_.SetTarget(Coef(j, kB1), c.b1);
        coef_.SetTarget(Coef(j, kB2), c.b2);
        coef_.SetTarget(Coef(j, kA1), c.a1);
        coef_.SetTarget(Coef(j, kA2), c.a2);
    }
    coef_.SetTarget(kInputGain, k == 0 ? kAllOffInputGain : 1.0f);

    // A new voicing is applied at once with cleared filters; the audio thread does the jump.
    if (appliedCombination_.exchange(k, std::memory_order_relaxed) != k)
        jumpPending_.store(true, std::memory_order_release);
}

float OrvaneFxClavEQ::Saturate(float y) {
    if (y > 1.0f)
        return 1.0f;
    if (y < -1.0f)
        return -1.0f;
    if (y >= 0.0f) {
        // The fifth power makes the curve steep near zero, with a slope of 5 there: y = 0.5 gives
        // 1 - 0.5^5 = 0.96875. At y = 1 it meets the limit without a step.
        const float u = 1.0f - y;
        return 1.0f - u * u * u * u * u;
    }
    const float u = 1.0f + y;
    return u * u * u * u * u - 1.0f;
}

void OrvaneFxClavEQ::Process(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    const bool immediate = immediate_.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i))
            HandleEvent(kEventReset);
        // The plain load keeps the usual case cheap; the exchange runs only when a jump is
        // waiting. Its acquire pairs with the release in SetupNextCoef, and the jump comes before
        // Step so that this sample already uses the new voicing.
        if (jumpPending_.load(std::memory_order_relaxed) &&
            jumpPending_.exchange(false, std::memory_order_acquire)) {
            coef_.JumpToTarget();
            ClearState_();
        }
        // Stepping goes on while the unit is inactive. The history stands still then, but leaving
        // combination 15 changes k, so the jump clears it before the filters run again.
        coef_.Step(immediate);
        if (!active_.load(std::memory_order_relaxed))
            continue;

        const float x = (left[i] + right[i]) * 0.5f;
        // Any non-zero input restores full gain at once; only exact zeros let it decay.
        silenceGain_ = x != 0.0f ? 1.0f : silenceGain_ * kSilenceDecay;
        const float g = silenceGain_;
        const float* c = coef_.Current();
        float in = x * c[kInputGain];
        for (int j = 0; j < kSectionCount; ++j) {
            const float* s = c + Coef(j, kB0);
            auto& xi = history_[static_cast<std::size_t>(j)];
            // Row j + 1 is both this section's past output and the next section's past input. It
            // must keep its old values here and is shifted only when the next section has used
            // them.
            auto& yi = history_[static_cast<std::size_t>(j) + 1];
            // g scales the feedback terms as well, so during silence the ringing of every section
            // is damped harder with each sample.
            const float y = g * (s[kB0] * in) + g * (s[kB1] * xi[0]) + g * (s[kB2] * xi[1]) -
                            g * (s[kA1] * yi[0]) - g * (s[kA2] * yi[1]);
            xi[1] = xi[0];
            xi[0] = in;
            in = y;
        }
        // No section follows to shift the last output row, so it is done here. It stores the value
        // before saturation, which keeps the curve out of the recursion.
        auto& last = history_[kSectionCount];
        last[1] = last[0];
        last[0] = in;
        const float out = saturation_.load(std::memory_order_relaxed) ? Saturate(in) : in;
        left[i] = out;
        right[i] = out;
    }
    coef_.SettleNearTargets();
    FlushState_();
}

void OrvaneFxClavEQ::Reset() {
    // Completes any glide still under way, so the cleared filters start with their final
    // coefficients.
    coef_.JumpToTarget();
    ClearState_();
}

void OrvaneFxClavEQ::UpdateTimeConstants(bool immediate) {
    // Process reads this once at its start, so a change acts from the next block.
    immediate_.store(immediate, std::memory_order_relaxed);
}

void OrvaneFxClavEQ::HandleEvent(int code) {
    if (code == kEventReset)
        Reset();
}

void OrvaneFxClavEQ::ClearState_() {
    // silenceGain_ is not touched; the next non-zero input sets it to 1.
    history_ = {};
}

void OrvaneFxClavEQ::FlushState_() {
    for (auto& h : history_)
        FlushTinyAll(h);
    // Multiplying by the decay alone would creep towards zero through ever smaller values, so the
    // gain is cut to zero once it is below the threshold.
    if (silenceGain_ < instrumentfx::kStateFlushThreshold)
        silenceGain_ = 0.0f;
}

} // namespace vesk::bramel::effect::ClavEQImpl
