/*
 * Turns a stereo input into a mono rotating-speaker signal and spreads it back over two channels.
 * The mono sum passes a drive stage and a swept room delay, then splits into a horn and a rotor
 * filter cascade, whose outputs go into delay lines read at phase-dependent delays. SetupNextCoef
 * publishes targets, which Process approaches frame by frame in ProcessFrame_; once they are
 * settled, ProcessChunk_ handles whole chunks with SSE2. Both routes use the same phases,
 * histories and write index, so they can alternate. Until Reset obtains delay memory, the audio
 * passes unchanged.
 */
#include "effects/units/OrvaneFxNewRotarySpeaker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "effects/framework/DueMessageReader.h"
#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

namespace {
constexpr float kUnitScale = 0.007874016f; // 1/127
constexpr double kPhaseFullScale = 2147483647.0;
constexpr double kTwoPow32 = 4294967296.0;
// Masking replaces a modulo for indexes into the circular lines, which works only while
// kLineLength is a power of two; an index below zero then wraps to the end of the line.
constexpr unsigned kLineMask = OrvaneFxNewRotarySpeaker::kLineLength - 1;

// Drive and tone peak (about 2 kHz, 0 to +15 dB).
constexpr float kTrimScale = 0.003937008f;
// The drive factor g = value * scale + offset runs from 0.002 to 2.55. The offset keeps the
// quotient kDrivePost / g finite at value 0.
constexpr float kDriveGainScale = 0.020062992f;
constexpr float kDriveGainOffset = 0.002f;
constexpr float kDrivePost = 0.25f;
constexpr double kToneLogStep = 0.0059055123;
constexpr double kTonePeakC = 0.09527059;
constexpr double kTonePeakB0 = 0.9130164;
constexpr float kTonePeakB1 = -1.75239849f;
constexpr float kTonePeakA1 = -1.75239837f;
constexpr float kTonePeakA2 = 0.826032758f;

// Glide: (base + acc * step)^(48000/44100) per stage.
constexpr double kHornGlideBase = 0.999916077, kHornGlideStep = 8.332729e-7;
constexpr double kRotorGlideBase = 0.999959946, kRotorGlideStep = 3.9458274e-7;
constexpr double kGlideRateExponent = 1.0884354;
// Takes a speed in turns per frame back to the scale of the speed knobs, so that the gliding horn
// speed can be fed to SpeedShape, whose breakpoints are knob values.
constexpr float kKnobUnitsPerTurn = 541900.8f;

// Room delay.
constexpr std::uint32_t kRoomPhaseStep = 23120;
// The delay runs from 212 samples at phase 0 to 721 at half a turn and back. A step of 23120 in a
// 32-bit phase completes this sweep in about 185,768 frames, some 4.2 seconds at 44,100 Hz.
constexpr float kRoomDelayBase = 212.0f, kRoomDelayDepth = 509.0f;
constexpr float kRoomHighGain = 0.7860963f, kRoomHighKeep = 0.5721925f;

// Horn and rotor paths.
constexpr float kPathInputGain = 0.166666493f;
constexpr float kHornOutputPlain = -2.83724999f;
constexpr float kHornOutputSimulator = 1.11009896f;
constexpr float kRotorFirstB0 = 0.0026037022f;
constexpr float kRotorOutput = 0.776668072f;
constexpr float kHornMaxDelay = 43.65139f;
constexpr float kRotorMaxDelay = 38.3829346f;

using Section = BiquadCoefficients; // b0, b1, b2, a1, a2
// The last four sections pass their input through, so both speaker settings run seven sections
// over the same histories and the simulator can be switched without converting any state.
constexpr std::array<Section, 7> kHornPlain = {{
    {0.54264015f, -4.50011584e-8f, -0.542640686f, -1.37239122f, 0.444843948f},
    {0.365546465f, -4.4448683e-8f, -0.365546972f, -1.06101286f, 0.548105776f},
    {0.285200745f, -3.67826765e-8f, -0.285201192f, -1.89573741f, 0.909218073f},
    {1, 0, 0, 0, 0},
    {1, 0, 0, 0, 0},
    {1, 0, 0, 0, 0},
    {1, 0, 0, 0, 0},
}};
constexpr std::array<Section, 7> kHornSimulator = {{
    {0.829131484f, -1.59994018f, 0.772460938f, -1.86719632f, 0.881962895f},
    {0.429721385f, -0.699552357f, 0.292509675f, -1.81084192f, 0.869547069f},
    {0.871525168f, -0.903559923f, 0.317726433f, -1.36041486f, 0.790556669f},
    {1.00338519f, -1.88692856f, 0.887121677f, -1.96327889f, 0.971925974f},
    {0.841009676f, -1.44537938f, 0.621015728f, -1.68882298f, 0.783679903f},
    {0.410225898f, -0.461730719f, 0.190470889f, -1.60335648f, 0.796463609f},
    {0.715015352f, 0.373927414f, 0.0145519497f, 0.0846905485f, 0.00179312006f},
}};
// Sixth-order Butterworth low-pass at 800 Hz.
constexpr std::array<Section, 3> kRotor = {{
    {0.0156222302f, 0.0312449392f, 0.0156222302f, -1.83908021f, 0.851097643f},
    {0.00384511007f, 0.00769022014f, 0.00384511007f, -1.79029334f, 0.801991045f},
    {0.00252198009f, 0.00504443981f, 0.00252198009f, -1.93018544f, 0.942798316f},
}};

// Read as signed, a phase in the second half of a turn becomes negative, so the result is a ramp
// whose magnitude is 0 at phase 0 and peaks at half a turn.
float PhaseToUnit(std::uint32_t phase) {
    return static_cast<float>(static_cast<std::int32_t>(phase)) * instrumentfx::kPhaseToUnit;
}

// The drive's curve of the trimmed mono input (the tone peak follows).
[[gnu::always_inline]] inline float DriveCurve(const float* c, float x) {
    using R = OrvaneFxNewRotarySpeaker;
    // The clamp confines v to the rising part of the parabola 2|v| - v^2, which levels off at |v|
    // = 1, so limiting sets in without a corner. With the default gain value 38, g is about 0.764;
    // x = 0.5 then gives v of about 0.292 and a result of about 0.163.
    const float v = std::clamp(x * c[R::kDrivePreGain], -1.0f, 1.0f);
    const float av = std::fabs(v);
    const float d = (2.0f * av - v * v) * c[R::kDrivePostGain];
    return v <= 0.0f ? -d : d;
}

// The room line's delay at a phase of its sweep.
float RoomDelay(std::uint32_t phase) {
    // The absolute value is taken in 64 bits because that of the most negative 32-bit phase, at
    // half a turn, does not fit in 32.
    const float sweep =
        static_cast<float>(std::llabs(static_cast<std::int32_t>(phase))) * instrumentfx::kPhaseToUnit;
    return kRoomDelayBase + kRoomDelayDepth * sweep;
}

// This also turns -0 into +0, which HoldsSilence depends on: after a quiet stretch the lines must
// hold exact +0. A NaN fails the comparison and is passed on as it is.
float FlushOnWrite(float v) {
    return std::fabs(v) < instrumentfx::kStateFlushThreshold ? 0.0f : v;
}

// Reads a line at a delay of d >= 0 samples behind the write index w, interpolating linearly.
float ReadLine(const float* line, unsigned w, float d) {
    // For d = 2.25 this takes the sample from 2 frames ago and moves a quarter of the way to the
    // one from 3 frames ago. Unsigned wrap-around in w - n does not matter, because the mask keeps
    // only the low bits. At d = 0 the result is line[w], so the current sample must have been
    // written before.
    const auto n = static_cast<unsigned>(d);
    const float f = d - static_cast<float>(n);
    const float a = line[(w - n) & kLineMask];
    const float b = line[(w - n - 1) & kLineMask];
    return a + f * (b - a);
}

std::int32_t SpreadFromKnob(int value) {
    // Full scale is half a turn: 127 gives about 180 degrees and 64 about 91. The clamp keeps a
    // product lifted by rounding inside the int32 range.
    const double product = static_cast<double>(static_cast<float>(value) * kUnitScale) * kPhaseFullScale;
    return static_cast<std::int32_t>(std::clamp(product, 0.0, kPhaseFullScale));
}

// One biquad step of a cascade whose histories are shared between neighbouring sections.
float RunSection(const Section& s, float in, const std::array<float, 2>& inHist,
                 const std::array<float, 2>& outHist) {
    // The caller may shift inHist only after this call. One section's output history is the next
    // one's input history, so outHist is shifted when the next section has run; N sections need N
    // + 1 pairs, and the last pair is shifted after the loop.
    return s.b0 * in + s.b1 * inHist[0] + s.b2 * inHist[1] - s.a1 * outHist[0] - s.a2 * outHist[1];
}

void Shift(std::array<float, 2>& hist, float v) {
    hist[1] = hist[0];
    hist[0] = v;
}

// Advances a rotor phase by its speed and parks it at the stop phase when it turns at the minimum.
[[gnu::always_inline]] inline void Rotate(std::uint32_t& phase, float speed, std::int32_t spread) {
    const auto increment = static_cast<std::int64_t>(static_cast<double>(speed) * kTwoPow32);
    const bool stopping = increment < OrvaneFxNewRotarySpeaker::kMinimumIncrement;
    // Below the minimum speed the rotor keeps creeping until it meets the stop window, instead of
    // halting at an arbitrary angle. The window must be at least as wide as the minimum increment,
    // or a step could jump across it.
    phase += static_cast<std::uint32_t>(
        std::max<std::int64_t>(increment, OrvaneFxNewRotarySpeaker::kMinimumIncrement));
    // Half the spread is taken off so that the two microphones come to rest on either side of
    // phase 0: a spread of 2^30, a quarter turn, parks the left one at -45 degrees and the right
    // one at +45.
    const std::int32_t park = (-spread) >> 1;
    const auto p = static_cast<std::int32_t>(phase);
    if (stopping && p >= park && p < park + OrvaneFxNewRotarySpeaker::kStopWindow)
        phase = static_cast<std::uint32_t>(park);
}
} // namespace

