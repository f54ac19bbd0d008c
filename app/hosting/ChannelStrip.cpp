/*
 * Turns level, pan, send and mute settings into gain targets per side and glides the audio toward
 * them. setParameter quantizes a normalized value, stores the integer and recomputes the targets;
 * process2 first drains queued changes through it, then smooths, scales and meters one block.
 * Chunks hold the stored integers and come back through setParameter, so restoring a strip
 * rebuilds its gains as well. Targets and smoothed gains are plain members and only the meter
 * peaks are atomic, so parameter changes must not run beside process2. A small mixer plug-in at
 * the end sums stereo pairs.
 */
#include "app/hosting/ChannelStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/hosting/AppEffectSupport.h"
#include "app/hosting/ParameterRingDrain.h"
#include "core/param/CParameter.h"
#include "platform/audio/DenormalGuard.h"

namespace vesk::morv {

namespace {

// Integer range, default and display step of one parameter. The stored value is the integer; hosts
// see it normalized.
struct StripRow {
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;
    float step;
};

// Indexed by ChannelStrip::Parameter, so the rows must keep the order of that enum. Both
// setParameter and setChunk take the number of steps from maximum, 128 for Level and 2 for Mute.
constexpr StripRow kRows[ChannelStrip::kNumParameters] = {
    {"Level", 0, 127, 101, 1.0f / 127.0f},
    {"Pan", 0, 127, 64, 1.0f / 127.0f},
    {"Send1", 0, 127, 0, 1.0f / 127.0f},
    {"Send2", 0, 127, 0, 1.0f / 127.0f},
    {"Mute", 0, 1, 0, 1.0f},
    {"Solo", 0, 1, 0, 1.0f},
};

// Per-sample smoothing of the gains: target x a + smoothed x (1 - a).
constexpr float kGainSmoothing = 0.003112888f;
constexpr std::int32_t kPanCenter = 64;
constexpr std::int32_t kPanWidest = 63;

// Linear gain per Level step (101 is 0 dB, 127 is +6 dB).
constexpr std::array<float, ChannelStrip::kCurveSize> kLevelCurve = {
    0.0f,      0.000245f, 0.000324f, 0.000427f, 0.000562f, 0.00075f,  0.000989f, 0.001318f, 0.001758f,
    0.002371f, 0.003162f, 0.004217f, 0.005623f, 0.007499f, 0.01f,     0.01122f,  0.012589f, 0.014125f,
    0.015849f, 0.017783f, 0.019953f, 0.022387f, 0.025119f, 0.028184f, 0.031623f, 0.035075f, 0.038905f,
    0.043152f, 0.047863f, 0.053088f, 0.058884f, 0.066069f, 0.073282f, 0.081283f, 0.090157f, 0.1f,
    0.105925f, 0.110917f, 0.11749f,  0.123027f, 0.130317f, 0.136458f, 0.144544f, 0.151356f, 0.160325f,
    0.16788f,  0.177828f, 0.188365f, 0.197242f, 0.20893f,  0.218776f, 0.231739f, 0.242661f, 0.25704f,
    0.269153f, 0.285102f, 0.298538f, 0.316228f, 0.323594f, 0.331131f, 0.342768f, 0.350752f, 0.358922f,
    0.371535f, 0.380189f, 0.389045f, 0.398107f, 0.412098f, 0.421697f, 0.431519f, 0.44157f,  0.457088f,
    0.467735f, 0.47863f,  0.49545f,  0.506991f, 0.5188f,   0.530884f, 0.549541f, 0.562341f, 0.57544f,
    0.588844f, 0.609537f, 0.623735f, 0.638263f, 0.660693f, 0.676083f, 0.691831f, 0.707946f, 0.732825f,
    0.749894f, 0.767361f, 0.794328f, 0.812831f, 0.831764f, 0.851138f, 0.881049f, 0.901571f, 0.922571f,
    0.944061f, 0.977237f, 1.0f,      1.02329f,  1.05925f,  1.08393f,  1.10917f,  1.13501f,  1.1749f,
    1.20226f,  1.23027f,  1.2735f,   1.30317f,  1.33352f,  1.38038f,  1.41254f,  1.44544f,  1.49624f,
    1.53109f,  1.56675f,  1.62181f,  1.65959f,  1.69824f,  1.7378f,   1.79887f,  1.84077f,  1.88365f,
    1.94984f,  1.99526f,
};

// Right-side pan gain for steps 0 to 64; from 65 on the right side is at full gain.
constexpr float kPanRightLow[65] = {
    0.0f,      0.0f,      0.022481f, 0.044961f, 0.067439f, 0.089916f, 0.112381f, 0.134848f, 0.157335f,
    0.179824f, 0.202324f, 0.224814f, 0.247239f, 0.269678f, 0.29217f,  0.314659f, 0.337138f, 0.359657f,
    0.382295f, 0.404855f, 0.427215f, 0.449633f, 0.472174f, 0.494636f, 0.516943f, 0.539371f, 0.562003f,
    0.58452f,  0.606869f, 0.629286f, 0.651789f, 0.674268f, 0.69672f,  0.711922f, 0.719875f, 0.727921f,
    0.736049f, 0.744279f, 0.752587f, 0.760736f, 0.768776f, 0.77721f,  0.78588f,  0.794675f, 0.803537f,
    0.812533f, 0.821591f, 0.830438f, 0.839204f, 0.848484f, 0.857936f, 0.86755f,  0.877211f, 0.887045f,
    0.89692f,  0.906525f, 0.916081f, 0.926292f, 0.936596f, 0.947107f, 0.957638f, 0.968389f, 0.979154f,
    0.989582f, 1.0f,
};

// Turning the pan only lowers the far side. At step 32 the right gain is 0.69672 while the left,
// read from entry 96, stays at 1; at step 64 both are 1.
constexpr std::array<float, ChannelStrip::kCurveSize> makePanRight() {
    std::array<float, ChannelStrip::kCurveSize> curve{};
    for (int v = 0; v < ChannelStrip::kCurveSize; ++v)
        curve[static_cast<std::size_t>(v)] = v <= 64 ? kPanRightLow[v] : 1.0f;
    return curve;
}
constexpr std::array<float, ChannelStrip::kCurveSize> kPanRight = makePanRight();

// The left side mirrors the right: entry v is the right entry 128 - v, entry 0 full gain.
constexpr std::array<float, ChannelStrip::kCurveSize> makePanLeft() {
    std::array<float, ChannelStrip::kCurveSize> curve{};
    // Entry 0 is set by hand because its mirror would be entry 128, one past the table. Step 1
    // mirrors entry 127 (1.0) and step 127 mirrors entry 1 (0.0), so both ends are reached.
    curve[0] = 1.0f;
    for (int v = 1; v < ChannelStrip::kCurveSize; ++v)
        curve[static_cast<std::size_t>(v)] = kPanRight[static_cast<std::size_t>(128 - v)];
    return curve;
}
constexpr std::array<float, ChannelStrip::kCurveSize> kPanLeft = makePanLeft();

// The format must take exactly one int. snprintf cuts longer text to the 32-byte buffer and still
// terminates it.
std::string printf1(const char* format, std::int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

const std::array<float, ChannelStrip::kCurveSize>& ChannelStrip::LevelCurve() {
    return kLevelCurve;
}
const std::array<float, ChannelStrip::kCurveSize>& ChannelStrip::PanLeftCurve() {
    return kPanLeft;
}
const std::array<float, ChannelStrip::kCurveSize>& ChannelStrip::PanRightCurve() {
    return kPanRight;
}

// Only the integers are filled in here. The gain members start at the matching values in the class
// (level entry 101 is 1.0, pan entry 64 is 1.0 on both sides, send 0), so a changed default in
// kRows needs the same change there, or display and sound disagree.
ChannelStrip::ChannelStrip() {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        values_[i] = kRows[i].defaultValue;
    }
}

void ChannelStrip::setParameter(std::int32_t index, float x) {
    if (index < 0 || index >= kNumParameters) {
        return;
    }
    const StripRow& row = kRows[index];
    // The result indexes the 128-entry curves without a further check, so it has to stay within 0
    // to maximum.
    const std::int32_t v = CParameter::QuantizeToInt(x, row.maximum + 1, 0);
    values_[static_cast<std::size_t>(index)] = v;
    const auto step = static_cast<std::size_t>(v);
    switch (index) {
    case kLevel:
        level_ = {kLevelCurve[step], kLevelCurve[step]};
        break;
    case kPan:
        pan_ = {kPanLeft[step], kPanRight[step]};
        break;
    case kSend1:
        // The send gain is the square of the unrounded x, not of the stored step, so x = 0.5 gives
        // 0.25. The squaring gives finer control at the low end.
        send_ = {x * x, x * x};
        break;
    case kSend2:
        return; // stored only
    case kMute:
        mute_.fill(v == 1 ? 0.0f : 1.0f);
        break;
    case kSolo:
        solo_.fill(1.0f);
        break;
    default:
        return;
    }
    updateTargets_();
}

// The send target contains the whole main target, so level, pan and mute act on the effect bus
// too, although process2 applies it to the strip's input. With level 0.5, centre pan and send
// 0.25, the main target is 0.5 and the send target 0.125; a mute brings both to 0.
void ChannelStrip::updateTargets_() {
    for (std::size_t side = 0; side < 2; ++side) {
        mainTarget_[side] = level_[side] * pan_[side] * mute_[side] * solo_[side];
        sendTarget_[side] = send_[side] * mainTarget_[side];
    }
}

float ChannelStrip::getParameter(std::int32_t index) const {
    if (index < 0 || index >= kNumParameters) {
        return 0.0f;
    }
    const StripRow& row = kRows[index];
    // Every minimum is 0, so the stored value needs no offset: Level 101 reads as 101 / 127, about
    // 0.795, and a switch reads as 0 or 1.
    return static_cast<float>(values_[static_cast<std::size_t>(index)]) /
           static_cast<float>(row.maximum - row.minimum);
}

std::int32_t ChannelStrip::GetStoredValue(std::int32_t index) const {
    return index >= 0 && index < kNumParameters ? values_[static_cast<std::size_t>(index)] : 0;
}

bool ChannelStrip::getParameterDescription(std::int32_t index, ParameterDescription& out) {
    if (index < 0 || index >= kNumParameters) {
        return false;
    }
    const StripRow& row = kRows[index];
    out = ParameterDescription{};
    // Copying at most kNameSize - 1 characters leaves the last byte as the reset above set it, so
    // the reset must come first.
    std::strncpy(out.name, row.name, ParameterDescription::kNameSize - 1);
    out.minimum = static_cast<float>(row.minimum);
    out.maximum = static_cast<float>(row.maximum);
    out.defaultValue = static_cast<float>(row.defaultValue);
    out.step = row.step;
    return true;
}

std::string ChannelStrip::FormatParameter(std::int32_t index, std::int32_t value) {
    switch (index) {
    case kLevel:
    case kSend1:
    case kSend2:
        return printf1("%3d", value);
    case kPan:
        if (value < 0 || value > 127)
            return {};
        if (value < kPanCenter)
            return printf1("L%02d", std::min(kPanCenter - value, kPanWidest));
        if (value == kPanCenter)
            return "Center";
        return printf1("R%02d", value - kPanCenter);
    case kMute:
    case kSolo:
        return value == 0 ? "Off" : (value == 1 ? "On" : "");
    default:
        return printf1("%03d", value);
    }
}

std::string ChannelStrip::getParameterDisplay(std::int32_t index) {
    return FormatParameter(index, GetStoredValue(index));
}

void ChannelStrip::getChunk(void** data, std::uint32_t* size) {
    if (data == nullptr || size == nullptr) {
        return;
    }
    // The strip keeps no pointer to this block, so the receiver owns it and has to release it with
    // free. A failed allocation reports a null pointer and size 0.
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(kChunkSize));
    *data = bytes;
    *size = bytes != nullptr ? static_cast<std::uint32_t>(kChunkSize) : 0;
    if (bytes == nullptr) {
        return;
    }
    effect::appfx::writeInt32(bytes, static_cast<std::int32_t>(kChunkVersion));
    effect::appfx::writeInt32(bytes + 4, static_cast<std::int32_t>(kChunkMagic));
    // The values follow the 8 header bytes: 8 + 6 x 4 = 32, which is kChunkSize. Another parameter
    // would write past the block unless kChunkSize grows with it, and setChunk would then refuse
    // chunks of the old size.
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        effect::appfx::writeInt32(bytes + 8 + 4 * i, values_[static_cast<std::size_t>(i)]);
    }
}

