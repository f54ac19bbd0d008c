/*
 * Renders a distortion whose driven path is mono: channel 0 passes a filter bank, a presence
 * band-pass, a drive low-pass, a clipper and a second bank, then is blended with each channel's
 * own clean signal ahead of a high-pass and the treble and bass stages. SetParameter() publishes
 * gains, targets and drive coefficients through atomics; Process() loads the block's values once
 * and smooths the tone controls itself. RunFrames_() handles resets and control steps, while
 * RunSettled_() is a faster loop for runs needing neither. Both continue the same filter
 * histories, so Process() can switch between them from run to run.
 */
#include "effects/units/SansAmpDistortion.h"

#include "effects/framework/EffectConstants.h"

#include <algorithm>
#include <bit>

#include <emmintrin.h>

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
// Applied after the clipper. The last section has b1 = a1 and b0 + b2 = 1 + a2, which gives gain 1
// at 0 Hz and at half the sample rate, with a cut in between.
constexpr Section kFilterBank2[3] = {
    {0.316365004f, -0.301461011f, 0.0f, -0.985095978f, 0.0f},
    {0.398961991f, 0.166483f, -0.020901f, -1.076531053f, 0.621074021f},
    {0.925679028f, -1.786600947f, 0.864180982f, -1.786600947f, 0.78986001f},
};
// b1 = -b0 puts the gain at 0 Hz to zero, so an offset left by the clipper does not reach the
// output.
constexpr Section kOutputHighPass = {0.997866988f, -0.997866988f, 0.0f, -0.99573499f, 0.0f}; // 30 Hz
// A high shelf: the gain is 1 at 0 Hz and falls to about 0.28 at half the sample rate.
// trebleBlend_ decides whether this becomes a cut or a boost.
constexpr Section kTrebleFilter = {0.349997818f, -0.160181195f, 0.0f, -0.810183406f, 0.0f};
// A dip to about 0.32 near 100 Hz (at 44,100 Hz), with gain 1 at both ends of the spectrum.
// bassBlend_ turns it into a cut or a boost.
constexpr Section kBassFilter = {0.959270716f, -1.880678058f, 0.921598196f, -1.880678058f, 0.880868912f};

constexpr float kInputLimit = 0.5f;
constexpr float kPathGain = 6.0f;
constexpr float kDriveInputScale = 0.4f;
constexpr float kPresenceMix = 31.6f;
constexpr float kClipGain = 100.0f;
constexpr float kControlScale = 0.01f;
constexpr float kControlKeep = 0.99f;
constexpr unsigned kControlBit = 128; // control steps run while this bit of the sample index is clear

// 0.003937008 is 0.5 / 127 and 0.0023622047 is 0.3 / 127, so over 127 steps the drive rises from
// 0.5 to 1.0 while the level falls from 1.0 to 0.7.
constexpr float kDriveBase = 0.5f;
constexpr float kDriveStep = 0.003937008f;
constexpr float kLevelStep = 0.0023622047f;

// Drive and presence filters: ratios of polynomials in the control a (no a^2 terms).
constexpr double kDriveDen0 = -1244178744.0, kDriveDen1 = 1204432472.0;
// The drive denominator stays negative for controls from 0 to 1 and reaches zero near 1.033, so a
// wider control range would need new constants. The presence denominator reaches zero near 1.044.
constexpr double kDriveNum = -5368709.0;
constexpr double kDriveA10 = 908065015.0, kDriveA11 = -879056162.0;
constexpr double kPresenceDen0 = -1083408180.0, kPresenceDen1 = 1037411563.0;
constexpr double kPresenceNum = 14797550.0;
constexpr double kPresenceA10 = 1850610579.0, kPresenceA11 = -1794567359.0;
constexpr double kPresenceA20 = -773557404.0, kPresenceA21 = 757155796.0;

float Unit(int value) {
    return static_cast<float>(std::clamp(value, 0, kMaxEditValue)) / kMaxEditValue;
}