// Each row holds name, minimum, maximum and default. Its position is the parameter's index, shared
// with params_, so the rows and the index enumeration must stay in step.
const std::array<OrvaneFxNewRotarySpeaker::Descriptor, OrvaneFxNewRotarySpeaker::kParameterCount>
    OrvaneFxNewRotarySpeaker::descriptors = {{
        {"Input Trim", 0, 127, 127},
        {"Dry/Wet", 0, 127, 127},
        {"Drive SW", 0, 1, 0},
        {"Drive Gain", 0, 127, 38},
        {"Drive Level", 0, 127, 38},
        {"Drive Tone", 0, 127, 42},
        {"Speed", 0, 2, 1},
        {"Horn Up Acc.", 0, 100, 53},
        {"Horn Dn Acc.", 0, 100, 53},
        {"Horn Start Acc.", 0, 100, 76},
        {"Horn Stop Acc.", 0, 100, 72},
        {"Horn Slow Speed", 0, 100, 12},
        {"Horn Fast Speed", 0, 100, 94},
        {"Rotor Up Acc.", 0, 100, 50},
        {"Rotor Dn Acc.", 0, 100, 68},
        {"Rotor Start Acc.", 0, 100, 60},
        {"Rotor Stop Acc.", 0, 100, 50},
        {"Rotor Slow Speed", 0, 100, 8},
        {"Rotor Fast Speed", 0, 100, 80},
        {"Horn/Rotor Balance", 0, 127, 76},
        {"Horn Mic Distance", 0, 127, 76},
        {"Horn Mic Spread", 0, 127, 127},
        {"Rotor Mic Distance", 0, 127, 108},
        {"Rotor Mic Spread", 0, 127, 64},
        {"Horn Stop Phase", 0, 36, 0},
        {"Rotor Stop Phase", 0, 36, 0},
        {"Speaker Simulator", 0, 1, 1},
        {"Match Tovik Tone", 0, 2, 0},
        {"Fast/Stop Override", 0, 1, 0},
    }};

OrvaneFxNewRotarySpeaker::OrvaneFxNewRotarySpeaker(FxMemoryAllocator* allocator) {
    // Only the size is requested here. lines_ is first obtained in Reset, so an instance that was
    // never reset passes its input dry.
    request_ = {allocator, kLineFloats};
    if (allocator != nullptr)
        allocator->Reserve(kReservedBytes);
    for (int i = 0; i < kParameterCount; ++i) {
        const Descriptor& d = descriptors[static_cast<std::size_t>(i)];
        params_[static_cast<std::size_t>(i)].store(d.defaultValue % (d.maximum + 1),
                                                   std::memory_order_relaxed);
        SetupNextCoef();
    }
    // The first block starts on the default coefficients instead of gliding to them.
    // ResetRotation_ copies the speed targets into the glides, so it has to follow SetupNextCoef.
    coef_.JumpToTarget();
    ClearFilters_();
    ResetRotation_();
}

OrvaneFxNewRotarySpeaker::~OrvaneFxNewRotarySpeaker() = default;

int OrvaneFxNewRotarySpeaker::SetParameterInternal_(int index, int value) {
    const int maximum = descriptors[static_cast<std::size_t>(index)].maximum;
    // Adding 0.5 before truncation rounds to the nearest step. For a maximum of 2, value 31 gives
    // 0.988 and stores 0, 32 gives 1.004 and stores 1, and 96 gives 2.012 and stores 2. The
    // remainder below wraps results from values above 127 back into range.
    const int scaled =
        static_cast<int>(std::fma(static_cast<float>(value) * kUnitScale, static_cast<float>(maximum), 0.5f));
    const int stored = scaled % (maximum + 1);
    params_[static_cast<std::size_t>(index)].store(stored, std::memory_order_relaxed);
    return stored;
}

int OrvaneFxNewRotarySpeaker::SetParameter(int index, int value) {
    int stored = 0;
    switch (index) {
    case kDriveSwitchId:
        stored = SetParameterInternal_(kDriveSwitch, value);
        break;
    case kDriveGainId:
        stored = value % 128;
        params_[kDriveGain].store(stored, std::memory_order_relaxed);
        break;
    case kSimulatorId:
        stored = SetParameterInternal_(kSpeakerSimulator, value);
        break;
    case kSpeedId:
        stored = SetParameterInternal_(kSpeed, value);
        break;
    default:
        return value;
    }
    SetupNextCoef();
    return stored;
}

// Gives the level of the room delay for a speed-knob value: nothing below 44, then a ramp, then
// 4/3 from 78 on. A value of 60 gives 60/24 - 23/12, about 0.583. The default horn speeds, 12 for
// slow and 94 for fast, yield 0 and 4/3, so the delay fades in as the horn speeds up.
float OrvaneFxNewRotarySpeaker::SpeedShape(float v) {
    if (v < 44.0f)
        return 0.0f;
    if (v < 47.0f)
        return v / 96.0f - 11.0f / 24.0f;
    if (v < 78.0f)
        return v / 24.0f - 23.0f / 12.0f;
    return 4.0f / 3.0f;
}