void ChannelStrip::setChunk(const void* data, std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The size is tested before the header is read, so a short chunk is never read past its end.
    if (bytes == nullptr || size != kChunkSize ||
        static_cast<std::uint32_t>(effect::appfx::readInt32(bytes)) != kChunkVersion ||
        static_cast<std::uint32_t>(effect::appfx::readInt32(bytes + 4)) != kChunkMagic) {
        return;
    }
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        const StripRow& row = kRows[i];
        const std::int32_t v = effect::appfx::readInt32(bytes + 8 + 4 * i);
        // The step count must equal the one setParameter quantizes with, or a stored integer could
        // come back as a neighbouring step. Only the targets change here; the smoothed gains glide
        // to them in the following blocks.
        setParameter(i, CParameter::RegulateFromInt(v, row.maximum + 1 - row.minimum, 0));
    }
}

float ChannelStrip::TakePeakLevel(int channel) const {
    if (channel < 0 || channel > 1) {
        return 0.0f;
    }
    // Reading and clearing are one atomic step, so a peak stored by the render thread cannot
    // vanish between them. Relaxed order is enough because no other data depends on the peak.
    return peak_[static_cast<std::size_t>(channel)].exchange(0.0f, std::memory_order_relaxed);
}

void ChannelStrip::process2(ProcessDataStructure& data) {
    // Has to live until the return: a gain gliding to 0 after a mute passes through ever smaller
    // values, which could otherwise become slow denormal numbers.
    orvane::platform::audio::DenormalGuard flush;
    // Drained before the buffer checks, so queued changes take effect even in a call without
    // audio, and before the targets are copied below, so they apply from this block's first
    // sample.
    if (drainParameterRing(data, [this](std::int32_t i, float v) { setParameter(i, v); })) {
        notifyParametersChanged_();
    }
    if (data.inputs == nullptr || data.outputs == nullptr || data.frames == 0) {
        return;
    }
    const float* in[2] = {data.inputs[0], data.inputs[1]};
    float* main[2] = {data.outputs[0], data.outputs[1]};
    float* send[2] = {nullptr, nullptr};
    if (data.outputCount >= 4) {
        send[0] = data.outputs[2];
        send[1] = data.outputs[3];
    }
    constexpr float a = kGainSmoothing;
    constexpr float b = 1.0f - kGainSmoothing;
    // Both sides in one pass: the four smoothing chains run side by side.
    float mainL = mainSmoothed_[0], mainR = mainSmoothed_[1];
    float sendL = sendSmoothed_[0], sendR = sendSmoothed_[1];
    // The targets cannot change inside the loop, so the product with a is taken once per block. A
    // gain covers about 63 % of its way in 321 samples: after a mute, 1.0 has fallen to about
    // 0.37.
    const float mainTargetL = mainTarget_[0] * a, mainTargetR = mainTarget_[1] * a;
    const float sendTargetL = sendTarget_[0] * a, sendTargetR = sendTarget_[1] * a;
    float peakL = 0.0f, peakR = 0.0f;
    const float* inL = in[0];
    const float* inR = in[1];
    float* outL = main[0];
    float* outR = main[1];
    float* sendOutL = send[0];
    float* sendOutR = send[1];
    for (std::uint32_t n = 0; n < data.frames; ++n) {
        mainL = mainTargetL + mainL * b;
        mainR = mainTargetR + mainR * b;
        // The send gains advance even without send outputs, so they are up to date when a later
        // block has them.
        sendL = sendTargetL + sendL * b;
        sendR = sendTargetR + sendR * b;
        // Both inputs are read before anything is written for this sample, so the main outputs may
        // use the same buffers as the inputs.
        const float xL = inL[n];
        const float xR = inR[n];
        const float yL = xL * mainL;
        const float yR = xR * mainR;
        peakL = std::max(peakL, std::fabs(yL));
        peakR = std::max(peakR, std::fabs(yR));
        outL[n] = yL;
        outR[n] = yR;
        if (sendOutL != nullptr) {
            sendOutL[n] = xL * sendL;
            sendOutR[n] = xR * sendR;
        }
    }
    const float peaks[2] = {peakL, peakR};
    float* smoothed[2][2] = {{&mainL, &mainR}, {&sendL, &sendR}};
    for (std::size_t side = 0; side < 2; ++side) {
        // The smoother only approaches its target by a fraction of the distance left, so each gain
        // is settled against its target once per block, outside the sample loop.
        effect::appfx::snapToTarget(*smoothed[0][side], mainTarget_[side]);
        effect::appfx::snapToTarget(*smoothed[1][side], sendTarget_[side]);
        std::atomic<float>& held = peak_[side];
        // Keeps the largest peak until a meter takes it. If a meter takes the held value between
        // this load and the store, nothing is lost: a block peak that is not stored was no larger
        // than the value just taken.
        if (peaks[side] > held.load(std::memory_order_relaxed)) {
            held.store(peaks[side], std::memory_order_relaxed);
        }
    }
    mainSmoothed_ = {mainL, mainR};
    sendSmoothed_ = {sendL, sendR};
}