// One step of a control's smoothing toward its target (scaled by kControlScale).
float Smoothed(float value, float target) {
    // The value rests where v = 0.99 * (v + t), that is at 99 t. A setting of 0.5 has the target
    // 0.005 and comes to rest near 0.495, not at 0.5.
    return kControlKeep * (value + target);
}

// A section y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 with b2 = a2 = 0 leaves out the two zero terms:
// a term 0 * v adds a zero, which changes no sum but one that is itself zero (only the sign of such a
// zero can differ). The histories still move on, so the frame-by-frame path can take over at any frame.
[[gnu::always_inline]] inline float RunFirstOrder(SectionState& s, const Section& c, float x) {
    const float y = c.b0 * x + c.b1 * s.x1 - c.a1 * s.y1;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// The left and right channels' histories of one section in lanes 0 and 1.
struct PairState {
    // Lanes 2 and 3 start at 0 on each load. The blended signal runs through them as well, but
    // their contents are dropped on store.
    __m128 x1, x2, y1, y2;
};

PairState LoadPair(const std::array<SectionState, 2>& s) {
    return {_mm_setr_ps(s[0].x1, s[1].x1, 0.0f, 0.0f), _mm_setr_ps(s[0].x2, s[1].x2, 0.0f, 0.0f),
            _mm_setr_ps(s[0].y1, s[1].y1, 0.0f, 0.0f), _mm_setr_ps(s[0].y2, s[1].y2, 0.0f, 0.0f)};
}

void StorePair(const PairState& p, std::array<SectionState, 2>& s) {
    // _mm_store_ps needs a 16-byte aligned address. The rows follow the order in which the braces
    // below fill a SectionState: x1, x2, y1, y2.
    alignas(16) float v[4][4];
    _mm_store_ps(v[0], p.x1);
    _mm_store_ps(v[1], p.x2);
    _mm_store_ps(v[2], p.y1);
    _mm_store_ps(v[3], p.y2);
    for (std::size_t c = 0; c < 2; ++c) {
        s[c] = {v[0][c], v[1][c], v[2][c], v[3][c]};
    }
}

[[gnu::always_inline]] inline __m128 Mul(float c, __m128 v) {
    return _mm_mul_ps(_mm_set1_ps(c), v);
}

// Moves the histories on by one frame of input x and output y; returns y.
[[gnu::always_inline]] inline __m128 Advance(PairState& s, __m128 x, __m128 y) {
    // The older history must take the newer one before that is overwritten; swapping the lines
    // would make x1 and x2 equal.
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

[[gnu::always_inline]] inline __m128 RunPair(PairState& s, const Section& c, __m128 x) {
    // The output is an argument, so it is worked out from the old histories before Advance() moves
    // them on.
    return Advance(
        s, x,
        _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(Mul(c.b0, x), Mul(c.b1, s.x1)), Mul(c.b2, s.x2)),
                              Mul(c.a1, s.y1)),
                   Mul(c.a2, s.y2)));
}

[[gnu::always_inline]] inline __m128 RunPairFirstOrder(PairState& s, const Section& c, __m128 x) {
    // The terms are added in the same order as in RunFirstOrder(). Float sums depend on their
    // order, so a rearrangement could make this path round differently from the scalar one.
    return Advance(s, x, _mm_sub_ps(_mm_add_ps(Mul(c.b0, x), Mul(c.b1, s.x1)), Mul(c.a1, s.y1)));
}

// Which sections are first-order.
static_assert(kFilterBank1[0].b2 == 0.0f && kFilterBank1[0].a2 == 0.0f);
// If a section here were given second-order terms, the first-order routines would drop them
// without notice; these checks stop the build instead.
static_assert(kFilterBank2[0].b2 == 0.0f && kFilterBank2[0].a2 == 0.0f);
static_assert(kOutputHighPass.b2 == 0.0f && kOutputHighPass.a2 == 0.0f);
static_assert(kTrebleFilter.b2 == 0.0f && kTrebleFilter.a2 == 0.0f);

} // namespace