void OrvaneFxNewRotarySpeaker::SetupNextCoef() {
    // The guard must live until the end of the method, since SetTarget calls down to the last
    // lines belong to the same set. The glide coefficients, speed targets, spreads and simulator
    // flag are separate relaxed atomics outside that set.
    const auto write = coef_.WriteTargets(); // the new targets are taken as one set
    auto p = [this](int i) { return Parameter(i); };
    coef_.SetTarget(kTrimGain, static_cast<float>(p(kInputTrim)) * kTrimScale);

    const float g = static_cast<float>(p(kDriveGain)) * kDriveGainScale + kDriveGainOffset;
    // The pre-gain grows with g^2 while the post-gain falls with 1/g, so quiet signals rise in
    // proportion to g and the ceiling drops as drive increases. Value 127 gives a pre-gain of
    // about 6.5 and a ceiling of about 0.098.
    coef_.SetTarget(kDrivePreGain, g * g);
    coef_.SetTarget(kDrivePostGain, kDrivePost / g);
    coef_.SetTarget(kDriveSwitchValue, static_cast<float>(p(kDriveSwitch)));

    const double toneGain = std::pow(10.0, p(kDriveTone) * kToneLogStep);
    const double c = kTonePeakC * toneGain;
    // At tone value 0, c is 0.09527, so b0 is 0.9130164 * 1.09527, about 1, and b2 is 0.9130164 *
    // 0.90473, about 0.826 and equal to a2: the section is flat. Only b0 and b2 depend on the tone
    // value; the poles stay fixed while the height of the peak changes.
    const double b0 = kTonePeakB0 * (1.0 + c);
    coef_.SetTarget(kToneB0, static_cast<float>(b0));
    coef_.SetTarget(kToneB1, kTonePeakB1);
    coef_.SetTarget(kToneB2, static_cast<float>(b0 * (1.0 - c) / (1.0 + c)));
    coef_.SetTarget(kToneA1, kTonePeakA1);
    coef_.SetTarget(kToneA2, kTonePeakA2);

    const float mix = static_cast<float>(p(kDryWet));
    // Each gain follows two straight lines that meet near 0.75 in the middle: mix 63 gives dry
    // 0.752 and wet 0.744, mix 64 the reverse. At 0 wet vanishes, and at 127 dry does.
    if (mix * kUnitScale >= 0.5f) {
        coef_.SetTarget(kDryGain, 1.5f - mix * 0.011811024f);
        coef_.SetTarget(kWetGain, 0.5f + mix * 0.003937008f);
    } else {
        coef_.SetTarget(kDryGain, 1.0f - mix * 0.003937008f);
        coef_.SetTarget(kWetGain, mix * 0.011811024f);
    }

    const int speed = p(kSpeed);
    const int hornAcc = speed == kFast ? p(kHornUpAcc) : speed == kSlow ? p(kHornDownAcc) : p(kHornStopAcc);
    const int rotorAcc = speed == kFast   ? p(kRotorUpAcc)
                         : speed == kSlow ? p(kRotorDownAcc)
                                          : p(kRotorStopAcc);
    // A larger acceleration value brings the coefficient nearer to 1 and so slows the glide: for
    // the horn, 0 gives a time constant of about 10,950 frames per pole and 53 about 23,100.
    hornGlideCoef_.store(
        static_cast<float>(std::pow(kHornGlideBase + hornAcc * kHornGlideStep, kGlideRateExponent)),
        std::memory_order_relaxed);
    rotorGlideCoef_.store(
        static_cast<float>(std::pow(kRotorGlideBase + rotorAcc * kRotorGlideStep, kGlideRateExponent)),
        std::memory_order_relaxed);

    coef_.SetTarget(kHornMicDistanceValue, static_cast<float>(p(kHornMicDistance)) * kUnitScale);
    coef_.SetTarget(kRotorMicDistanceValue, static_cast<float>(p(kRotorMicDistance)) * kUnitScale);
    hornSpread_.store(SpreadFromKnob(p(kHornMicSpread)), std::memory_order_relaxed);
    rotorSpread_.store(SpreadFromKnob(p(kRotorMicSpread)), std::memory_order_relaxed);
    simulator_.store(p(kSpeakerSimulator) == 1, std::memory_order_relaxed);

    float hornTarget = 0.0f, rotorTarget = 0.0f, shape = 0.0f;
    if (speed == kSlow) {
        // Knob value 1 stands for zero speed, hence the subtraction; the 1 added in hornKnob_
        // reverses it.
        hornTarget = static_cast<float>(p(kHornSlowSpeed) - 1) * kTurnsPerKnobStep;
        rotorTarget = static_cast<float>(p(kRotorSlowSpeed) - 1) * kTurnsPerKnobStep;
        shape = SpeedShape(static_cast<float>(p(kHornSlowSpeed)));
    } else if (speed == kFast) {
        hornTarget = static_cast<float>(p(kHornFastSpeed) - 1) * kTurnsPerKnobStep;
        rotorTarget = static_cast<float>(p(kRotorFastSpeed) - 1) * kTurnsPerKnobStep;
        shape = SpeedShape(static_cast<float>(p(kHornFastSpeed)));
    }
    hornTarget_.store(hornTarget, std::memory_order_relaxed);
    rotorTarget_.store(rotorTarget, std::memory_order_relaxed);
    coef_.SetTarget(kSpeedShape, shape);

    const float balance = static_cast<float>(p(kBalance));
    const int match = p(kMatchTone);
    // Without tone matching the two gains add up to 4: balance 76 gives horn 2.394 and rotor
    // 1.606. Otherwise the horn reaches 6 at one end of the balance and the rotor 3 at the other.
    if (match == 0) {
        coef_.SetTarget(kToneMatch, 0.0f);
        const float horn = balance * 0.031496063f;
        coef_.SetTarget(kHornGain, horn);
        coef_.SetTarget(kRotorGain, 4.0f - horn);
    } else {
        coef_.SetTarget(kToneMatch, match == 1 ? 0.18f : 0.76f);
        coef_.SetTarget(kHornGain, balance * 0.047244094f);
        coef_.SetTarget(kRotorGain, 3.0f - balance * 0.023622047f);
    }
}

void OrvaneFxNewRotarySpeaker::Process(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    const bool immediate = immediate_.load(std::memory_order_relaxed);
    // A change of the speaker simulator takes effect from the next block on; the histories stay.
    const bool simulator = simulator_.load(std::memory_order_relaxed);
    // A block of +0 input met by filters at +0 computes only zeros (signed zeros inside, flushed to +0 at
    // its end) and writes only +0 to the lines.
    const bool quiet = lines_ != nullptr && AllPositiveZero(left, frames) && AllPositiveZero(right, frames) &&
                       FiltersHoldZero_();
    for (unsigned start = 0; start < frames; start += kChunkFrames) {
        const unsigned count = std::min(frames - start, kChunkFrames);
        // Stage by stage while nothing can change within the chunk: no timed reset waiting and the
        // coefficients on their targets.
        if (lines_ != nullptr && !messages.HasPending() && coef_.Settled()) {
            ProcessChunk_(left + start, right + start, count, simulator);
            continue;
        }
        // A due reset runs before its own frame is processed, and it may be what supplies lines_
        // for the rest of the block.
        for (unsigned i = start; i < start + count; ++i) {
            if (messages.TakeDue(i))
                HandleEvent(kEventReset);
            // Without delay memory (no Reset yet, or a pool too small for the lines) the block passes dry.
            if (lines_ != nullptr)
                ProcessFrame_(left[i], right[i], immediate, simulator);
        }
    }
    coef_.SettleNearTargets();
    FlushState_();
    // quiet is decided before the loop because the output overwrites the input. The count stops at
    // the line length, the point at which the whole of each line has been overwritten with +0; a
    // block that is not quiet sets it back to 0.
    quietLineFrames_ =
        quiet && lines_ != nullptr ? std::min<unsigned>(quietLineFrames_ + frames, kLineLength) : 0;
}

bool OrvaneFxNewRotarySpeaker::FiltersHoldZero_() const {
    // Combining bit patterns instead of comparing with 0.0f makes -0 count as non-zero, since its
    // sign bit is set. Only a state of exact +0 passes.
    std::uint32_t bits = 0;
    const ToneRoomState& s = toneRoom_;
    for (const float v : {s.d1, s.d2, s.t1, s.t2, s.high, s.input1})
        bits |= std::bit_cast<std::uint32_t>(v);
    for (const auto& h : hornHistory_)
        bits |= std::bit_cast<std::uint32_t>(h[0]) | std::bit_cast<std::uint32_t>(h[1]);
    for (const auto& h : rotorHistory_)
        bits |= std::bit_cast<std::uint32_t>(h[0]) | std::bit_cast<std::uint32_t>(h[1]);
    return bits == 0;
}

// Tells when AdvanceOverSilence can stand in for Process on +0 input. A waiting message rules it
// out, because AdvanceOverSilence handles none.
bool OrvaneFxNewRotarySpeaker::HoldsSilence() const {
    // The output is dry * (+0) + wet * (a zero): +0 while the dry gain is not negative (also where it
    // glides to).
    return lines_ != nullptr && quietLineFrames_ >= static_cast<unsigned>(kLineLength) &&
           midiMessages_.empty() && coef_.NotNegative(kDryGain) && FiltersHoldZero_();
}

