/*
 * Smooths each channel's input, adds the last echo, then saturates, filters and stores the result
 * in a delay line whose interpolated read becomes the next echo. The constructor reserves the line
 * memory but Reset takes it, and until then Process leaves the audio unchanged. SetParameter has
 * SetupNextCoef_ recompute the targets, which Process reads once per block and approaches frame by
 * frame. Both channels share one modulation phase and one write position.
 */
#include "effects/units/OrvaneFxTapeEcho.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/AmbienceFxConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk::bramel::effect::TapeEchoImpl {

namespace {

using namespace ambiencefx;

// Masking wraps an index only because kLineLength is a power of two.
constexpr std::uint32_t kLineMask = OrvaneFxTapeEcho::kLineLength - 1;

// Fixed settings of the echo (only time and feedback change after construction).
constexpr int kMix = 64;
constexpr int kInputFilterB = 127;
constexpr int kLoopLowPass = 65;
constexpr int kLoopHighPass = 75;
constexpr int kSaturationSetting = 127;
constexpr int kModulationRate = 127;
constexpr int kModulationDepthSetting = 7;

constexpr double kModulationDepthScale = 3.472441; // samples per depth step
constexpr float kDelayCurve = 2.6928513f;          // samples per time^2
constexpr int kMinimumDelay = 667;
constexpr int kMaximumDelay = 261477;
constexpr double kLossPerDbSample = 1.1337869e-6; // 0.05 / 44,100
constexpr float kDelayGlide = 0.00010884306f;     // time constant of about 9,190 samples

} // namespace

OrvaneFxTapeEcho::OrvaneFxTapeEcho(FxMemoryAllocator& allocator) : allocator_(allocator) {
    SetupNextCoef_();
    for (int v = 0; v < kValueCount; ++v) {
        current_[static_cast<std::size_t>(v)] = targets_[static_cast<std::size_t>(v)].load();
    }
    delay_ = delayTarget_.load();
    allocator_.Reserve(kReservedBytes);
}

int OrvaneFxTapeEcho::DelayFor(int time) {
    // Single precision, so that time 127 lands exactly on 44,100 samples.
    const auto t2 = static_cast<float>(time * time);
    return std::min(static_cast<int>(t2 * kDelayCurve + static_cast<float>(kMinimumDelay)), kMaximumDelay);
}

float OrvaneFxTapeEcho::FeedbackGainFor(int time, int feedback) {
    const double t = static_cast<double>(time);
    const double f = static_cast<double>(feedback);
    // The result is negative: 120 - 127 = -7 dB per second at feedback 127, and -127 when time and
    // feedback are both 0.
    const double lossDbPerSecond =
        (3.100006e-5 * t * t + 0.001968504 * t) * (127.0 - f) + 0.9448819 * f - 127.0;
    // Turns the rate into the gain of one pass. At time 127 the delay is 44,100 samples, so -7 dB
    // per second gives 10^(-7/20) = 0.447, of which half, 0.223, is returned.
    const double perRepeat = std::pow(10.0, lossDbPerSecond * kLossPerDbSample * DelayFor(time));
    // The rate alone never reaches silence, so low settings are faded: feedback 5 halves the gain.
    // At 0 the echo output goes silent too, because Process outputs the tap after this gain.
    const double fadeIn = feedback < 10 ? 0.1 * f : 1.0;
    const double saturation = static_cast<double>(kSaturationSetting) / 127.0;
    // The saturator in Process amplifies small signals by 1 + saturation, here 2; the division
    // cancels that within the loop.
    return static_cast<float>(fadeIn * perRepeat / (1.0 + saturation));
}

void OrvaneFxTapeEcho::SetupNextCoef_() {
    const int t = time_.load(std::memory_order_relaxed);
    const int f = feedback_.load(std::memory_order_relaxed);
    auto set = [this](Value v, double x) {
        targets_[static_cast<std::size_t>(v)].store(static_cast<float>(x), std::memory_order_relaxed);
    };
    set(kInputCoefficient, kInputFilterB / 127.0);
    const double p = kMix / 127.0;
    set(kWet, p < 0.5 ? 1.5 * p : 0.5 + 0.5 * p);
    set(kLowPass, 1.0 - kLoopLowPass / 127.0);
    const double hp = kLoopHighPass;
    // The pole is negative because Process subtracts it: setting 75 gives 0.5315 - 1.4 = -0.8685.
    // The gain (1 - pole) / 2 = 0.934 then passes the highest frequencies at unity.
    const double pole = hp / 127.0 < 0.5 ? 0.0007874016 * hp - 1.0 : 0.0070866146 * hp - 1.4;
    set(kHighPassPole, pole);
    set(kHighPassGain, 0.5 - 0.5 * pole);
    increment_.store(static_cast<std::int32_t>((kModulationRate / 127.0) * kIncrementPerHz),
                     std::memory_order_relaxed);
    set(kModulationDepth, kModulationDepthSetting * kModulationDepthScale);
    delayTarget_.store(static_cast<float>(DelayFor(t)), std::memory_order_relaxed);
    set(kSaturation, kSaturationSetting / 127.0);
    set(kFeedbackGain, FeedbackGainFor(t, f));
}