// u and p hold the last three inputs and outputs, newest first. The output coefficient a[0] is
// taken as 1 and not read.
float SansAmpDistortion::ThirdOrderState::Run(const ThirdOrder& c, float x) {
    const float y = c.b[0] * x + c.b[1] * u[0] + c.b[2] * u[1] + c.b[3] * u[2] - c.a[1] * p[0] -
                    c.a[2] * p[1] - c.a[3] * p[2];
    // The braces are evaluated from the old elements before the assignment, so the shift needs no
    // temporary.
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

// The drive acts as the gain of a nearly fixed low-pass: a1 stays near -0.72985 for controls from
// 0 to 1, while the gain at 0 Hz goes from about 0.062 at a = 0.5 to 1.0 at a = 1. b0 = b1 gives
// silence at half the sample rate.
SansAmpDistortion::ThirdOrder SansAmpDistortion::DriveCoefficients(double a) {
    const double d = kDriveDen0 + kDriveDen1 * a;
    ThirdOrder c;
    c.b[0] = c.b[1] = static_cast<float>(kDriveNum / d);
    c.a[1] = static_cast<float>((kDriveA10 + kDriveA11 * a) / d);
    return c;
}

// With b2 = -b0 this is a band-pass, silent at 0 Hz and at half the sample rate. Its peak gain is
// 2 * b0 / (1 - a2), which rises from about 0.096 at a = 0 to 1.0 at a = 1.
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
    // This publishes valid drive coefficients for a Process() call that comes before any edit.
    calculateDriveCoeffs();
    calculatePresenceCoeffs();
}

// Runs on the thread that edits the drive, and also from Reset(). Three words are enough because
// the other drive coefficients are zero; a block already running keeps the set it loaded.
void SansAmpDistortion::calculateDriveCoeffs() {
    const ThirdOrder c = DriveCoefficients(drive_.load(std::memory_order_relaxed));
    driveShared_[0].store(c.b[0], std::memory_order_relaxed);
    driveShared_[1].store(c.b[1], std::memory_order_relaxed);
    driveShared_[2].store(c.a[1], std::memory_order_relaxed);
}

void SansAmpDistortion::calculatePresenceCoeffs() {
    // Once the smoothing has come to rest the value repeats: the coefficients it gave still hold.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(presenceSmoothed_);
    // The flag covers the first call, when presenceBits_ does not yet describe a computed set and
    // could match by chance. Comparing bits rather than values makes the test exact.
    if (presenceComputed_ && bits == presenceBits_)
        return;
    presence_ = PresenceCoefficients(presenceSmoothed_);
    presenceBits_ = bits;
    presenceComputed_ = true;
}

// The blend runs from 1 (filter output alone) through 0 (dry) to -1, where the result is twice the
// dry signal less the filtered one. A smoothed treble of 0.25 gives 0.5, an even mix; near 1 the
// shelf's cut turns into a boost of about 1.72.
void SansAmpDistortion::UpdateToneBlends_() {
    trebleBlend_ = 1.0f - 2.0f * trebleSmoothed_;
    bassBlend_ = 1.0f - 2.0f * bassSmoothed_;
}

// The blends and presence coefficients are derived from the smoothed values, so they must follow
// the three smoothing lines.
void SansAmpDistortion::ControlStep_() {
    trebleSmoothed_ = Smoothed(trebleSmoothed_, trebleTarget_.load(std::memory_order_relaxed));
    bassSmoothed_ = Smoothed(bassSmoothed_, bassTarget_.load(std::memory_order_relaxed));
    presenceSmoothed_ = Smoothed(presenceSmoothed_, presenceTarget_.load(std::memory_order_relaxed));
    UpdateToneBlends_();
    calculatePresenceCoeffs();
}