// Moves the phases, write index and coefficients on as Process would, but leaves the lines alone,
// so sound arriving later meets the same state. It relies on HoldsSilence having been true: the
// lines then hold only +0, and skipping their writes changes nothing.
void OrvaneFxNewRotarySpeaker::AdvanceOverSilence(unsigned frames) {
    const std::int32_t hornSpread = hornSpread_.load(std::memory_order_relaxed);
    const std::int32_t rotorSpread = rotorSpread_.load(std::memory_order_relaxed);
    for (unsigned j = 0; j < frames; ++j) {
        std::uint32_t hornIncrement = 0, rotorIncrement = 0;
        // Frames are stepped singly while a glide still moves or a rotor is stopping. After that a
        // multiplication replaces the repeated additions; unsigned wrap-around makes both give the
        // same phase.
        if (!AdvanceRotationStandsStill_(hornSpread, rotorSpread, hornIncrement, rotorIncrement))
            continue;
        const auto rest = static_cast<std::uint32_t>(frames - j - 1);
        hornPhase_ += hornIncrement * rest;
        rotorPhase_ += rotorIncrement * rest;
        break;
    }
    roomPhase_ -= kRoomPhaseStep * frames;
    writeIndex_ = (writeIndex_ + frames) & kLineMask;
    coef_.StepFrames(frames, immediate_.load(std::memory_order_relaxed));
    coef_.SettleNearTargets();
    FlushState_();
}

[[gnu::always_inline]] inline void OrvaneFxNewRotarySpeaker::AdvanceRotation_(std::int32_t hornSpread,
                                                                              std::int32_t rotorSpread) {
    // Speed glides: two poles for the horn, three for the rotor.
    const float kh = hornGlideCoef_.load(std::memory_order_relaxed);
    const float kr = rotorGlideCoef_.load(std::memory_order_relaxed);
    // Each pole feeds the next within the same frame, so the order of these lines matters.
    // Cascading makes a speed change begin gradually, and the third pole makes the rotor respond
    // later than two poles would.
    hornGlide_[0] = (1.0f - kh) * hornTarget_.load(std::memory_order_relaxed) + kh * hornGlide_[0];
    hornGlide_[1] = (1.0f - kh) * hornGlide_[0] + kh * hornGlide_[1];
    rotorGlide_[0] = (1.0f - kr) * rotorTarget_.load(std::memory_order_relaxed) + kr * rotorGlide_[0];
    rotorGlide_[1] = (1.0f - kr) * rotorGlide_[0] + kr * rotorGlide_[1];
    rotorGlide_[2] = (1.0f - kr) * rotorGlide_[1] + kr * rotorGlide_[2];
    Rotate(hornPhase_, hornGlide_[1], hornSpread);
    Rotate(rotorPhase_, rotorGlide_[2], rotorSpread);
    hornKnob_ = hornGlide_[1] * kKnobUnitsPerTurn + 1.0f;
}

bool OrvaneFxNewRotarySpeaker::AdvanceRotationStandsStill_(std::int32_t hornSpread, std::int32_t rotorSpread,
                                                           std::uint32_t& hornIncrement,
                                                           std::uint32_t& rotorIncrement) {
    // Copies from before the step are compared bit for bit afterwards. The glides depend only on
    // themselves, their coefficients and their targets, so identical bits mean that further steps
    // with the same settings change nothing either.
    const std::array<float, 2> horn = hornGlide_;
    const std::array<float, 3> rotor = rotorGlide_;
    AdvanceRotation_(hornSpread, rotorSpread);
    if (std::memcmp(&horn, &hornGlide_, sizeof horn) != 0 ||
        std::memcmp(&rotor, &rotorGlide_, sizeof rotor) != 0)
        return false;
    // A rotor that is stopping parks its phase frame by frame.
    const auto horn64 = static_cast<std::int64_t>(static_cast<double>(hornGlide_[1]) * kTwoPow32);
    const auto rotor64 = static_cast<std::int64_t>(static_cast<double>(rotorGlide_[2]) * kTwoPow32);
    // A resting glide is not enough below the minimum speed: Rotate then adds the minimum
    // increment and tests the stop window, which a plain sum of increments cannot reproduce.
    if (horn64 < kMinimumIncrement || rotor64 < kMinimumIncrement)
        return false;
    hornIncrement = static_cast<std::uint32_t>(horn64);
    rotorIncrement = static_cast<std::uint32_t>(rotor64);
    return true;
}

[[gnu::always_inline]] inline float OrvaneFxNewRotarySpeaker::ToneAndRoomStep_(const float* c,
                                                                               ToneRoomState& s, float x,
                                                                               float d, float* room,
                                                                               unsigned w) {
    // The tone peak runs even while the drive is switched off, so its histories are current when
    // kDriveSwitchValue brings it in. That value selects x at 0 and t at 1, and it glides like the
    // other coefficients, so switching fades between the two.
    const float t =
        c[kToneB0] * d + c[kToneB1] * s.d1 + c[kToneB2] * s.d2 - c[kToneA1] * s.t1 - c[kToneA2] * s.t2;
    s.d2 = s.d1;
    s.d1 = d;
    s.t2 = s.t1;
    s.t1 = t;
    const float xd = x + c[kDriveSwitchValue] * (t - x);
    // A first-order high-pass: the difference to the previous input removes steady levels, and the
    // kept share of the last output sets how fast they die away. input1 may be replaced only
    // afterwards.
    s.high = kRoomHighGain * (xd - s.input1) + kRoomHighKeep * s.high;
    s.input1 = xd;
    room[w] = FlushOnWrite(s.high);
    return xd;
}

float OrvaneFxNewRotarySpeaker::DriveAndRoom_(const float* c, float x, unsigned w) {
    const float xd = ToneAndRoom_(c, x, DriveCurve(c, x), w);
    // Room delay, swept slowly, heard only while the horn turns fast.
    roomPhase_ -= kRoomPhaseStep;
    // hornKnob_ still belongs to the previous frame, since ProcessFrame_ advances the rotation
    // later. ProcessChunk_ keeps this order by computing the shape before each rotation step.
    return xd + SpeedShape(hornKnob_) * ReadLine(lines_, w, RoomDelay(roomPhase_));
}

float OrvaneFxNewRotarySpeaker::ToneAndRoom_(const float* c, float x, float d, unsigned w) {
    return ToneAndRoomStep_(c, toneRoom_, x, d, lines_, w);
}

void OrvaneFxNewRotarySpeaker::Microphones_(const float* c, float hornSample, float rotorSample, unsigned w,
                                            std::uint32_t hornPhase, std::uint32_t rotorPhase,
                                            std::int32_t hornSpread, std::int32_t rotorSpread,
                                            float out[2]) const {
    // lines_ is one block holding three lines of kLineLength floats: room, horn and rotor, in that
    // order.
    const float* horn = lines_ + kLineLength;
    const float* rotor = lines_ + 2 * kLineLength;
    // Left at the rotor's phase, right at the phase plus the spread.
    float hornOut[2];
    float rotorOut[2];
    const std::uint32_t hornPhases[2] = {hornPhase, hornPhase + static_cast<std::uint32_t>(hornSpread)};
    const std::uint32_t rotorPhases[2] = {rotorPhase, rotorPhase + static_cast<std::uint32_t>(rotorSpread)};
    for (int ch = 0; ch < 2; ++ch) {
        // dA grows with the distance from phase 0 while dB shrinks, and together they make up
        // kHornMaxDelay. At a quarter turn m is -0.5, both delays are about 21.8 samples and the
        // tap at dA has weight 0.25. The delays use only the magnitude of m, so they do not jump
        // when the phase changes sign at half a turn. Their steady movement shifts the pitch as a
        // turning speaker does.
        const float m = -PhaseToUnit(hornPhases[ch]);
        const float dA = std::fabs(m) * kHornMaxDelay;
        const float dB = std::max(kHornMaxDelay - dA, 0.0f);
        hornOut[ch] =
            c[kHornMicDistanceValue] * (hornSample + ReadLine(horn, w, dB)) + m * m * ReadLine(horn, w, dA);
        const float q = std::fabs(PhaseToUnit(rotorPhases[ch]));
        // The delay falls from about 38.4 samples at phase 0 to 0 at half a turn, while the extra
        // weight q of the tap rises from 0 to 1. The max keeps rounding from giving ReadLine a
        // negative delay.
        const float dR = std::max(kRotorMaxDelay * (1.0f - q), 0.0f);
        const float tap = ReadLine(rotor, w, dR);
        rotorOut[ch] = c[kRotorMicDistanceValue] * (rotorSample + tap) + q * tap;
    }
    out[0] = c[kHornGain] * hornOut[0] + c[kRotorGain] * rotorOut[0];
    out[1] = c[kHornGain] * hornOut[1] + c[kRotorGain] * rotorOut[1];
}