int OrvaneFxTapeEcho::SetParameter(int index, int value) {
    // The second modulo is for negative input, where % leaves a negative remainder: -1 becomes
    // 127.
    const int v = ((value % 128) + 128) % 128;
    if (index == kTime) {
        time_.store(v, std::memory_order_relaxed);
    } else if (index == kFeedback) {
        feedback_.store(v, std::memory_order_relaxed);
    } else {
        return value;
    }
    // A new time changes the feedback gain as well, since the loss per pass depends on the delay
    // length.
    SetupNextCoef_();
    return v;
}

void OrvaneFxTapeEcho::Reset() {
    std::uint8_t* block = allocator_.TakeBlock();
    // Clearing both lines removes old echoes; write_ can keep its position, as the lines are zero
    // everywhere.
    std::memset(block, 0, kReservedBytes);
    lines_[0] = reinterpret_cast<float*>(block);
    lines_[1] = lines_[0] + kLineLength;
    for (std::size_t v = 0; v < kValueCount; ++v) {
        current_[v] = targets_[v].load(std::memory_order_relaxed);
    }
    delay_ = delayTarget_.load(std::memory_order_relaxed);
    channels_ = {};
    phase_ = 0;
}

void OrvaneFxTapeEcho::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxTapeEcho::Process(float** channels, unsigned frames) {
    if (lines_[0] == nullptr) {
        return; // not reset yet: no lines, the block passes unchanged
    }
    std::array<float, kValueCount> targets;
    for (std::size_t v = 0; v < kValueCount; ++v) {
        targets[v] = targets_[v].load(std::memory_order_relaxed);
    }
    const float delayTarget = delayTarget_.load(std::memory_order_relaxed);
    const auto increment = static_cast<std::uint32_t>(increment_.load(std::memory_order_relaxed));
    const float r = timeConstantFlag_ ? kImmediate : kSmoothing;
    const float q = timeConstantFlag_ ? kImmediate : kDelayGlide;
    DueMessageReader messages(midiMessages_);
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        for (std::size_t v = 0; v < kValueCount; ++v) {
            current_[v] = Glide(current_[v], targets[v], r);
        }
        // The read point drifts to a new delay over thousands of samples, so a time change bends
        // the pitch of the echoes instead of jumping.
        delay_ = ArriveAt(delay_, delay_ + (delayTarget - delay_) * q, delayTarget);
        const float inputCoefficient = current_[kInputCoefficient];
        const float saturation = current_[kSaturation];
        const float lowPass = current_[kLowPass];
        const float highPassGain = current_[kHighPassGain];
        const float highPassPole = current_[kHighPassPole];

        phase_ += increment;
        const float u = static_cast<float>(static_cast<std::int32_t>(phase_)) * kInversePhaseHalfRange;
        // For u from -1 to 1 this stays between 0 and 1: u = 0 gives 0.5, 0.5 gives 0 and -0.5
        // gives 1. The modulation thus only lengthens the delay, by up to 7 * 3.47 = 24.3 samples.
        const float wobble = 2.0f * u * (std::fabs(u) - 1.0f) + 0.5f;
        const float readDelay = std::max(wobble * current_[kModulationDepth] + delay_, 0.0f);

        for (std::size_t c = 0; c < 2; ++c) {
            Channel& s = channels_[c];
            float* line = lines_[c];
            const float x = channels[c][i];
            s.inputA += (x - s.inputA) * inputCoefficient;
            s.inputB += (s.inputA - s.inputB) * inputCoefficient;
            // The clamp must precede the cubic, whose sign flips beyond 1.41 at full saturation: 2
            // would become -4. Within the range, 0.5 becomes 0.875 and 1 stays 1.
            float v = std::clamp(s.inputB + s.feedback, -1.0f, 1.0f);
            v *= 1.0f + saturation * (1.0f - v * v);
            const float lowNew = s.lowPass + (v - s.lowPass) * lowPass;
            // The high-pass works on the change of the low-pass output, so s.lowPass must still
            // hold the previous frame's value here.
            s.highPass = FlushTiny(highPassGain * (lowNew - s.lowPass) - highPassPole * s.highPass);
            s.lowPass = FlushTiny(lowNew);
            line[write_] = s.highPass * kTapSign;
            s.feedback =
                FlushTiny(ReadInterpolated(line, write_, readDelay, kLineMask) * current_[kFeedbackGain]);
            channels[c][i] = x + current_[kWet] * s.feedback;
        }
        write_ = (write_ + 1) & kLineMask;
    }
    for (Channel& s : channels_) {
        FlushTinyInPlace(s.inputA);
        FlushTinyInPlace(s.inputB);
    }
}

} // namespace vesk::bramel::effect::TapeEchoImpl