// Tries one step for each control and asks whether it would give back the very same bits. Such a
// value is a fixed point, so skipping any number of steps changes nothing; a tolerance would not
// guarantee that.
bool SansAmpDistortion::ControlsSettled_() const {
    const auto rests = [](float value, const std::atomic<float>& target) {
        const float next = Smoothed(value, target.load(std::memory_order_relaxed));
        return std::bit_cast<std::uint32_t>(next) == std::bit_cast<std::uint32_t>(value);
    };
    return rests(trebleSmoothed_, trebleTarget_) && rests(bassSmoothed_, bassTarget_) &&
           rests(presenceSmoothed_, presenceTarget_);
}

int SansAmpDistortion::SetParameter(int id, int value) {
    const float v = Unit(value);
    const int clamped = std::clamp(value, 0, kMaxEditValue);
    switch (id) {
    case kDrive:
        drive_.store(kDriveBase + static_cast<float>(clamped) * kDriveStep, std::memory_order_relaxed);
        calculateDriveCoeffs();
        // The input gain runs from 0.16 at v = 0 through 0.3025 at v = 0.5 to 1 at v = 1, and the
        // level below falls as it rises.
        inputGain_.store((0.4f + 0.6f * v * v) * (0.4f + 0.6f * v * v), std::memory_order_relaxed);
        level_.store(1.0f - static_cast<float>(clamped) * kLevelStep, std::memory_order_relaxed);
        break;
    // One control tilts the sound: treble goes from 0.4 to 1.0 while bass goes from 1.0 to 0.4,
    // both passing 0.7 at mid position, and presence rises from 0 to 0.9. The stored targets carry
    // the 0.01 scale that Smoothed() expects.
    case kTone:
        // The filters, blends and presence coefficients follow at the audio thread's next control step.
        trebleTarget_.store(kControlScale * (0.4f + 0.6f * v), std::memory_order_relaxed);
        bassTarget_.store(kControlScale * (1.0f - 0.6f * v), std::memory_order_relaxed);
        presenceTarget_.store(kControlScale * 0.9f * v, std::memory_order_relaxed);
        break;
    case kEditInternal:
        // Rounds to the nearest integer, so the switch is on from v = 0.5 up.
        editInternal_.store(static_cast<int>(v + 0.5f) != 0, std::memory_order_relaxed);
        break;
    default:
        // The single-value edits have no effect until the switch above is on; an id outside the
        // range is ignored.
        if (id >= kFirstInternalEdit && id <= kLastInternalEdit &&
            editInternal_.load(std::memory_order_relaxed)) {
            setParameterInternal(id - 2, v);
        }
        break;
    }
    return 0;
}