void OrvaneFxNewRotarySpeaker::ProcessFrame_(float& left, float& right, bool immediate, bool simulator) {
    float* horn = lines_ + kLineLength;
    float* rotor = lines_ + 2 * kLineLength;
    const unsigned w = writeIndex_;
    const std::array<Section, 7>& hornSections = simulator ? kHornSimulator : kHornPlain;

    coef_.Step(immediate);
    const float* c = coef_.Current();
    const float inL = left;
    const float inR = right;
    const float x2 = DriveAndRoom_(c, (inL + inR) * c[kTrimGain], w);

    // Horn path.
    float h = x2 * (simulator ? 1.0f : kPathInputGain);
    for (int k = 0; k < kHornSections; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        const float y = RunSection(hornSections[ks], h, hornHistory_[ks], hornHistory_[ks + 1]);
        Shift(hornHistory_[ks], h);
        h = y;
    }
    Shift(hornHistory_[kHornSections], h);
    const float hornSample = h * (simulator ? kHornOutputSimulator : kHornOutputPlain);
    // Both lines must be written before Microphones_ runs, since its delays can fall to 0 and then
    // read this very slot.
    horn[w] = FlushOnWrite(hornSample);

    // Rotor path: the first section's b0 term takes x2 directly while its history holds x2/6.
    const float r0 = x2 * kPathInputGain;
    // kRotorFirstB0 is the table's 0.0156222302 divided by 6, so x2 enters without the input gain,
    // while b1 and b2 use a history that already contains it.
    float r = kRotorFirstB0 * x2 + kRotor[0].b1 * rotorHistory_[0][0] + kRotor[0].b2 * rotorHistory_[0][1] -
              kRotor[0].a1 * rotorHistory_[1][0] - kRotor[0].a2 * rotorHistory_[1][1];
    Shift(rotorHistory_[0], r0);
    for (int k = 1; k < kRotorSections; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        const float y = RunSection(kRotor[ks], r, rotorHistory_[ks], rotorHistory_[ks + 1]);
        Shift(rotorHistory_[ks], r);
        r = y;
    }
    Shift(rotorHistory_[kRotorSections], r);
    const float rotorSample = r * kRotorOutput;
    rotor[w] = FlushOnWrite(rotorSample);

    const std::int32_t hornSpread = hornSpread_.load(std::memory_order_relaxed);
    const std::int32_t rotorSpread = rotorSpread_.load(std::memory_order_relaxed);
    AdvanceRotation_(hornSpread, rotorSpread);
    float wet[2];
    Microphones_(c, hornSample, rotorSample, w, hornPhase_, rotorPhase_, hornSpread, rotorSpread, wet);
    left = c[kDryGain] * inL + c[kWetGain] * wet[0];
    right = c[kDryGain] * inR + c[kWetGain] * wet[1];
    writeIndex_ = (w + 1) & kLineMask;
}

namespace {
// The rotor's first section as it runs: its b0 term takes the path's signal before the input gain.
constexpr Section kRotorFirst = {kRotorFirstB0, kRotor[0].b1, kRotor[0].b2, kRotor[0].a1, kRotor[0].a2};

// The horn's seven sections and the rotor's three run as a wavefront in three vectors of four lanes:
// at step j, the lane of horn section k runs it for frame j - k, and the lane of rotor section k for
// frame j - k, so the ten recursions advance side by side with each lane's arithmetic that of the
// section alone. Lanes whose frame lies outside the chunk keep their histories.
struct WaveLanes {
    __m128 b0, b1, b2, a1, a2; // coefficients
    __m128 x1, x2, y1, y2;     // input and output histories
};

// Lanes of up to four sections (nullptr: an unused lane) and their histories.
WaveLanes LoadWave(const std::array<const Section*, 4>& sections,
                   const std::array<const std::array<float, 2>*, 4>& in,
                   const std::array<const std::array<float, 2>*, 4>& out) {
    // Unused lanes stay zero, coefficients included, so they put out zero.
    alignas(16) float v[9][4] = {};
    for (std::size_t k = 0; k < 4; ++k) {
        if (sections[k] == nullptr)
            continue;
        const Section& s = *sections[k];
        v[0][k] = s.b0;
        v[1][k] = s.b1;
        v[2][k] = s.b2;
        v[3][k] = s.a1;
        v[4][k] = s.a2;
        v[5][k] = (*in[k])[0];
        v[6][k] = (*in[k])[1];
        v[7][k] = (*out[k])[0];
        v[8][k] = (*out[k])[1];
    }
    return {_mm_load_ps(v[0]), _mm_load_ps(v[1]), _mm_load_ps(v[2]), _mm_load_ps(v[3]), _mm_load_ps(v[4]),
            _mm_load_ps(v[5]), _mm_load_ps(v[6]), _mm_load_ps(v[7]), _mm_load_ps(v[8])};
}

[[gnu::always_inline]] inline __m128 StepWave(WaveLanes& w, __m128 term, __m128 input) {
    // The products are added and subtracted in RunSection's order, so a lane rounds as the scalar
    // step does. term and input differ for one lane only: the rotor's first section, whose b0
    // takes x2 while its history takes x2 / 6.
    const __m128 y =
        _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w.b0, term), _mm_mul_ps(w.b1, w.x1)),
                                         _mm_mul_ps(w.b2, w.x2)),
                              _mm_mul_ps(w.a1, w.y1)),
                   _mm_mul_ps(w.a2, w.y2));
    w.x2 = w.x1;
    w.x1 = input;
    w.y2 = w.y1;
    w.y1 = y;
    return y;
}

[[gnu::always_inline]] inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// A step whose lanes outside `valid` keep their histories.
[[gnu::always_inline]] inline __m128 StepWaveMasked(WaveLanes& w, __m128 term, __m128 input, __m128 valid) {
    // Invalid lanes still put a value into y. Lane k's output reaches lane k + 1 one step later,
    // where it belongs to the same out-of-range frame and is masked again, so no history takes it
    // in.
    const WaveLanes before = w;
    const __m128 y = StepWave(w, term, input);
    w.x1 = Select(valid, w.x1, before.x1);
    w.x2 = Select(valid, w.x2, before.x2);
    w.y1 = Select(valid, w.y1, before.y1);
    w.y2 = Select(valid, w.y2, before.y2);
    return y;
}

// Lanes whose frame j - skew lies in [0, count).
[[gnu::always_inline]] inline __m128 ValidLanes(int j, __m128i skew, int count) {
    // At j = 2 with skews 0 to 3 the frames are 2, 1, 0 and -1, so for a count of 3 or more the
    // first three lanes are valid.
    const __m128i f = _mm_sub_epi32(_mm_set1_epi32(j), skew);
    return _mm_castsi128_ps(
        _mm_and_si128(_mm_cmpgt_epi32(f, _mm_set1_epi32(-1)), _mm_cmplt_epi32(f, _mm_set1_epi32(count))));
}

// [first, v0, v1, v2]
[[gnu::always_inline]] inline __m128 ShiftIn(__m128 v, __m128 first) {
    // The byte shift moves the lanes up by one, so section k's result becomes the input of section
    // k + 1 in the next step. The old top lane drops out and has to be fetched separately, as
    // RunCascades_ does for the horn.
    return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), first);
}

