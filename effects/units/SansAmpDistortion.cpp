#include "effects/units/SansAmpDistortion.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"

#include <algorithm>
#include <cstring>

namespace vesk::bramel::effect {

namespace {

using namespace ambiencefx;
using Section = SectionCoefficients;

// Fixed voicing (b0, b1, b2, a1, a2).
constexpr Section kFilterBank1[3] = {
    {0.997159004f, -0.997159004f, 0.0f, -0.994316995f, 0.0f}, // high-pass, 40 Hz
    {0.844519019f, -1.666928053f, 0.822408974f, -1.420819998f, 0.460034996f},
    {1.0f, -1.973417044f, 0.988840997f, -1.976884961f, 0.97696197f},
};
constexpr Section kFilterBank2[3] = {
    {0.316365004f, -0.301461011f, 0.0f, -0.985095978f, 0.0f},
    {0.398961991f, 0.166483f, -0.020901f, -1.076531053f, 0.621074021f},
    {0.925679028f, -1.786600947f, 0.864180982f, -1.786600947f, 0.78986001f},
};
constexpr Section kOutputHighPass = {0.997866988f, -0.997866988f, 0.0f, -0.99573499f, 0.0f}; // 30 Hz
constexpr Section kTrebleFilter = {0.349997818f, -0.160181195f, 0.0f, -0.810183406f, 0.0f};
constexpr Section kBassFilter = {0.959270716f, -1.880678058f, 0.921598196f, -1.880678058f, 0.880868912f};

constexpr float kInputLimit = 0.5f;
constexpr float kPathGain = 6.0f;
constexpr float kDriveInputScale = 0.4f;
constexpr float kPresenceMix = 31.6f;
constexpr float kClipGain = 100.0f;
constexpr float kControlScale = 0.01f;
constexpr float kControlKeep = 0.99f;
constexpr unsigned kControlBit = 128; // control steps run while this bit of the sample index is clear

constexpr float kDriveBase = 0.5f;
constexpr float kDriveStep = 0.003937008f;
constexpr float kLevelStep = 0.0023622047f;

// Drive and presence filters: ratios of polynomials in the control a (no a^2 terms).
constexpr double kDriveDen0 = -1244178744.0, kDriveDen1 = 1204432472.0;
constexpr double kDriveNum = -5368709.0;
constexpr double kDriveA10 = 908065015.0, kDriveA11 = -879056162.0;
constexpr double kPresenceDen0 = -1083408180.0, kPresenceDen1 = 1037411563.0;
constexpr double kPresenceNum = 14797550.0;
constexpr double kPresenceA10 = 1850610579.0, kPresenceA11 = -1794567359.0;
constexpr double kPresenceA20 = -773557404.0, kPresenceA21 = 757155796.0;

float Unit(int value) {
    return static_cast<float>(std::clamp(value, 0, kMaxEditValue)) / kMaxEditValue;
}

} // namespace

float SansAmpDistortion::ThirdOrderState::Run(const ThirdOrder& c, float x) {
    const float y = c.b[0] * x + c.b[1] * u[0] + c.b[2] * u[1] + c.b[3] * u[2] - c.a[1] * p[0] -
                    c.a[2] * p[1] - c.a[3] * p[2];
    u = {x, u[0], u[1]};
    p = {y, p[0], p[1]};
    return y;
}

void SansAmpDistortion::ThirdOrderState::Flush() {
    for (float& v : u) {
        FlushTinyInPlace(v);
    }
    for (float& v : p) {
        FlushTinyInPlace(v);
    }
}

SansAmpDistortion::ThirdOrder SansAmpDistortion::DriveCoefficients(double a) {
    const double d = kDriveDen0 + kDriveDen1 * a;
    ThirdOrder c;
    c.b[0] = c.b[1] = static_cast<float>(kDriveNum / d);
    c.a[1] = static_cast<float>((kDriveA10 + kDriveA11 * a) / d);
    return c;
}

SansAmpDistortion::ThirdOrder SansAmpDistortion::PresenceCoefficients(double a) {
    const double d = kPresenceDen0 + kPresenceDen1 * a;
    ThirdOrder c;
    c.b[0] = static_cast<float>(-kPresenceNum / d);
    c.b[2] = static_cast<float>(kPresenceNum / d);
    c.a[1] = static_cast<float>((kPresenceA10 + kPresenceA11 * a) / d);
    c.a[2] = static_cast<float>((kPresenceA20 + kPresenceA21 * a) / d);
    return c;
}

SansAmpDistortion::SansAmpDistortion() {
    ClearState_();
    UpdateToneBlends_();
    calculateDriveCoeffs();
    calculatePresenceCoeffs();
}

void SansAmpDistortion::calculateDriveCoeffs() {
    const ThirdOrder c = DriveCoefficients(drive_.load(std::memory_order_relaxed));
    driveShared_[0].store(c.b[0], std::memory_order_relaxed);
    driveShared_[1].store(c.b[1], std::memory_order_relaxed);
    driveShared_[2].store(c.a[1], std::memory_order_relaxed);
}

void SansAmpDistortion::calculatePresenceCoeffs() {
    // Once the smoothing has come to rest the value repeats: the coefficients it gave still hold.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &presenceSmoothed_, sizeof bits);
    if (presenceComputed_ && bits == presenceBits_)
        return;
    presence_ = PresenceCoefficients(presenceSmoothed_);
    presenceBits_ = bits;
    presenceComputed_ = true;
}

void SansAmpDistortion::UpdateToneBlends_() {
    trebleBlend_ = 1.0f - 2.0f * trebleSmoothed_;
    bassBlend_ = 1.0f - 2.0f * bassSmoothed_;
}

void SansAmpDistortion::ControlStep_() {
    trebleSmoothed_ = kControlKeep * (trebleSmoothed_ + trebleTarget_.load(std::memory_order_relaxed));
    bassSmoothed_ = kControlKeep * (bassSmoothed_ + bassTarget_.load(std::memory_order_relaxed));
    presenceSmoothed_ = kControlKeep * (presenceSmoothed_ + presenceTarget_.load(std::memory_order_relaxed));
    UpdateToneBlends_();
    calculatePresenceCoeffs();
}

int SansAmpDistortion::SetParameter(int id, int value) {
    const float v = Unit(value);
    const int clamped = std::clamp(value, 0, kMaxEditValue);
    switch (id) {
    case kDrive:
        drive_.store(kDriveBase + static_cast<float>(clamped) * kDriveStep, std::memory_order_relaxed);
        calculateDriveCoeffs();
        inputGain_.store((0.4f + 0.6f * v * v) * (0.4f + 0.6f * v * v), std::memory_order_relaxed);
        level_.store(1.0f - static_cast<float>(clamped) * kLevelStep, std::memory_order_relaxed);
        break;
    case kTone:
        // The filters, blends and presence coefficients follow at the audio thread's next control step.
        trebleTarget_.store(kControlScale * (0.4f + 0.6f * v), std::memory_order_relaxed);
        bassTarget_.store(kControlScale * (1.0f - 0.6f * v), std::memory_order_relaxed);
        presenceTarget_.store(kControlScale * 0.9f * v, std::memory_order_relaxed);
        break;
    case kEditInternal:
        editInternal_.store(static_cast<int>(v + 0.5f) != 0, std::memory_order_relaxed);
        break;
    default:
        if (id >= kFirstInternalEdit && id <= kLastInternalEdit &&
            editInternal_.load(std::memory_order_relaxed)) {
            setParameterInternal(id - 2, v);
        }
        break;
    }
    return 0;
}

void SansAmpDistortion::setParameterInternal(int index, float x) {
    switch (index) {
    case kInputGain:
        inputGain_.store(x * x, std::memory_order_relaxed);
        break;
    case kBlend:
        blend_.store(x, std::memory_order_relaxed);
        break;
    case kTreble:
        trebleTarget_.store(kControlScale * x, std::memory_order_relaxed);
        break;
    case kBass:
        bassTarget_.store(kControlScale * x, std::memory_order_relaxed);
        break;
    case kDriveValue:
        drive_.store(x, std::memory_order_relaxed);
        calculateDriveCoeffs();
        break;
    case kPresence:
        presenceTarget_.store(kControlScale * x, std::memory_order_relaxed);
        break;
    case kLevel:
        level_.store(x, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void SansAmpDistortion::ClearState_() {
    bank1_ = {};
    bank2_ = {};
    presenceState_ = {};
    driveState_ = {};
    outputHighPass_ = {};
    trebleState_ = {};
    bassState_ = {};
}

void SansAmpDistortion::Reset() {
    ClearState_();
    UpdateToneBlends_();
    calculateDriveCoeffs();
    calculatePresenceCoeffs();
}

void SansAmpDistortion::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void SansAmpDistortion::Process(float** channels, unsigned frames) {
    const float inputGain = inputGain_.load(std::memory_order_relaxed);
    const float blend = blend_.load(std::memory_order_relaxed);
    const float level = level_.load(std::memory_order_relaxed);
    ThirdOrder drive;
    drive.b[0] = driveShared_[0].load(std::memory_order_relaxed);
    drive.b[1] = driveShared_[1].load(std::memory_order_relaxed);
    drive.a[1] = driveShared_[2].load(std::memory_order_relaxed);
    DueMessageReader messages(midiMessages_);
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        if ((i & kControlBit) == 0) {
            ControlStep_();
        }
        std::array<float, 2> clean;
        for (std::size_t c = 0; c < 2; ++c) {
            clean[c] = std::clamp(channels[c][i] * inputGain, -kInputLimit, kInputLimit);
        }
        float y = clean[0];
        for (std::size_t s = 0; s < 3; ++s) {
            y = bank1_[s].Run(kFilterBank1[s], y);
        }
        const float u = kPathGain * y;
        const float p = presenceState_.Run(presence_, u);
        const float e = driveState_.Run(drive, kDriveInputScale * (u + kPresenceMix * p));
        float z = std::clamp(std::clamp(kClipGain * e, -1.0f, 1.0f) + u, -1.0f, 1.0f);
        for (std::size_t s = 0; s < 3; ++s) {
            z = bank2_[s].Run(kFilterBank2[s], z);
        }
        for (std::size_t c = 0; c < 2; ++c) {
            const float g = blend * z + (1.0f - blend) * clean[c];
            const float h = outputHighPass_[c].Run(kOutputHighPass, g);
            const float t = trebleState_[c].Run(kTrebleFilter, h) * trebleBlend_ + h * (1.0f - trebleBlend_);
            const float b = bassState_[c].Run(kBassFilter, t) * bassBlend_ + t * (1.0f - bassBlend_);
            channels[c][i] = b * level;
        }
    }
    for (auto& s : bank1_) {
        s.Flush();
    }
    for (auto& s : bank2_) {
        s.Flush();
    }
    presenceState_.Flush();
    driveState_.Flush();
    for (std::size_t c = 0; c < 2; ++c) {
        outputHighPass_[c].Flush();
        trebleState_[c].Flush();
        bassState_[c].Flush();
    }
}

} // namespace vesk::bramel::effect