// Sets one stage value directly instead of through the combined drive and tone curves. It writes
// the same atomics as those edits, so a later kDrive or kTone edit replaces the values it shares;
// the blend is set here alone.
void SansAmpDistortion::setParameterInternal(int index, float x) {
    switch (index) {
    case kInputGain:
        // Squared, so 0.5 gives a gain of 0.25.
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

// Silences the filters but leaves the smoothed controls where they are, so a reset does not
// restart a glide. It can run in the middle of a block, from RunFrames_().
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
    // These values hold for the whole block; an edit that arrives meanwhile is heard from the next
    // one.
    BlockValues v{};
    v.inputGain = inputGain_.load(std::memory_order_relaxed);
    v.blend = blend_.load(std::memory_order_relaxed);
    v.level = level_.load(std::memory_order_relaxed);
    v.drive.b[0] = driveShared_[0].load(std::memory_order_relaxed);
    v.drive.b[1] = driveShared_[1].load(std::memory_order_relaxed);
    v.drive.a[1] = driveShared_[2].load(std::memory_order_relaxed);
    DueMessageReader messages(midiMessages_);
    // A message may fall due on any frame, so a block with pending messages goes through the path
    // that looks at each frame.
    if (messages.HasPending()) {
        RunFrames_(channels, 0, frames, v, &messages);
    } else {
        // Runs end where the control bit of the frame index flips; a control run whose steps would
        // change nothing is settled too.
        for (unsigned i = 0; i < frames;) {
            // Setting the low seven bits and adding 1 gives the next multiple of 128. A block of
            // 300 frames splits into 0-127, 128-255 and 256-299.
            const unsigned end = std::min(frames, (i | (kControlBit - 1)) + 1);
            // Frames 128-255 take no control steps, so that run is settled whatever the controls
            // do. A target changed after this check is picked up by a later control run.
            if ((i & kControlBit) == 0 && !ControlsSettled_()) {
                RunFrames_(channels, i, end, v, nullptr);
            } else {
                RunSettled_(channels, i, end, v);
            }
            i = end;
        }
    }
    // Both paths have put their histories back in the members by now, so flushing once here serves
    // either. Decaying feedback would otherwise reach subnormal numbers, which are slow on many
    // processors.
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

void SansAmpDistortion::RunFrames_(float** channels, unsigned begin, unsigned end, const BlockValues& v,
                                   DueMessageReader* messages) {
    for (unsigned i = begin; i < end; ++i) {
        // The reset comes before the control step and the filters, so this frame already starts
        // from cleared histories.
        if (messages != nullptr && messages->TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        if ((i & kControlBit) == 0) {
            ControlStep_();
        }
        std::array<float, 2> clean;
        for (std::size_t c = 0; c < 2; ++c) {
            clean[c] = std::clamp(channels[c][i] * v.inputGain, -kInputLimit, kInputLimit);
        }
        // The driven path takes its input from channel 0; channel 1 contributes its clean share
        // further down.
        float y = clean[0];
        for (std::size_t s = 0; s < 3; ++s) {
            y = bank1_[s].Run(kFilterBank1[s], y);
        }
        const float u = kPathGain * y;
        const float p = presenceState_.Run(presence_, u);
        const float e = driveState_.Run(v.drive, kDriveInputScale * (u + kPresenceMix * p));
        // The inner clamp saturates the driven part once e passes 0.01, and the outer one limits
        // its sum with u. With e = 0.005 and u = 0.3 the result is 0.8.
        float z = std::clamp(std::clamp(kClipGain * e, -1.0f, 1.0f) + u, -1.0f, 1.0f);
        for (std::size_t s = 0; s < 3; ++s) {
            z = bank2_[s].Run(kFilterBank2[s], z);
        }
        for (std::size_t c = 0; c < 2; ++c) {
            // Each channel gets the same driven signal but its own clean one, so the stereo image
            // comes from the dry share.
            const float g = v.blend * z + (1.0f - v.blend) * clean[c];
            const float h = outputHighPass_[c].Run(kOutputHighPass, g);
            const float t = trebleState_[c].Run(kTrebleFilter, h) * trebleBlend_ + h * (1.0f - trebleBlend_);
            const float b = bassState_[c].Run(kBassFilter, t) * bassBlend_ + t * (1.0f - bassBlend_);
            channels[c][i] = b * v.level;
        }
    }
}

// Requires that no message falls due in the run and that its control steps, if it has any, would
// change nothing. The presence coefficients and tone blends can therefore be read once, ahead of
// the loop.
void SansAmpDistortion::RunSettled_(float** channels, unsigned begin, unsigned end, const BlockValues& v) {
    float* left = channels[0];
    float* right = channels[1];
    // Writes through left and right could alias float members, so working on local copies spares
    // the compiler reloading them after each output sample.
    std::array<SectionState, 3> bank1 = bank1_;
    std::array<SectionState, 3> bank2 = bank2_;
    // Presence: b1 = b3 = a3 = 0; drive: b2 = b3 = a2 = a3 = 0 (their zero terms left out as above).
    const float pb0 = presence_.b[0], pb2 = presence_.b[2], pa1 = presence_.a[1], pa2 = presence_.a[2];
    const float db0 = v.drive.b[0], db1 = v.drive.b[1], da1 = v.drive.a[1];
    std::array<float, 3> pu = presenceState_.u, pp = presenceState_.p;
    std::array<float, 3> du = driveState_.u, dp = driveState_.p;
    PairState highPass = LoadPair(outputHighPass_);
    PairState treble = LoadPair(trebleState_);
    PairState bass = LoadPair(bassState_);
    const __m128 inputGain = _mm_set1_ps(v.inputGain);
    const __m128 blend = _mm_set1_ps(v.blend);
    const __m128 dryShare = _mm_set1_ps(1.0f - v.blend);
    const __m128 trebleBlend = _mm_set1_ps(trebleBlend_);
    const __m128 trebleDry = _mm_set1_ps(1.0f - trebleBlend_);
    const __m128 bassBlend = _mm_set1_ps(bassBlend_);
    const __m128 bassDry = _mm_set1_ps(1.0f - bassBlend_);
    const __m128 level = _mm_set1_ps(v.level);
    for (unsigned i = begin; i < end; ++i) {
        // std::clamp(x, lo, hi) lane by lane: min(hi, max(lo, x)) keeps its answer for -0 and NaN too.
        const __m128 in = _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
        const __m128 clean = _mm_min_ps(_mm_set1_ps(kInputLimit),
                                        _mm_max_ps(_mm_set1_ps(-kInputLimit), _mm_mul_ps(in, inputGain)));
        float y = RunFirstOrder(bank1[0], kFilterBank1[0], _mm_cvtss_f32(clean));
        y = bank1[1].Run(kFilterBank1[1], y);
        y = bank1[2].Run(kFilterBank1[2], y);
        const float u = kPathGain * y;
        // Must come before the shift below: pu[1] is still the input of two frames ago, as in
        // ThirdOrderState::Run().
        const float p = pb0 * u + pb2 * pu[1] - pa1 * pp[0] - pa2 * pp[1];
        pu = {u, pu[0], pu[1]};
        pp = {p, pp[0], pp[1]};
        const float x = kDriveInputScale * (u + kPresenceMix * p);
        const float e = db0 * x + db1 * du[0] - da1 * dp[0];
        du = {x, du[0], du[1]};
        dp = {e, dp[0], dp[1]};
        float z = std::clamp(std::clamp(kClipGain * e, -1.0f, 1.0f) + u, -1.0f, 1.0f);
        z = RunFirstOrder(bank2[0], kFilterBank2[0], z);
        z = bank2[1].Run(kFilterBank2[1], z);
        z = bank2[2].Run(kFilterBank2[2], z);
        // The mono driven value is copied to every lane, while clean holds left and right in lanes
        // 0 and 1.
        const __m128 g = _mm_add_ps(_mm_mul_ps(blend, _mm_set1_ps(z)), _mm_mul_ps(dryShare, clean));
        const __m128 h = RunPairFirstOrder(highPass, kOutputHighPass, g);
        const __m128 t = _mm_add_ps(_mm_mul_ps(RunPairFirstOrder(treble, kTrebleFilter, h), trebleBlend),
                                    _mm_mul_ps(h, trebleDry));
        const __m128 b =
            _mm_add_ps(_mm_mul_ps(RunPair(bass, kBassFilter, t), bassBlend), _mm_mul_ps(t, bassDry));
        const __m128 out = _mm_mul_ps(b, level);
        _mm_store_ss(left + i, out);
        // A scalar store writes lane 0, so the right channel is first moved down from lane 1.
        _mm_store_ss(right + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    // Without this write-back the next run would resume from stale histories and the output would
    // jump.
    bank1_ = bank1;
    bank2_ = bank2;
    presenceState_.u = pu;
    presenceState_.p = pp;
    driveState_.u = du;
    driveState_.p = dp;
    StorePair(highPass, outputHighPass_);
    StorePair(treble, trebleState_);
    StorePair(bass, bassState_);
}

} // namespace vesk::bramel::effect