float Lane(__m128 v, int k) {
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return f[k];
}

// ReadLine for four frames at once: write indexes w, delays d (each lane the scalar arithmetic).
[[gnu::always_inline]] inline __m128 ReadLineOfFour(const float* line, __m128i w, __m128 d) {
    const __m128i n = _mm_cvttps_epi32(d);
    const __m128 f = _mm_sub_ps(d, _mm_cvtepi32_ps(n));
    const __m128i mask = _mm_set1_epi32(static_cast<int>(kLineMask));
    const __m128i ia = _mm_and_si128(_mm_sub_epi32(w, n), mask);
    alignas(16) std::int32_t a[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), ia);
    __m128 va, vb;
    // A delay that changes by less than a sample over the four frames: their samples are consecutive.
    const int first = _mm_cvtsi128_si32(ia);
    // first must be at least 1 for the load at first - 1, and at most kLineMask - 3 so that the
    // fourth lane still lies inside the line. Indexes 100 to 103 load 100..103 as va and 99..102
    // as vb.
    const __m128i steps = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ia, steps))) == 0xF && first >= 1 &&
        first <= static_cast<int>(kLineMask) - 3) {
        va = _mm_loadu_ps(line + first);
        vb = _mm_loadu_ps(line + first - 1);
    } else if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ia, _mm_setzero_si128()))) == 0) {
        // No lane wraps: each lane's two samples (b below a) sit side by side, one 64-bit load apiece.
        const auto pair = [line](std::int32_t i) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + i - 1)));
        };
        // p01 holds the older and newer sample of lane 0, then those of lane 1. The shuffles
        // gather the even positions into vb and the odd ones into va.
        const __m128 p01 = _mm_movelh_ps(pair(a[0]), pair(a[1]));
        const __m128 p23 = _mm_movelh_ps(pair(a[2]), pair(a[3]));
        vb = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
        va = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    } else {
        // An index of 0 has its older neighbour at kLineMask, the far end of the line, so the
        // samples are fetched one by one through masked indexes.
        const __m128i ib = _mm_and_si128(_mm_sub_epi32(ia, _mm_set1_epi32(1)), mask);
        alignas(16) std::int32_t b[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), ib);
        va = _mm_setr_ps(line[a[0]], line[a[1]], line[a[2]], line[a[3]]);
        vb = _mm_setr_ps(line[b[0]], line[b[1]], line[b[2]], line[b[3]]);
    }
    return _mm_add_ps(va, _mm_mul_ps(f, _mm_sub_ps(vb, va)));
}

__m128 AbsOfFour(__m128 v) {
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
}

// std::max(v, 0.0f) per lane: v unless v < 0 (a -0 stays -0).
__m128 NotBelowZero(__m128 v) {
    return _mm_max_ps(_mm_setzero_ps(), v);
}

// DriveCurve for four values, each lane the scalar arithmetic (std::clamp is min(max(v, -1), 1), which
// keeps a NaN and a -0 as they are).
[[gnu::always_inline]] inline __m128 DriveCurveOfFour(const float* c, __m128 x) {
    using R = OrvaneFxNewRotarySpeaker;
    const __m128 v = _mm_min_ps(
        _mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), _mm_mul_ps(x, _mm_set1_ps(c[R::kDrivePreGain]))));
    const __m128 v2 = _mm_mul_ps(v, v);
    const __m128 d = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), AbsOfFour(v)), v2),
                                _mm_set1_ps(c[R::kDrivePostGain]));
    // The mask includes v = 0, where DriveCurve negates too, so the scalar and vector forms agree
    // down to the sign of zero.
    const __m128 negate = _mm_and_ps(_mm_cmple_ps(v, _mm_setzero_ps()), _mm_set1_ps(-0.0f));
    return _mm_xor_ps(d, negate);
}

// FlushOnWrite for four values.
[[gnu::always_inline]] inline __m128 FlushOnWriteOfFour(__m128 v) {
    return _mm_andnot_ps(_mm_cmplt_ps(AbsOfFour(v), _mm_set1_ps(instrumentfx::kStateFlushThreshold)), v);
}

// four(j) for j = 0, 4, 8... while four frames fit in count, then one(j) for each frame left.
template <typename Four, typename One>
[[gnu::always_inline]] inline void ByFours(unsigned count, Four four, One one) {
    unsigned j = 0;
    for (; j + 4 <= count; j += 4)
        four(j);
    for (; j < count; ++j)
        one(j);
}

} // namespace

void OrvaneFxNewRotarySpeaker::RoomOfFour_(const float* room, unsigned firstWrite, const float* shape,
                                           float* mixed) {
    const __m128i w =
        _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(static_cast<int>(firstWrite)), _mm_setr_epi32(0, 1, 2, 3)),
                      _mm_set1_epi32(static_cast<int>(kLineMask)));
    // The sweep's phases of the four frames; |float(p)| is float(|p|), INT32_MIN included.
    alignas(16) std::int32_t phases[4];
    // The phase is stepped before use, once per frame, as in DriveAndRoom_. It stays an integer,
    // so grouping the frames adds no rounding error to the sweep.
    for (int k = 0; k < 4; ++k) {
        roomPhase_ -= kRoomPhaseStep;
        phases[k] = static_cast<std::int32_t>(roomPhase_);
    }
    const __m128 sweep =
        AbsOfFour(_mm_mul_ps(_mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(phases))),
                             _mm_set1_ps(instrumentfx::kPhaseToUnit)));
    const __m128 delay =
        _mm_add_ps(_mm_set1_ps(kRoomDelayBase), _mm_mul_ps(_mm_set1_ps(kRoomDelayDepth), sweep));
    const __m128 x = _mm_loadu_ps(mixed);
    _mm_storeu_ps(mixed, _mm_add_ps(x, _mm_mul_ps(_mm_loadu_ps(shape), ReadLineOfFour(room, w, delay))));
}

void OrvaneFxNewRotarySpeaker::MicrophonesOfFour_(const float* c, const float* horn, const float* rotor,
                                                  unsigned firstWrite, unsigned count,
                                                  const float* hornSamples, const float* rotorSamples,
                                                  const std::uint32_t* hornPhases,
                                                  const std::uint32_t* rotorPhases, std::int32_t hornSpread,
                                                  std::int32_t rotorSpread, float* left, float* right) {
    const __m128 toUnit = _mm_set1_ps(instrumentfx::kPhaseToUnit);
    const __m128 hornDistance = _mm_set1_ps(c[kHornMicDistanceValue]);
    const __m128 rotorDistance = _mm_set1_ps(c[kRotorMicDistanceValue]);
    const __m128 hornGain = _mm_set1_ps(c[kHornGain]);
    const __m128 rotorGain = _mm_set1_ps(c[kRotorGain]);
    const __m128 dryGain = _mm_set1_ps(c[kDryGain]);
    const __m128 wetGain = _mm_set1_ps(c[kWetGain]);
    // count must be a multiple of four, or the last turn would read and write past it.
    // ProcessChunk_ passes a rounded-down count and handles the remaining frames with
    // Microphones_.
    for (unsigned j = 0; j < count; j += 4) {
        const __m128i w = _mm_and_si128(
            _mm_add_epi32(_mm_set1_epi32(static_cast<int>(firstWrite + j)), _mm_setr_epi32(0, 1, 2, 3)),
            _mm_set1_epi32(static_cast<int>(kLineMask)));
        const __m128 hornSample = _mm_loadu_ps(hornSamples + j);
        const __m128 rotorSample = _mm_loadu_ps(rotorSamples + j);
        const __m128i hornPhase = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hornPhases + j));
        const __m128i rotorPhase = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rotorPhases + j));
        // One side: the microphones at the phases plus the offsets (0 left, the spreads right).
        // (Inlined: both sides then share the loop's registers instead of a call apiece.)
        const auto side = [&](std::int32_t hornOffset, std::int32_t rotorOffset, float* out)
            __attribute__((always_inline)) {
            const __m128 m = _mm_xor_ps(
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(hornPhase, _mm_set1_epi32(hornOffset))), toUnit),
                _mm_set1_ps(-0.0f));
            const __m128 dA = _mm_mul_ps(AbsOfFour(m), _mm_set1_ps(kHornMaxDelay));
            const __m128 dB = NotBelowZero(_mm_sub_ps(_mm_set1_ps(kHornMaxDelay), dA));
            const __m128 hornOut =
                _mm_add_ps(_mm_mul_ps(hornDistance, _mm_add_ps(hornSample, ReadLineOfFour(horn, w, dB))),
                           _mm_mul_ps(_mm_mul_ps(m, m), ReadLineOfFour(horn, w, dA)));
            const __m128 q = AbsOfFour(
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(rotorPhase, _mm_set1_epi32(rotorOffset))), toUnit));
            const __m128 dR =
                NotBelowZero(_mm_mul_ps(_mm_set1_ps(kRotorMaxDelay), _mm_sub_ps(_mm_set1_ps(1.0f), q)));
            const __m128 tap = ReadLineOfFour(rotor, w, dR);
            const __m128 rotorOut =
                _mm_add_ps(_mm_mul_ps(rotorDistance, _mm_add_ps(rotorSample, tap)), _mm_mul_ps(q, tap));
            const __m128 wet = _mm_add_ps(_mm_mul_ps(hornGain, hornOut), _mm_mul_ps(rotorGain, rotorOut));
            // out still holds the dry input here, so it has to be loaded before the store replaces
            // it with the mix.
            const __m128 in = _mm_loadu_ps(out);
            _mm_storeu_ps(out, _mm_add_ps(_mm_mul_ps(dryGain, in), _mm_mul_ps(wetGain, wet)));
        };
        side(0, 0, left + j);
        side(hornSpread, rotorSpread, right + j);
    }
}