bool PXMixerPlugin::getParameterDescription(std::int32_t, ParameterDescription& out) {
    out = ParameterDescription{};
    std::strncpy(out.name, "N/A", ParameterDescription::kNameSize - 1);
    out.minimum = 0.0f;
    out.maximum = 1.0f;
    out.defaultValue = 1.0f;
    out.step = 1.0f;
    return true;
}

std::string PXMixerPlugin::getParameterDisplay(std::int32_t index) {
    return index == 0 ? printf1("%03d", inputCount_) : std::string();
}

// There is no state to save, so the answer is a null pointer and size 0; each argument may be null
// on its own.
void PXMixerPlugin::getChunk(void** data, std::uint32_t* size) {
    if (data != nullptr)
        *data = nullptr;
    if (size != nullptr)
        *size = 0;
}

void PXMixerPlugin::process2(ProcessDataStructure& data) {
    if (data.outputs == nullptr || data.frames == 0) {
        return;
    }
    float* left = data.outputs[0];
    float* right = data.outputs[1];
    // Clearing comes before the input checks, so a block without inputs yields silence instead of
    // old buffer content. It also means that an output must not share a buffer with an input,
    // whose samples would be wiped before the sum.
    std::memset(left, 0, data.frames * sizeof(float));
    std::memset(right, 0, data.frames * sizeof(float));
    if (data.inputs == nullptr || data.inputCount < 2) {
        return;
    }
    // Counts the inputs of the block, not inputCount_. With 5 inputs the pairs start at 0 and 2,
    // and input 4 is left out. The sum is not scaled or limited, so it can exceed 1.0.
    for (std::int32_t pair = 0; pair + 1 < data.inputCount; pair += 2) {
        const float* inL = data.inputs[pair];
        const float* inR = data.inputs[pair + 1];
        for (std::uint32_t n = 0; n < data.frames; ++n) {
            left[n] += inL[n];
            right[n] += inR[n];
        }
    }
}

} // namespace vesk::morv
