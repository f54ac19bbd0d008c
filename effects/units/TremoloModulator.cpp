/*
 * Multiplies a stereo block in place by a time-varying gain, one factor per channel and sample.
 * The setters store converted edits in atomics, and Process loads them at the start of a block,
 * moves two phases in opposite directions, turns one of them into a waveform target per channel,
 * smooths and cubes that target and blends it with the steady share. Reset only flags the phases,
 * which move to their new start at the next processed sample.
 */
#include "effects/units/TremoloModulator.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>

namespace vesk::bramel::effect {

namespace {

constexpr float kFullScale = 32767.0f;

float RampOf(std::int32_t phase) {
    return static_cast<float>(phase) * modfx::kPhaseToHalfUnit + 0.5f;
}

float TriangleOf(std::int32_t phase) {
    return modfx::SignedPhaseMagnitude(phase) * modfx::kPhaseToUnit;
}

} // namespace

TremoloModulator::TremoloModulator(float steadySmoothing) : steadySmoothing_(steadySmoothing) {}

// A larger curve value lowers the steady share: 0 gives 1, which leaves the signal unmodulated,
// and 32767 gives 0, full modulation.
void TremoloModulator::SetDepth(int value) {
    const int v = std::clamp(value, 0, 127);
    steadyTarget_.store(1.0f - static_cast<float>(OrvaneEffectCommonTable::LinearCurve(v)) / kFullScale,
                        std::memory_order_relaxed);
}

void TremoloModulator::SetPhaseOffset(int value) {
    const int v = std::clamp(value, 0, 127);
    // The product has to fit 32 bits: a curve value of 32767 gives 2147418112, just below the
    // limit of 2147483647.
    phaseOffset_.store(OrvaneEffectCommonTable::LinearCurve(v) * 65536, std::memory_order_relaxed);
}

void TremoloModulator::SetShape(int value) {
    const int v = std::clamp(value, 0, 127);
    shapeCoefficient_.store(static_cast<float>(OrvaneEffectCommonTable::SquareCurve(v)) / kFullScale,
                            std::memory_order_relaxed);
}

void TremoloModulator::ApplySetting(int setting, int value) {
    switch (setting) {
    case kDepth:
        SetDepth(value);
        break;
    case kWaveform:
        SetWaveform(value);
        break;
    case kPhaseOffset:
        SetPhaseOffset(value);
        break;
    case kShape:
        SetShape(value);
        break;
    default:
        break;
    }
}

void TremoloModulator::Reset() {
    restart_ = true;
    // Skips the glide, so the restarted cycle begins at the set depth.
    steady_ = steadyTarget_.load(std::memory_order_relaxed);
    shapeLeft_ = 0.0f;
    shapeRight_ = 0.0f;
}

void TremoloModulator::Process(float** channels, unsigned frames,
                               std::vector<vesk::morv::MidiMessage>& messages, bool timeConstantFlag) {
    DueMessageReader due(messages);
    float* left = channels[0];
    float* right = channels[1];
    const std::int32_t increment = increment_.load(std::memory_order_relaxed);
    const std::int32_t offset = phaseOffset_.load(std::memory_order_relaxed);
    const int waveform = waveform_.load(std::memory_order_relaxed);
    const float target = steadyTarget_.load(std::memory_order_relaxed);
    const float shape = shapeCoefficient_.load(std::memory_order_relaxed);
    const float k = timeConstantFlag ? kImmediateRate : steadySmoothing_;
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            Reset();
        }
        steady_ += (target - steady_) * k;
        if (restart_) {
            restart_ = false;
            // The first sample is already one step on: an increment of 1 wraps phaseA_ to
            // -2147483648 and puts phaseB_ at 2147483646.
            phaseA_ = modfx::WrapAdd(kTopPhase, increment);
            phaseB_ = modfx::WrapSub(kTopPhase, increment);
        } else {
            phaseA_ = modfx::WrapAdd(phaseA_, increment);
            phaseB_ = modfx::WrapSub(phaseB_, increment);
        }
        // An unknown waveform leaves both targets at 0, which pulls the shape states toward 0.
        float targetLeft = 0.0f;
        float targetRight = 0.0f;
        switch (waveform) {
        case kRisingRamp:
            targetLeft = RampOf(phaseA_);
            targetRight = RampOf(modfx::WrapAdd(phaseA_, offset));
            break;
        case kTriangle:
            targetLeft = TriangleOf(phaseA_);
            targetRight = TriangleOf(modfx::WrapAdd(phaseA_, offset));
            break;
        case kSquare:
            targetLeft = phaseA_ > 0 ? 1.0f : 0.0f;
            // The 64-bit sum does not wrap: an offset of 1073741824 keeps the right channel high
            // for phases above -1073741824, three quarters of the range.
            targetRight = static_cast<std::int64_t>(phaseA_) + offset > 0 ? 1.0f : 0.0f;
            break;
        case kFallingRamp:
            targetLeft = RampOf(phaseB_);
            targetRight = RampOf(modfx::WrapAdd(phaseB_, offset));
            break;
        case kSquareOfFalling:
            targetLeft = phaseB_ > 0 ? 1.0f : 0.0f;
            targetRight = static_cast<std::int64_t>(phaseB_) + offset > 0 ? 1.0f : 0.0f;
            break;
        default:
            break;
        }
        shapeLeft_ += (targetLeft - shapeLeft_) * shape;
        shapeRight_ += (targetRight - shapeRight_) * shape;
        const float gainLeft = 2.0f * shapeLeft_ * shapeLeft_ * shapeLeft_;
        const float gainRight = 2.0f * shapeRight_ * shapeRight_ * shapeRight_;
        const float steadySquared = steady_ * steady_;
        // With steady_ and the shape state both 0.5, the gain is 2 * 0.125 = 0.25 and the factor
        // 0.25 + 0.25 * 0.75 = 0.4375. A steady_ of 1 gives a factor of 1 whatever the waveform.
        left[i] *= steadySquared + gainLeft * (1.0f - steadySquared);
        right[i] *= steadySquared + gainRight * (1.0f - steadySquared);
    }
    modfx::Settle(steady_, target);
    modfx::FlushTiny(shapeLeft_);
    modfx::FlushTiny(shapeRight_);
}

} // namespace vesk::bramel::effect
