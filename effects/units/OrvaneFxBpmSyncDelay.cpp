/*
 * Stereo echo in which each channel's delay line feeds the opposite channel with its sign
 * inverted, the delay being a note length at the current tempo. SetParameter and SetTempo turn
 * control indexes and BPM into three atomic targets (dry level, feedback, delay in samples);
 * Process loads them once per call and moves its own current values towards them frame by frame.
 * Reset has to run first, since it obtains the line memory without which Process leaves the block
 * unchanged.
 */
#include "effects/units/OrvaneFxBpmSyncDelay.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/units/AmbienceFxConstants.h"

#include <algorithm>
#include <cstring>

namespace vesk::bramel::effect {

namespace {

using namespace ambiencefx;

// Wrapping by mask works only while kLineLength is a power of two.
constexpr std::uint32_t kLineMask = OrvaneFxBpmSyncDelay::kLineLength - 1;
// The longest delay the line holds: the interpolated read takes the sample after it too.
constexpr std::int64_t kLongestDelay = OrvaneFxBpmSyncDelay::kLineLength - 1;
// Tempo products at or below this (the shortest note) leave every note allowed.
constexpr std::uint32_t kNoLimitProduct = 165375;
// A note is allowed while its length is below BPM * 131072, that is, while its delay stays under
// 131072 samples.
constexpr std::uint32_t kTempoProductScale = 131072;
// Fixed delay glide: d <- d * (1 - k) + target * k, a time constant of about 1,365 samples.
constexpr float kDelayGlide = 0.000732421875f;
// Complement of kDelayGlide: change both together, or the delay settles away from its target.
constexpr float kDelayKeep = 0.99926758f;
constexpr double kFeedbackScale = 0.9 / 32768.0;
constexpr double kTimeReductionScale = 1.0 / 262144.0;

// First time index of note indexes 1..13 (time indexes below 9 give note 0).
constexpr std::array<int, 13> kNoteStarts = {9, 18, 27, 36, 45, 54, 63, 72, 83, 92, 101, 110, 119};

} // namespace

// Samples times BPM: 2646000 / 120 = 22050 samples, one beat at 44,100 Hz. LongestNoteFor relies
// on the ascending order.
const std::array<std::uint32_t, OrvaneFxBpmSyncDelay::kNoteCount> OrvaneFxBpmSyncDelay::sm_noteLengths = {
    165375,  330750,  441000,  661500,  882000,  1323000, 1764000,
    1984500, 2646000, 3528000, 3969000, 5292000, 7938000, 10584000};

OrvaneFxBpmSyncDelay::OrvaneFxBpmSyncDelay(FxMemoryAllocator& allocator) : allocator_(allocator) {
    allocator_.Reserve(kReservedBytes);
}

// Counts the starts reached: 40 passes 9, 18, 27 and 36, giving note 4.
int OrvaneFxBpmSyncDelay::NoteIndexFor(int timeIndex) {
    int note = 0;
    for (int start : kNoteStarts) {
        if (timeIndex >= start) {
            ++note;
        }
    }
    return note;
}

int OrvaneFxBpmSyncDelay::LongestNoteFor(int beatsPerMinute) {
    const std::uint32_t product = static_cast<std::uint32_t>(beatsPerMinute) * kTempoProductScale;
    if (product <= kNoLimitProduct) {
        return kNoteCount - 1;
    }
    // The last match wins. At 60 BPM the product is 7864320, so note 11 (5292000) is the longest;
    // note 12 would need 132300 samples.
    int longest = 0;
    for (int k = 0; k < kNoteCount; ++k) {
        if (sm_noteLengths[static_cast<std::size_t>(k)] < product) {
            longest = k;
        }
    }
    return longest;
}

float OrvaneFxBpmSyncDelay::FeedbackFor(int feedbackIndex, int timeIndex) {
    const double curve = OrvaneEffectCommonTable::CurveC[static_cast<std::size_t>(feedbackIndex & 127)];
    const double reduction = OrvaneEffectCommonTable::CurveB[static_cast<std::size_t>(timeIndex & 127)];
    return static_cast<float>(curve * kFeedbackScale * (1.0 - reduction * kTimeReductionScale));
}

void OrvaneFxBpmSyncDelay::UpdateDelayTarget_() {
    const int bpm = beatsPerMinute_.load(std::memory_order_relaxed);
    int note = NoteIndexFor(timeIndex_.load(std::memory_order_relaxed));
    const int longest = longestNote_.load(std::memory_order_relaxed);
    // Falling back to a shorter note keeps the echo on a note length: at 60 BPM note 13 becomes
    // 11, 88200 samples.
    if (note > longest) {
        note = longest;
    }
    const auto length = static_cast<std::int64_t>(sm_noteLengths[static_cast<std::size_t>(note)]);
    // Below 2 BPM the longest notes outgrow the line: the echo stays the longest one the line holds.
    const std::int64_t samples = std::min<std::int64_t>(bpm == 0 ? 0 : length / bpm, kLongestDelay);
    delayTarget_.store(static_cast<float>(samples), std::memory_order_relaxed);
}

void OrvaneFxBpmSyncDelay::UpdateFeedbackTargets_() {
    const float x = FeedbackFor(feedbackIndex_.load(std::memory_order_relaxed),
                                timeIndex_.load(std::memory_order_relaxed));
    feedbackTarget_.store(x, std::memory_order_relaxed);
    // Input level drops as feedback rises: feedback 0.8 leaves 0.6.
    dryTarget_.store(1.0f - 0.5f * x, std::memory_order_relaxed);
}

int OrvaneFxBpmSyncDelay::SetParameter(int index, int value) {
    const int v = value & 127;
    if (index == kTime) {
        timeIndex_.store(v, std::memory_order_relaxed);
        UpdateDelayTarget_();
    } else if (index == kFeedback) {
        feedbackIndex_.store(v, std::memory_order_relaxed);
    } else {
        return 0;
    }
    // Needed for both controls, because the time index also enters the feedback formula.
    UpdateFeedbackTargets_();
    return v;
}

void OrvaneFxBpmSyncDelay::SetTempo(int tenthsBpm) {
    const int bpm = tenthsBpm / 10;
    beatsPerMinute_.store(bpm, std::memory_order_relaxed);
    // Must precede UpdateDelayTarget_, which reads both the tempo and this limit.
    longestNote_.store(LongestNoteFor(bpm), std::memory_order_relaxed);
    UpdateDelayTarget_();
}

void OrvaneFxBpmSyncDelay::Reset() {
    std::uint8_t* block = allocator_.TakeBlock();
    std::memset(block, 0, kReservedBytes);
    left_ = reinterpret_cast<float*>(block);
    // Both lines share one block back to back, so kReservedBytes has to cover twice kLineLength
    // floats.
    right_ = left_ + kLineLength;
    crossFeed_ = {};
    // Current values jump to their targets, so no glide follows a reset. write_ keeps its place,
    // which is irrelevant in zeroed lines.
    dry_ = dryTarget_.load(std::memory_order_relaxed);
    feedback_ = feedbackTarget_.load(std::memory_order_relaxed);
    delay_ = delayTarget_.load(std::memory_order_relaxed);
}

void OrvaneFxBpmSyncDelay::HandleEvent(int code) {
    if (code == kEventReset) {
        Reset();
    }
}

void OrvaneFxBpmSyncDelay::Process(float** channels, unsigned frames) {
    if (left_ == nullptr) {
        return; // not reset yet: no lines, the block passes unchanged
    }
    float* outL = channels[0];
    float* outR = channels[1];
    const float r = timeConstantFlag_ ? kImmediate : kSmoothing;
    const float dryTarget = dryTarget_.load(std::memory_order_relaxed);
    const float feedbackTarget = feedbackTarget_.load(std::memory_order_relaxed);
    const float delayTarget = delayTarget_.load(std::memory_order_relaxed);
    DueMessageReader messages(midiMessages_);
    for (unsigned i = 0; i < frames; ++i) {
        // Handled before the frame is computed, so frame i already meets emptied lines.
        if (messages.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        dry_ = Glide(dry_, dryTarget, r);
        // Both sides use the previous frame's cross feed. With feedback 0.5, a left impulse of 0.8
        // returns as -0.4 on the right, then 0.2 on the left.
        const float l = Clamp(dry_ * outL[i] - crossFeed_[1], kClampLimit);
        const float rr = Clamp(dry_ * outR[i] - crossFeed_[0], kClampLimit);
        outL[i] = l;
        outR[i] = rr;
        // The lines store the clamped output, echoes included, which is what makes the echoes
        // repeat.
        left_[write_] = l;
        right_[write_] = rr;
        feedback_ = Glide(feedback_, feedbackTarget, r);
        delay_ = ArriveAt(delay_, delay_ * kDelayKeep + delayTarget * kDelayGlide, delayTarget);
        crossFeed_[0] = FlushTiny(ReadInterpolated(left_, write_, delay_, kLineMask) * feedback_);
        crossFeed_[1] = FlushTiny(ReadInterpolated(right_, write_, delay_, kLineMask) * feedback_);
        write_ = (write_ + 1) & kLineMask;
    }
}

} // namespace vesk::bramel::effect