void OrvaneFxNewRotarySpeaker::RunCascades_(bool simulator, unsigned frames, float* horn,
                                            const float* rotorTerm, const float* rotorInput, float* rotor) {
    const std::array<Section, 7>& h = simulator ? kHornSimulator : kHornPlain;
    auto& hh = hornHistory_;
    auto& rh = rotorHistory_;
    WaveLanes hornLow = LoadWave({&h[0], &h[1], &h[2], &h[3]}, {&hh[0], &hh[1], &hh[2], &hh[3]},
                                 {&hh[1], &hh[2], &hh[3], &hh[4]});
    WaveLanes hornHigh = LoadWave({&h[4], &h[5], &h[6], nullptr}, {&hh[4], &hh[5], &hh[6], nullptr},
                                  {&hh[5], &hh[6], &hh[7], nullptr});
    WaveLanes rotorLanes = LoadWave({&kRotorFirst, &kRotor[1], &kRotor[2], nullptr},
                                    {&rh[0], &rh[1], &rh[2], nullptr}, {&rh[1], &rh[2], &rh[3], nullptr});
    const __m128i lowSkew = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i highSkew = _mm_setr_epi32(4, 5, 6, 7);
    constexpr int kHornLag = kHornSections - 1;
    constexpr int kRotorLag = kRotorSections - 1;
    const int count = static_cast<int>(frames);
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps(), rot = _mm_setzero_ps();
    // The six extra steps let the last frame travel through all seven horn sections. With a count
    // of 8, j runs from 0 to 13: frame 0 leaves at j = 6 and frame 7 at j = 13.
    for (int j = 0; j < count + kHornLag; ++j) {
        const bool inside = j < count;
        // These inputs come from the previous step's outputs, so they must be formed before any of
        // the vectors is stepped. The high half takes the fourth section's result from the top
        // lane of low. Past the end of the chunk zeros enter, and the masks keep them out of the
        // histories.
        const __m128 hornTerm = ShiftIn(low, _mm_set_ss(inside ? horn[j] : 0.0f));
        const __m128 highTerm = ShiftIn(high, _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128 rotTerm = ShiftIn(rot, _mm_set_ss(inside ? rotorTerm[j] : 0.0f));
        const __m128 rotIn = ShiftIn(rot, _mm_set_ss(inside ? rotorInput[j] : 0.0f));
        // From j = 6 to the end of the input, the sections in use have a valid frame, so masking
        // can be left out. The fourth lane of the high and rotor vectors is unused and has zero
        // coefficients.
        if (inside && j >= kHornLag) {
            low = StepWave(hornLow, hornTerm, hornTerm);
            high = StepWave(hornHigh, highTerm, highTerm);
            rot = StepWave(rotorLanes, rotTerm, rotIn);
        } else {
            low = StepWaveMasked(hornLow, hornTerm, hornTerm, ValidLanes(j, lowSkew, count));
            high = StepWaveMasked(hornHigh, highTerm, highTerm, ValidLanes(j, highSkew, count));
            rot = StepWaveMasked(rotorLanes, rotTerm, rotIn, ValidLanes(j, lowSkew, count));
        }
        // The result goes to a slot whose input was read six steps earlier, which is why horn can
        // be source and destination at once.
        if (j >= kHornLag)
            horn[j - kHornLag] = Lane(high, 2);
        if (j >= kRotorLag && j - kRotorLag < count)
            rotor[j - kRotorLag] = Lane(rot, 2);
    }
    // Once the frames are through, a section's output history equals the next section's input
    // history. The x pairs therefore suffice, plus the y pair of the last section of each path.
    for (int k = 0; k < 4; ++k) {
        hh[static_cast<std::size_t>(k)] = {Lane(hornLow.x1, k), Lane(hornLow.x2, k)};
        if (k < 3) {
            hh[static_cast<std::size_t>(4 + k)] = {Lane(hornHigh.x1, k), Lane(hornHigh.x2, k)};
            rh[static_cast<std::size_t>(k)] = {Lane(rotorLanes.x1, k), Lane(rotorLanes.x2, k)};
        }
    }
    hh[kHornSections] = {Lane(hornHigh.y1, 2), Lane(hornHigh.y2, 2)};
    rh[kRotorSections] = {Lane(rotorLanes.y1, 2), Lane(rotorLanes.y2, 2)};
}

void OrvaneFxNewRotarySpeaker::ProcessChunk_(float* left, float* right, unsigned count, bool simulator) {
    // A whole chunk is written to a line before its reads take place. The line must therefore hold
    // the chunk, the longest delay and the neighbour used for interpolation, or a read would meet
    // a newer sample in place of the old one.
    static_assert(kChunkFrames + kRoomDelayBase + kRoomDelayDepth + 2 <= kLineLength &&
                  kChunkFrames + kHornMaxDelay + 2 <= kLineLength && kChunkFrames % 4 == 0);
    // The coefficients are settled: a step would change nothing.
    const float* c = coef_.Current();
    float* horn = lines_ + kLineLength;
    float* rotor = lines_ + 2 * kLineLength;
    const unsigned w0 = writeIndex_;
    const std::int32_t hornSpread = hornSpread_.load(std::memory_order_relaxed);
    const std::int32_t rotorSpread = rotorSpread_.load(std::memory_order_relaxed);

    // The rotation, frame by frame; the room delay's depth follows the horn speed of the frame before.
    std::array<float, kChunkFrames> hornPath, rotorPath, roomShape;
    std::array<float, kChunkFrames> mixed, rotorInput;
    std::array<std::uint32_t, kChunkFrames> hornPhases, rotorPhases;
    // Once a step leaves the glides where they were, the rest only adds the same increments.
    std::uint32_t hornIncrement = 0, rotorIncrement = 0;
    bool still = false;
    unsigned k = 0;
    while (k < count && !still) {
        roomShape[k] = SpeedShape(hornKnob_);
        still = AdvanceRotationStandsStill_(hornSpread, rotorSpread, hornIncrement, rotorIncrement);
        hornPhases[k] = hornPhase_;
        rotorPhases[k] = rotorPhase_;
        ++k;
    }
    const float shape = SpeedShape(hornKnob_);
    for (; k < count; ++k) {
        roomShape[k] = shape;
        hornPhases[k] = hornPhase_ += hornIncrement;
        rotorPhases[k] = rotorPhase_ += rotorIncrement;
    }

    // Mono input through the drive's curve, then (frame by frame) its tone peak and the room's high-pass,
    // which writes the room line.
    const __m128 trim = _mm_set1_ps(c[kTrimGain]);
    ByFours(
        count,
        [&](unsigned j) {
            const __m128 x = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(left + j), _mm_loadu_ps(right + j)), trim);
            _mm_storeu_ps(mixed.data() + j, x);
            // rotorPath serves as scratch space for the drive curve's output here; RunCascades_
            // later fills it with the rotor's signal.
            _mm_storeu_ps(rotorPath.data() + j, DriveCurveOfFour(c, x));
        },
        [&](unsigned j) {
            mixed[j] = (left[j] + right[j]) * c[kTrimGain];
            rotorPath[j] = DriveCurve(c, mixed[j]);
        });
    float* room = lines_;
    ToneRoomState toneRoom = toneRoom_;
    for (unsigned j = 0; j < count; ++j)
        mixed[j] = ToneAndRoomStep_(c, toneRoom, mixed[j], rotorPath[j], room, (w0 + j) & kLineMask);
    toneRoom_ = toneRoom;
    // The swept room delay reads samples written at least kRoomDelayBase frames before, earlier in the chunk
    // or before it (a chunk is shorter than the line less the longest delay: no read meets a later write).
    ByFours(
        count, [&](unsigned j) { RoomOfFour_(room, w0 + j, roomShape.data() + j, mixed.data() + j); },
        [&](unsigned j) {
            roomPhase_ -= kRoomPhaseStep;
            mixed[j] += roomShape[j] * ReadLine(room, (w0 + j) & kLineMask, RoomDelay(roomPhase_));
        });
    const float hornInputGain = simulator ? 1.0f : kPathInputGain;
    ByFours(
        count,
        [&](unsigned j) {
            const __m128 x = _mm_loadu_ps(mixed.data() + j);
            _mm_storeu_ps(hornPath.data() + j, _mm_mul_ps(x, _mm_set1_ps(hornInputGain)));
            _mm_storeu_ps(rotorInput.data() + j, _mm_mul_ps(x, _mm_set1_ps(kPathInputGain)));
        },
        [&](unsigned j) {
            hornPath[j] = mixed[j] * hornInputGain;
            rotorInput[j] = mixed[j] * kPathInputGain;
        });

    RunCascades_(simulator, count, hornPath.data(), mixed.data(), rotorInput.data(), rotorPath.data());

    // Line writes, then the microphones. A microphone reads its own frame's sample and earlier ones
    // only, so four frames of microphones can run side by side once the chunk's samples are written.
    const float hornOutputGain = simulator ? kHornOutputSimulator : kHornOutputPlain;
    // The paths' samples replace their signals in hornPath and rotorPath.
    float* hornSamples = hornPath.data();
    float* rotorSamples = rotorPath.data();
    const auto writeOne = [&](unsigned j) {
        const unsigned w = (w0 + j) & kLineMask;
        // The microphones' direct part uses the unflushed sample while the line receives the
        // flushed one, as in ProcessFrame_.
        hornSamples[j] *= hornOutputGain;
        horn[w] = FlushOnWrite(hornSamples[j]);
        rotorSamples[j] *= kRotorOutput;
        rotor[w] = FlushOnWrite(rotorSamples[j]);
    };
    ByFours(
        count,
        [&](unsigned j) {
            const unsigned w = (w0 + j) & kLineMask;
            if (w + 4 > static_cast<unsigned>(kLineLength)) { // the four frames wrap around the lines' end
                for (unsigned k = j; k < j + 4; ++k)
                    writeOne(k);
                return;
            }
            const __m128 h = _mm_mul_ps(_mm_loadu_ps(hornSamples + j), _mm_set1_ps(hornOutputGain));
            const __m128 r = _mm_mul_ps(_mm_loadu_ps(rotorSamples + j), _mm_set1_ps(kRotorOutput));
            _mm_storeu_ps(hornSamples + j, h);
            _mm_storeu_ps(rotorSamples + j, r);
            _mm_storeu_ps(horn + w, FlushOnWriteOfFour(h));
            _mm_storeu_ps(rotor + w, FlushOnWriteOfFour(r));
        },
        writeOne);
    // Clearing the two low bits rounds down to a multiple of four: a count of 10 gives 8, and
    // frames 8 and 9 go through the scalar loop below.
    const unsigned fours = count & ~3u;
    MicrophonesOfFour_(c, horn, rotor, w0, fours, hornSamples, rotorSamples, hornPhases.data(),
                       rotorPhases.data(), hornSpread, rotorSpread, left, right);
    for (unsigned j = fours; j < count; ++j) {
        float wet[2];
        Microphones_(c, hornSamples[j], rotorSamples[j], (w0 + j) & kLineMask, hornPhases[j], rotorPhases[j],
                     hornSpread, rotorSpread, wet);
        left[j] = c[kDryGain] * left[j] + c[kWetGain] * wet[0];
        right[j] = c[kDryGain] * right[j] + c[kWetGain] * wet[1];
    }
    writeIndex_ = (w0 + count) & kLineMask;
}

