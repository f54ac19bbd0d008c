/*
 * Renders an audio file for a set of indexed voices by moving normalised read positions, 0 to 1
 * over the file, through its frames. Setters turn the settings into frame points shared by the
 * voices; retrigger copies these into a voice, and a looping voice picks up later changes when it
 * wraps. A new sample is only noted at first: the first process call that finds it decoded takes
 * over its length and rate, and until then the frame count is 0 and triggers do nothing. Pitch is
 * a fixed-point step per voice, kept apart from the positions.
 */
#include "core/selvan/DunmarPCMPart.h"

#include "core/selvan/SelvanPCMSample.h"
#include "core/selvan/SelvanPCMSampleCenter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::selvan {
namespace {

// Clamps into [low, high]; NaN gives the low limit.
float clampSetting(float x, float low, float high) {
    if (!(x >= low)) {
        return low;
    }
    return x > high ? high : x;
}

int clampSwitch(int x) {
    return x < 1 ? 0 : 1;
}

// Truncation toward zero that saturates at the ends of the 32-bit range.
int saturatingTruncate(double x) {
    // NaN fails the comparison with itself. It and the range ends are dealt with before the cast,
    // because converting a double that does not fit an int is undefined.
    if (!(x == x)) {
        return 0;
    }
    if (x >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (x <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(x);
}

bool validIndex(int index) {
    return index >= 0 && index < kDunmarVoiceCount;
}

// A divisor of 0 or less counts as 1.
double safeDivisor(double d) {
    // Cross-fades and end fades can have zero length, which would make the gain formulas divide by
    // zero.
    return d > 0.0 ? d : 1.0;
}

} // namespace

DunmarPCMPart::DunmarPCMPart(float outputRate, float maxDuration)
    : maxDuration_(maxDuration), outputRate_(outputRate) {
    UpdateLoopPoints_();
}

DunmarPCMPart::~DunmarPCMPart() {
    StopAllVoices_();
    // The path and duration must be the pair that was passed to loadAsync, so path_ is cleared
    // only after this call.
    SelvanPCMSampleCenter::unload(path_, maxDuration_);
    path_.clear();
}

void DunmarPCMPart::loadSampleAsAsync(const std::string& path) {
    // Asking for the current path again changes nothing, so playing voices are not interrupted.
    if (path == path_) {
        return;
    }
    StopAllVoices_();
    SelvanPCMSampleCenter::unload(path_, maxDuration_);
    path_.clear();
    sample_ = nullptr;
    ready_ = false;
    // A frame count of 0 makes retrigger and process do nothing until TakeOverSample_ has read the
    // new file's length, so the old loop points are never applied to the new data.
    frames_ = 0;
    HoldSteps_();
    path_ = path;
    sample_ = SelvanPCMSampleCenter::loadAsync(path_, maxDuration_);
    StopAllVoices_();
    if (sample_ != nullptr) {
        // sampleRate_ still holds the previous rate here, so these steps are provisional;
        // TakeOverSample_ computes them again from the decoded file.
        RecomputeSteps_();
    } else {
        HoldSteps_();
    }
}

void DunmarPCMPart::switchToSample(SelvanPCMSample* sample) {
    if (sample == sample_) {
        return;
    }
    StopAllVoices_();
    sample_ = sample;
    ready_ = false;
    frames_ = 0;
    if (sample_ != nullptr) {
        RecomputeSteps_();
    } else {
        HoldSteps_();
    }
}

// Stops the voices and ends running glides at their target pitch, but keeps the sample, the
// settings and the readiness.
void DunmarPCMPart::reset() {
    StopAllVoices_();
    if (sample_ != nullptr) {
        RecomputeSteps_();
    } else {
        HoldSteps_();
    }
}

void DunmarPCMPart::setSampleRate(float rate) {
    if (rate == outputRate_) {
        return;
    }
    outputRate_ = rate;
    if (ready_ && frames_ > 0) {
        // Keep the one-shot fade at 40 ms of output.
        releaseFade_ = kDunmarReleaseFadeSeconds / (static_cast<double>(frames_) / outputRate_);
    }
    if (sample_ != nullptr) {
        RecomputeSteps_();
    } else {
        HoldSteps_();
    }
}

void DunmarPCMPart::setMute(int mute) {
    // Mute is checked only when a voice is triggered, so voices already playing go on.
    mute_ = clampSwitch(mute);
}

void DunmarPCMPart::setDirection(int direction) {
    // Read by retrigger alone: a playing voice keeps the direction it started with, and the loop
    // switch works the same way.
    direction_ = static_cast<std::uint8_t>(clampSwitch(direction));
}

void DunmarPCMPart::setLoopSwitch(bool on) {
    loopSwitch_ = on;
}

void DunmarPCMPart::setStart(float start) {
    const float value = clampSetting(start, 0.0f, kDunmarStartMax);
    if (value != start_) {
        start_ = value;
        // Only the shared points change here. A looping voice adopts them at its next wrap, a
        // one-shot voice at its next trigger.
        UpdateLoopPoints_();
    }
}

void DunmarPCMPart::setLoopStart(float loopStart) {
    const float value = clampSetting(loopStart, 0.0f, kDunmarStartMax);
    if (value != loopStart_) {
        loopStart_ = value;
        UpdateLoopPoints_();
    }
}

void DunmarPCMPart::setLength(float length) {
    const float value = clampSetting(length, kDunmarLengthMin, 1.0f);
    if (value != length_) {
        length_ = value;
        UpdateLoopPoints_();
    }
}

void DunmarPCMPart::setFade(float fade) {
    const float value = clampSetting(fade, 0.0f, 1.0f);
    if (value != fade_) {
        fade_ = value;
        UpdateLoopPoints_();
    }
}

void DunmarPCMPart::setTransposeImmediately(int index, int cents) {
    // The index test must come first, as it guards the array access after it.
    if (!validIndex(index) || transpose_[index] == cents) {
        return;
    }
    transpose_[index] = cents;
    // Without a sample the cents are just stored; a later RecomputeSteps_ or TakeOverSample_
    // applies them.
    if (sample_ != nullptr) {
        SetStepNow_(voices_[index], ComputeStep_(index));
    }
}

void DunmarPCMPart::setLoopZeroCrossFitSwitch(bool /*on*/) {}

void DunmarPCMPart::triggerOn(int index, int velocity) {
    if (velocity < 1 || velocity > 127 || mute_ != 0) {
        return;
    }
    retrigger(index, velocity);
}

// Velocity only decides whether the voice starts; it does not scale the output. A voice that is
// already playing restarts from the start point without a fade.
void DunmarPCMPart::retrigger(int index, int velocity) {
    if (!validIndex(index) || velocity < 1 || velocity > 127 || mute_ != 0 || frames_ <= 0 ||
        startFrame_ > endFrame_ || endFrame_ > frames_) {
        return;
    }
    const double n = static_cast<double>(frames_);
    Voice& voice = voices_[index];
    voice.active = true;
    voice.reverse = direction_ == 1;
    voice.looping = loopSwitch_;
    // Both heads begin together at the start point, so the first pass sounds as one head until the
    // cross-fade begins.
    voice.positionA = voice.positionB = startFrame_ / n;
    voice.headStart = startFrame_;
    voice.headLoopStart = loopStartFrame_;
    voice.headEnd = endFrame_;
    voice.headFadeStart = fadeStartFrame_;
    voice.headFadeEnd = fadeEndFrame_;
    voice.endN = endFrame_ / n;
    voice.fadeEndN = fadeEndFrame_ / n;
    voice.nextLoopStartN = loopStartFrame_ / n;
    voice.nextEndN = endFrame_ / n;
    voice.nextFadeEndN = fadeEndFrame_ / n;
}

void DunmarPCMPart::triggerOff(int index) {
    if (validIndex(index)) {
        voices_[index].active = false;
    }
}

float DunmarPCMPart::getVoiceLocation(int index) const {
    if (!validIndex(index) || !ready_ || !voices_[index].active) {
        return -1.0f;
    }
    return static_cast<float>(voices_[index].positionA);
}

bool DunmarPCMPart::isVoiceActive(int index) const {
    return validIndex(index) && voices_[index].active;
}

int DunmarPCMPart::currentIncrement(int index) const {
    return validIndex(index) ? voices_[index].currentIncrement : 0;
}

void DunmarPCMPart::process(int index, float* output) {
    // Clearing first makes each early return, and a one-shot voice that has just ended, yield
    // silence.
    output[0] = output[1] = 0.0f;
    if (!validIndex(index)) {
        return;
    }
    if (!ready_ && sample_ != nullptr && sample_->isLoaded()) {
        TakeOverSample_(index);
    }
    Voice& voice = voices_[index];
    if (voice.gliding) {
        // The accumulator holds the step with extra fraction bits and moves by a share of the
        // remaining distance, so the glide slows as it nears the target. The fraction bits let
        // small differences add up over many calls. Stopped voices glide too.
        voice.glideAccumulator +=
            static_cast<std::int64_t>(voice.targetIncrement - voice.currentIncrement) * kDunmarGlideRate;
        voice.currentIncrement = static_cast<int>(voice.glideAccumulator >> kDunmarGlideShift);
        voice.gliding = voice.currentIncrement != voice.targetIncrement;
    }
    if (sample_ == nullptr || !voice.active || frames_ <= 0) {
        return;
    }
    const double step = Step_(voice);
    if (voice.looping) {
        ProcessLoop_(voice, step, output);
    } else {
        ProcessOneShot_(voice, step, output);
    }
}

void DunmarPCMPart::process(int index, float* left, float* right, int frames) {
    int k = 0;
    // This path needs a sample already taken over and a positive frame count, since Step_ divides
    // by it. Otherwise the loop below goes frame by frame, so that a takeover or the end of a
    // glide happens at the same frame as with single calls.
    if (validIndex(index) && ready_ && sample_ != nullptr && frames_ > 0) {
        Voice& voice = voices_[index];
        if (!voice.gliding) {
            // Nothing to take over and no glide: the step stays as it is while the voice plays.
            const double step = voice.active ? Step_(voice) : 0.0;
            for (; k < frames && voice.active; ++k) {
                float output[2] = {0.0f, 0.0f};
                if (voice.looping) {
                    ProcessLoop_(voice, step, output);
                } else {
                    ProcessOneShot_(voice, step, output);
                }
                left[k] = output[0];
                right[k] = output[1];
            }
        }
    }
    // Also fills the rest of the span with zeros once a one-shot voice has ended in the loop
    // above.
    for (; k < frames; ++k) {
        float output[2];
        process(index, output);
        left[k] = output[0];
        right[k] = output[1];
    }
}

double DunmarPCMPart::Step_(const Voice& voice) const {
    // Converts fixed-point file frames per output frame into a fraction of the file: a step of 1
    // << kDunmarStepFractionBits advances by 1 / frames_.
    return static_cast<double>(voice.currentIncrement) / (1 << kDunmarStepFractionBits) /
           static_cast<double>(frames_);
}

bool DunmarPCMPart::isSilent(int index) const {
    if (!validIndex(index)) {
        return true;
    }
    const Voice& voice = voices_[index];
    // A sample that is set but not ready counts as not silent, because a process call must still
    // happen to take it over.
    return !voice.gliding && (sample_ == nullptr || (ready_ && (!voice.active || frames_ <= 0)));
}

// Runs once per sample, as it sets ready_. Rate and length come first because the steps and loop
// points derive from them, and the points must be updated before retrigger checks and copies them.
// The voice being rendered is started here even if nobody triggered it, unless muted or the file
// is empty.
void DunmarPCMPart::TakeOverSample_(int index) {
    frames_ = sample_->frameCount;
    channels_ = sample_->channelCount;
    sampleRate_ = sample_->sampleRate;
    if (frames_ > 0) {
        releaseFade_ = kDunmarReleaseFadeSeconds / (static_cast<double>(frames_) / outputRate_);
    }
    ready_ = true;
    // The voice being rendered glides to its pitch at the file's rate; the others (all stopped while
    // the file was decoding) take theirs at once, so they start in tune.
    for (int n = 0; n < kDunmarVoiceCount; ++n) {
        const int step = ComputeStep_(n);
        Voice& voice = voices_[n];
        if (n != index) {
            SetStepNow_(voice, step);
        } else if (step != voice.targetIncrement) {
            voice.targetIncrement = step;
            voice.gliding = true;
        }
    }
    UpdateLoopPoints_();
    retrigger(index, kDunmarRetriggerVelocity);
}

void DunmarPCMPart::ProcessOneShot_(Voice& voice, double step, float* output) {
    if (voice.positionA > voice.endN) {
        voice.active = false;
        return;
    }
    Frame frame = Read_(voice, voice.positionA, voice.headStart, voice.headEnd);
    if (voice.positionA > voice.endN - releaseFade_) {
        // The gain falls from 1 at the start of the fade through 0.707 at its middle m to 0 at the
        // end. If the played part is shorter than the fade, the voice starts below full level.
        const double m = voice.endN - releaseFade_ / 2.0;
        const double g =
            std::sqrt(std::max(0.0, 0.5 + 0.5 * (m - voice.positionA) / safeDivisor(voice.endN - m)));
        frame.left = static_cast<float>(frame.left * g);
        frame.right = static_cast<float>(frame.right * g);
    }
    output[0] = frame.left;
    output[1] = frame.right;
    voice.positionA += step;
}

// Head A plays the loop while head B runs ahead into the next pass. With points 500 to 1000 and a
// fade of 125 frames, B jumps from 875 to 375 and fades in while A fades out from 875 to 1000; A
// then jumps to 500, where B has just arrived, and the two move together again.
void DunmarPCMPart::ProcessLoop_(Voice& voice, double step, float* output) {
    const double n = static_cast<double>(frames_);
    const Frame a = Read_(voice, voice.positionA, voice.headLoopStart, voice.headEnd);
    const Frame b = Read_(voice, voice.positionB, voice.headFadeStart, voice.headFadeEnd);
    // Here both heads read the same place, so halves add up to the full level; equal-power gains
    // would make it louder.
    if (voice.positionA <= voice.fadeEndN) {
        output[0] = 0.5f * a.left + 0.5f * b.left;
        output[1] = 0.5f * a.right + 0.5f * b.right;
    } else {
        const double m = (voice.endN + voice.fadeEndN) / 2.0;
        // Runs from -0.5 at the fade's start to 0.5 at the loop end, so the squares of the two
        // gains sum to 1.
        const double x = 0.5 * (std::min(voice.positionA, voice.endN) - m) / safeDivisor(voice.endN - m);
        const double ga = std::sqrt(std::max(0.0, 0.5 - x));
        const double gb = std::sqrt(std::max(0.0, 0.5 + x));
        output[0] = static_cast<float>(a.left * ga + b.left * gb);
        output[1] = static_cast<float>(a.right * ga + b.right * gb);
    }
    voice.positionA += step;
    voice.positionB += step;
    // Head B's wrap is taken first: when both heads pass their wrap points in the same sample (a loop
    // without cross-fade), head A then lands on the loop start that head B has just taken over, so the
    // two heads stay together after a loop point changed.
    if (voice.positionB > voice.nextFadeEndN) {
        const double previousFadeEnd = voice.nextFadeEndN;
        // Carrying the overshoot past the wrap point keeps the loop length exact for fractional
        // steps.
        voice.positionB = fadeStartFrame_ / n + (voice.positionB - previousFadeEnd);
        voice.nextLoopStartN = loopStartFrame_ / n;
        voice.nextEndN = endFrame_ / n;
        voice.nextFadeEndN = fadeEndFrame_ / n;
        voice.headStart = startFrame_;
        voice.headLoopStart = loopStartFrame_;
        voice.headFadeStart = fadeStartFrame_;
        voice.headFadeEnd = fadeEndFrame_;
        // Moves A's end so that it arrives just as B reaches the loop start. With unchanged points
        // this gives 875 + (500 - 375) = 1000; if the fade was cut to 62 frames, A ends at 937.
        voice.endN = previousFadeEnd + static_cast<double>(loopStartFrame_ - fadeStartFrame_) / n;
        voice.headEnd = static_cast<std::int64_t>(voice.endN * n);
    }
    if (voice.positionA > voice.endN) {
        const double oldEnd = voice.endN;
        // Uses the values saved at B's wrap, not the current settings, so both heads follow the
        // same pass even if a setting changed in between.
        voice.positionA = voice.nextLoopStartN + (voice.positionA - oldEnd);
        voice.endN = voice.nextEndN;
        voice.fadeEndN = voice.nextFadeEndN;
        voice.headEnd = static_cast<std::int64_t>(voice.nextEndN * n);
        voice.headFadeEnd = static_cast<std::int64_t>(voice.nextFadeEndN * n);
        voice.headStart = startFrame_;
        voice.headFadeStart = fadeStartFrame_;
    }
}

DunmarPCMPart::Frame DunmarPCMPart::Sample_(std::int64_t frame) const {
    // Frames outside the file read as silence, which interpolation relies on when a neighbour
    // falls beyond either edge.
    if (frame < 0 || frame >= frames_ || sample_ == nullptr) {
        return {0.0f, 0.0f};
    }
    const std::int16_t* data = sample_->data.data();
    const std::size_t at = static_cast<std::size_t>(frame) * channels_;
    const float left = data[at] * kDunmarSampleScale;
    // Mono is copied to both sides; of more than two channels the first two are used.
    const float right = channels_ >= 2 ? data[at + 1] * kDunmarSampleScale : left;
    return {left, right};
}

DunmarPCMPart::Frame DunmarPCMPart::Read_(const Voice& voice, double position, std::int64_t wrapPartner,
                                          std::int64_t limit) const {
    const double n = static_cast<double>(frames_);
    const double x = voice.reverse ? (1.0 - position) * n : position * n;
    // Positions stay within the file's range; the cast is guarded for pathological steps.
    const auto i = static_cast<std::int64_t>(std::clamp(x, -1.0, n + 1.0));
    const float t = static_cast<float>(x - static_cast<double>(i));
    const Frame s = Sample_(i);
    if (!voice.reverse) {
        const Frame p = Sample_(i + 1 <= limit ? i + 1 : wrapPartner);
        return {s.left + t * (p.left - s.left), s.right + t * (p.right - s.right)};
    }
    // Mirrors the forward rule: position k / n reads frame n - 1 - k. With 10 frames, position 0.2
    // gives x = 8 and t = 0, hence frame 7. Past the limit, the neighbour is the mirrored wrap
    // partner.
    const Frame p = Sample_(i <= frames_ - 1 - limit ? frames_ - 1 - wrapPartner : i - 1);
    return {p.left + t * (s.left - p.left), p.right + t * (s.right - p.right)};
}

void DunmarPCMPart::UpdateLoopPoints_() {
    const std::int64_t n = frames_;
    if (n < 1) {
        startFrame_ = loopStartFrame_ = endFrame_ = fadeStartFrame_ = fadeEndFrame_ = 0;
        return;
    }
    const std::int64_t start = static_cast<std::int64_t>(start_ * static_cast<float>(n - 1));
    const float played = length_ * static_cast<float>(n);
    std::int64_t loopStart = start + static_cast<std::int64_t>(played * loopStart_);
    std::int64_t end = start + static_cast<std::int64_t>(played);
    const std::int64_t loopLength = end - loopStart;
    // The fade cannot reach before the file's first frame, so a long fade is shortened. For 1000
    // frames, full length, loop start 0.5 and fade 0.25, the loop is 500 to 1000 and the fade
    // points are 375 and 875.
    std::int64_t fadeStart =
        std::max<std::int64_t>(0, loopStart - static_cast<std::int64_t>(fade_ * loopLength));
    std::int64_t fadeEnd = fadeStart + loopLength;
    startFrame_ = std::clamp<std::int64_t>(start, 0, n - 1);
    loopStartFrame_ = std::clamp<std::int64_t>(loopStart, 0, n - 1);
    fadeStartFrame_ = std::clamp<std::int64_t>(fadeStart, 0, n - 1);
    fadeEndFrame_ = std::clamp<std::int64_t>(fadeEnd, 0, n - 1);
    // The end may equal the frame count, as it is a boundary; the other points must name an
    // existing frame.
    endFrame_ = std::clamp<std::int64_t>(end, 0, n);
}

int DunmarPCMPart::ComputeStep_(int index) const {
    // Rate ratio and cents are added as octaves: a 22050 Hz file at 44100 Hz output is -1, and
    // 1200 cents bring it back to 0, one file frame per output frame.
    const double octaves =
        std::log2(static_cast<double>(sampleRate_) / outputRate_) + transpose_[index] / 1200.0;
    return saturatingTruncate(std::exp2(octaves) * (1 << kDunmarStepFractionBits));
}

void DunmarPCMPart::SetStepNow_(Voice& voice, int step) {
    voice.targetIncrement = voice.currentIncrement = step;
    // The accumulator must match the step, or the next glide would start from an old pitch.
    voice.glideAccumulator = static_cast<std::int64_t>(step) << kDunmarGlideShift;
    voice.gliding = false;
}

void DunmarPCMPart::RecomputeSteps_() {
    for (int n = 0; n < kDunmarVoiceCount; ++n) {
        SetStepNow_(voices_[n], ComputeStep_(n));
    }
}

void DunmarPCMPart::HoldSteps_() {
    for (Voice& voice : voices_) {
        // With no sample there is no rate to compute from, so unfinished glides simply jump to
        // their target.
        SetStepNow_(voice, voice.targetIncrement);
    }
}

void DunmarPCMPart::StopAllVoices_() {
    for (Voice& voice : voices_) {
        voice.active = false;
    }
}

} // namespace vesk::selvan