void OrvaneFxNewRotarySpeaker::Reset() {
    // With the pointer dropped first, a missing allocator, a missing block or a block that is too
    // small ends in dry pass-through.
    lines_ = nullptr;
    FxMemoryAllocator* allocator = request_.allocator;
    if (allocator != nullptr) {
        std::uint8_t* block = allocator->TakeBlock();
        // A pool allocated before this unit reserved its size is too small for the lines: stay dry
        // rather than write past the block.
        if (block != nullptr && allocator->BlockSize() >= kReservedBytes) {
            lines_ = reinterpret_cast<float*>(block);
            // The block may hold old samples, which the delayed reads would otherwise replay.
            std::memset(lines_, 0, request_.floats * sizeof(float));
        }
    }
    // Freshly cleared lines are +0 throughout, so the quiet count can start full and HoldsSilence
    // need not wait for a line length of silence.
    quietLineFrames_ = lines_ != nullptr ? kLineLength : 0;
    coef_.JumpToTarget();
    ClearFilters_();
    ResetRotation_();
}

void OrvaneFxNewRotarySpeaker::UpdateTimeConstants(bool immediate) {
    immediate_.store(immediate, std::memory_order_relaxed);
}

void OrvaneFxNewRotarySpeaker::HandleEvent(int code) {
    if (code == kEventReset)
        Reset();
}

void OrvaneFxNewRotarySpeaker::ResetRotation_() {
    roomPhase_ = hornPhase_ = rotorPhase_ = 0;
    // Filling each pole with the target starts the rotors at their target speed instead of running
    // them up from rest.
    hornGlide_.fill(hornTarget_.load(std::memory_order_relaxed));
    rotorGlide_.fill(rotorTarget_.load(std::memory_order_relaxed));
}

void OrvaneFxNewRotarySpeaker::ClearFilters_() {
    toneRoom_ = {};
    hornHistory_ = {};
    rotorHistory_ = {};
}

void OrvaneFxNewRotarySpeaker::FlushState_() {
    ToneRoomState& s = toneRoom_;
    // Recursive filters fade toward zero slowly, so clearing tiny remainders after each block lets
    // FiltersHoldZero_ succeed sooner.
    for (float* v : {&s.d1, &s.d2, &s.t1, &s.t2, &s.high, &s.input1})
        FlushTiny(*v);
    for (auto& h : hornHistory_)
        FlushTinyAll(h);
    for (auto& h : rotorHistory_)
        FlushTinyAll(h);
    // Glides toward a stop end in an exact zero speed.
    const float hornTarget = hornTarget_.load(std::memory_order_relaxed);
    const float rotorTarget = rotorTarget_.load(std::memory_order_relaxed);
    for (float& g : hornGlide_) {
        if (std::fabs(g - hornTarget) < instrumentfx::kStateFlushThreshold)
            g = hornTarget;
    }
    for (float& g : rotorGlide_) {
        if (std::fabs(g - rotorTarget) < instrumentfx::kStateFlushThreshold)
            g = rotorTarget;
    }
}

} // namespace vesk::bramel::effect
