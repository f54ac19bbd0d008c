#include "effects/framework/OrvaneMultiEffect.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/MultiEffectorParam.h"
#include "effects/framework/OrvaneEffectTypeTable.h"
#include "effects/framework/OrvaneFxBypass.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace vesk::bramel::effect {

namespace {

// States of the hand-over guard besides a count of edits in flight (0 = free).
constexpr int kHandOverInFlight = -1;

const IParameter::ParameterDescription sm_slotDescriptions[kSlotParameterCount] = {
    {"Type", 0, kMaxEffectType, 0}, {"Switch", 0, 1, 1},    {"Edit1", 0, 127, 100}, {"Edit2", 0, 127, 100},
    {"Edit3", 0, 127, 100},         {"Edit4", 0, 127, 100}, {"Edit5", 0, 127, 100}, {"Edit6", 0, 127, 100},
    {"Edit7", 0, 127, 100},         {"Edit8", 0, 127, 100}, {"Edit9", 0, 127, 100}, {"Edit10", 0, 127, 100},
};

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

std::atomic<bool> g_idleSkipEnabled{true};

// Types whose units move on silence (a modulator, a rotor's speed glide, a sample-rate counter, tape wow):
// what they do then changes the sound that comes later, so they never take the short wait.
constexpr int kMovesOnSilence[] = {2, 3, 13, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31};

bool MovesOnSilence(int type) {
    return std::find(std::begin(kMovesOnSilence), std::end(kMovesOnSilence), type) !=
           std::end(kMovesOnSilence);
}

} // namespace

namespace {
bool FrameSilent(const float* left, const float* right, unsigned k) {
    return !(std::fabs(left[k]) > OrvaneMultiEffect::kIdleThreshold) &&
           !(std::fabs(right[k]) > OrvaneMultiEffect::kIdleThreshold);
}

// The silent frames at the end of a block of `frames`, at most `limit`.
unsigned QuietFramesAtEnd(const float* left, const float* right, unsigned frames, unsigned limit) {
    unsigned quiet = 0;
    while (quiet < limit && FrameSilent(left, right, frames - 1 - quiet)) {
        ++quiet;
    }
    return quiet;
}

// samples[k] * gain for both channels, four frames at a time.
void ScaleChannels(float** channels, unsigned frames, float gain) {
    const __m128 g = _mm_set1_ps(gain);
    for (float* samples : {channels[0], channels[1]}) {
        unsigned k = 0;
        for (; k + 4 <= frames; k += 4) {
            _mm_storeu_ps(samples + k, _mm_mul_ps(_mm_loadu_ps(samples + k), g));
        }
        for (; k < frames; ++k) {
            samples[k] = samples[k] * gain;
        }
    }
}
} // namespace

// Eight frames at a time; a NaN counts as silent, as in FrameSilent.
unsigned OrvaneMultiEffect::FirstLoudFrame(const float* left, const float* right, unsigned frames) {
    const __m128 threshold = _mm_set1_ps(OrvaneMultiEffect::kIdleThreshold);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const auto loud = [&](unsigned k) {
        const __m128 l = _mm_and_ps(_mm_loadu_ps(left + k), magnitude);
        const __m128 r = _mm_and_ps(_mm_loadu_ps(right + k), magnitude);
        return _mm_or_ps(_mm_cmpgt_ps(l, threshold), _mm_cmpgt_ps(r, threshold));
    };
    unsigned k = 0;
    for (; k + 8 <= frames; k += 8) {
        const int first = _mm_movemask_ps(loud(k));
        const int second = _mm_movemask_ps(loud(k + 4));
        if ((first | second) != 0) {
            return k + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(first | second << 4)));
        }
    }
    for (; k < frames && FrameSilent(left, right, k); ++k) {
    }
    return k;
}

bool OrvaneMultiEffect::BlockSilent(const float* left, const float* right, unsigned frames) {
    return FirstLoudFrame(left, right, frames) == frames;
}

OrvaneMultiEffect::OrvaneMultiEffect(MultiEffectMask mask)
    : OrvaneMultiEffect(mask, &EffectUnitFactoryTable::FactoryFor) {}

OrvaneMultiEffect::OrvaneMultiEffect(MultiEffectMask mask, FactoryLookup lookup) {
    auto holder = std::make_unique<Q52190DrumGenericParameter>();
    holder->addParameterDescriptions(sm_slotDescriptions, kSlotParameterCount);
    parameterIF_ = std::make_unique<MultiEffectorParam>(*this, std::move(holder));
    parameterValues_[kTypeParameter].store(effectType_.load());
    parameterValues_[kSwitchParameter].store(switchOn_ ? 1 : 0);

    BuildUnits_(mask, lookup);
    // The delay-based units reserved their block sizes while being built: allocate the pool now rather
    // than at their first Reset, which may run on the render thread.
    if (allocator_.BlockSize() > 0) {
        allocator_.EnsureMemory();
    }

    OrvaneEffect* first = effects_[static_cast<std::size_t>(effectType_.load())].get();
    currentEffect_.store(first);
    currentIsBypass_ = isBypass_[static_cast<std::size_t>(effectType_.load())];
    first->Reset();

    for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i) {
        parameterValues_[static_cast<std::size_t>(i)].store(0);
    }
    // Prepared ahead, so the render thread does not allocate for ordinary block lengths.
    AllocateBuffer_(kPreparedBlockFrames);
}

OrvaneMultiEffect::~OrvaneMultiEffect() {
    parameterIF_.reset();
    for (auto& unit : effects_) {
        unit.reset();
    }
    currentEffect_.store(nullptr);
    previousEffect_ = nullptr;
}

void OrvaneMultiEffect::BuildUnits_(MultiEffectMask mask, FactoryLookup lookup) {
    for (int type = 0; type < kEffectTypeCount; ++type) {
        OrvaneEffect* unit = nullptr;
        const EffectUnitFactory factory = type == 0 ? nullptr : lookup(type);
        if (factory != nullptr && OrvaneEffectTypeTable::EnabledByMask(type, mask)) {
            unit =
                factory(EffectUnitBuild{allocator_, OrvaneEffectTypeTable::ConstructorArgument(type, mask)});
        }
        const auto index = static_cast<std::size_t>(type);
        isBypass_[index] = (unit == nullptr);
        effects_[index].reset(unit != nullptr ? unit : new OrvaneFxBypass());
    }
}

IParameter* OrvaneMultiEffect::getParameterIF() {
    return parameterIF_.get();
}

OrvaneEffect* OrvaneMultiEffect::Unit(int type) const {
    if (type < 0 || type > kMaxEffectType) {
        return nullptr;
    }
    return effects_[static_cast<std::size_t>(type)].get();
}

bool OrvaneMultiEffect::IsBypassUnit(int type) const {
    return type >= 0 && type <= kMaxEffectType && isBypass_[static_cast<std::size_t>(type)];
}

// ---- parameter side -------------------------------------------------------------------------------

void OrvaneMultiEffect::RequestType_(int type) {
    parameterValues_[kTypeParameter].store(type, std::memory_order_release);
    const int old = effectType_.exchange(type, std::memory_order_acq_rel);
    if (old != type) {
        typeChangePending_.store(true, std::memory_order_release);
    }
}

void OrvaneMultiEffect::RequestSwitch_(int value) {
    parameterValues_[kSwitchParameter].store(value, std::memory_order_release);
    pendingSwitch_.store(value == 1 ? 2 : 1, std::memory_order_release);
}

void OrvaneMultiEffect::SetIdleSkipEnabled(bool on) {
    g_idleSkipEnabled.store(on, std::memory_order_relaxed);
}
bool OrvaneMultiEffect::IdleSkipEnabled() {
    return g_idleSkipEnabled.load(std::memory_order_relaxed);
}

void OrvaneMultiEffect::SetEditValue_(int index, int value) {
    parameterValues_[static_cast<std::size_t>(index)].store(value, std::memory_order_seq_cst);
    wake_.store(true, std::memory_order_release);
    // Count this edit in; wait only while the render thread is making a unit current (short, bounded).
    int state = handOverGuard_.load(std::memory_order_relaxed);
    for (;;) {
        if (state != kHandOverInFlight &&
            handOverGuard_.compare_exchange_weak(state, state + 1, std::memory_order_acquire)) {
            break;
        }
        if (state == kHandOverInFlight) {
            std::this_thread::yield();
            state = handOverGuard_.load(std::memory_order_relaxed);
        }
    }
    if (!typeChangePending_.load(std::memory_order_seq_cst)) {
        if (OrvaneEffect* unit = currentEffect_.load(std::memory_order_acquire)) {
            unit->SetParameter(index, value);
        }
    }
    handOverGuard_.fetch_sub(1, std::memory_order_release);
}

void OrvaneMultiEffect::SetTempo(int tenthsBpm) {
    wake_.store(true, std::memory_order_release);
    tempo_.store(tenthsBpm, std::memory_order_release);
    tempoPending_.store(true, std::memory_order_release);
}

// ---- render side ----------------------------------------------------------------------------------

void OrvaneMultiEffect::AllocateBuffer_(unsigned frames) {
    bufferStore_.assign(static_cast<std::size_t>(frames) * 6, 0.0f);
    float* base = bufferStore_.data();
    const std::size_t n = frames;
    outgoingBuffer_ = {base, base + n};
    incomingBuffer_ = {base + 2 * n, base + 3 * n};
    workBuffer_ = {base + 4 * n, base + 5 * n};
    bufferFrames_ = frames;
}

void OrvaneMultiEffect::DetectSignal_(float** channels, unsigned frames, bool& positiveZero) {
    // One pass over the bits of both channels: all clear is +0 throughout; any bit besides the sign's is
    // a signal.
    __m128i bits = _mm_setzero_si128();
    unsigned k = 0;
    for (; k + 4 <= frames; k += 4) {
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(channels[0] + k)));
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(channels[1] + k)));
    }
    alignas(16) std::uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), bits);
    std::uint32_t all = words[0] | words[1] | words[2] | words[3];
    for (; k < frames; ++k) {
        std::uint32_t left = 0, right = 0;
        std::memcpy(&left, channels[0] + k, sizeof left);
        std::memcpy(&right, channels[1] + k, sizeof right);
        all |= left | right;
    }
    positiveZero = all == 0;
    signalSeen_ = signalSeen_ || (all & 0x7FFFFFFFu) != 0;
}

void OrvaneMultiEffect::ApplyPendingSwitch_() {
    const int command = pendingSwitch_.exchange(0, std::memory_order_acq_rel);
    if (command != 0) {
        switchOn_ = (command == 2);
        switchTarget_ = switchOn_ ? 1.0f : 0.0f;
    }
}

void OrvaneMultiEffect::ApplySwitchStateAtOnce_() {
    ApplyPendingSwitch_();
    switchTarget_ = switchOn_ ? 1.0f : 0.0f;
    switchGain_ = switchTarget_;
}

void OrvaneMultiEffect::ApplyPendingTypeChange_() {
    if (!typeChangePending_.load(std::memory_order_acquire)) {
        return;
    }
    int expected = 0;
    if (!handOverGuard_.compare_exchange_strong(expected, kHandOverInFlight, std::memory_order_acquire)) {
        return; // an edit is reaching the current unit right now: change at the next block
    }
    if (typeChangePending_.exchange(false, std::memory_order_seq_cst)) {
        const int type = effectType_.load(std::memory_order_acquire);
        OrvaneEffect* incoming =
            (type >= 0 && type <= kMaxEffectType) ? effects_[static_cast<std::size_t>(type)].get() : nullptr;
        fadePosition_ = 1.0f;
        fading_ = true;
        previousEffect_ = currentEffect_.load(std::memory_order_relaxed);
        currentEffect_.store(incoming, std::memory_order_seq_cst);
        currentIsBypass_ = incoming == nullptr || isBypass_[static_cast<std::size_t>(type)];
        samplesSinceChange_ = 0;
        unheard_ = !MovesOnSilence(type);
        if (incoming != nullptr) {
            incoming->Reset();
            for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i) {
                incoming->SetParameter(
                    i, parameterValues_[static_cast<std::size_t>(i)].load(std::memory_order_seq_cst));
            }
            incoming->SetTempo(tempo_.load(std::memory_order_acquire));
            incoming->UpdateTimeConstants(true);
        }
    }
    handOverGuard_.store(0, std::memory_order_release);
}

void OrvaneMultiEffect::RenderFade_(unsigned frames) {
    const std::size_t bytes = frames * sizeof(float);
    std::memcpy(outgoingBuffer_.left, workBuffer_.left, bytes);
    std::memcpy(outgoingBuffer_.right, workBuffer_.right, bytes);
    std::memcpy(incomingBuffer_.left, workBuffer_.left, bytes);
    std::memcpy(incomingBuffer_.right, workBuffer_.right, bytes);

    const float step = kFadeStepPerSecond / sampleRate_;
    OrvaneEffect* current = currentEffect_.load(std::memory_order_relaxed);

    if (previousEffect_ != nullptr) {
        float g = Clamp01(fadePosition_);
        for (unsigned k = 0; k < frames; ++k) {
            outgoingBuffer_.left[k] *= g;
            outgoingBuffer_.right[k] *= g;
            g = Clamp01(g - step);
        }
        float* outgoing[2] = {outgoingBuffer_.left, outgoingBuffer_.right};
        previousEffect_->Process(outgoing, frames);
        g = Clamp01(fadePosition_);
        for (unsigned k = 0; k < frames; ++k) {
            outgoingBuffer_.left[k] *= g;
            outgoingBuffer_.right[k] *= g;
            g = Clamp01(g - step);
        }
    }
    if (current != nullptr) {
        float g = Clamp01(fadePosition_);
        for (unsigned k = 0; k < frames; ++k) {
            incomingBuffer_.left[k] *= 1.0f - g;
            incomingBuffer_.right[k] *= 1.0f - g;
            g = Clamp01(g - step);
        }
        float* incoming[2] = {incomingBuffer_.left, incomingBuffer_.right};
        current->Process(incoming, frames);
    }
    for (unsigned k = 0; k < frames; ++k) {
        workBuffer_.left[k] = outgoingBuffer_.left[k] + incomingBuffer_.left[k];
        workBuffer_.right[k] = outgoingBuffer_.right[k] + incomingBuffer_.right[k];
    }
    const float unclamped = fadePosition_ - step * static_cast<float>(frames);
    fadePosition_ = Clamp01(unclamped);
    if (!(unclamped > 0.0f)) {
        fading_ = false;
    }
}

void OrvaneMultiEffect::RenderWet_(unsigned frames) {
    if (fading_) {
        RenderFade_(frames);
        return;
    }
    if (OrvaneEffect* current = currentEffect_.load(std::memory_order_relaxed)) {
        float* work[2] = {workBuffer_.left, workBuffer_.right};
        current->Process(work, frames);
    }
}

// The switch at rest: every frame takes the same branch below with the same gains, four frames at a time.
void OrvaneMultiEffect::MixSteady_(float** channels, unsigned frames) {
    float* left = channels[0];
    float* right = channels[1];
    const float wetGain = switchGain_;
    const float dryGain = 1.0f - switchGain_;
    const __m128 wet = _mm_set1_ps(wetGain), dry = _mm_set1_ps(dryGain);
    const float* workLeft = workBuffer_.left;
    const float* workRight = workBuffer_.right;
    unsigned k = 0;
    if (wetGain != 0.0f && dryGain != 0.0f) {
        for (; k + 4 <= frames; k += 4) {
            _mm_storeu_ps(left + k, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(workLeft + k), wet),
                                               _mm_mul_ps(_mm_loadu_ps(left + k), dry)));
            _mm_storeu_ps(right + k, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(workRight + k), wet),
                                                _mm_mul_ps(_mm_loadu_ps(right + k), dry)));
        }
        for (; k < frames; ++k) {
            left[k] = workLeft[k] * wetGain + left[k] * dryGain;
            right[k] = workRight[k] * wetGain + right[k] * dryGain;
        }
    } else if (wetGain != 0.0f) {
        for (; k + 4 <= frames; k += 4) {
            _mm_storeu_ps(left + k, _mm_mul_ps(_mm_loadu_ps(workLeft + k), wet));
            _mm_storeu_ps(right + k, _mm_mul_ps(_mm_loadu_ps(workRight + k), wet));
        }
        for (; k < frames; ++k) {
            left[k] = workLeft[k] * wetGain;
            right[k] = workRight[k] * wetGain;
        }
    } else if (dryGain != 0.0f) {
        for (; k + 4 <= frames; k += 4) {
            _mm_storeu_ps(left + k, _mm_mul_ps(_mm_loadu_ps(left + k), dry));
            _mm_storeu_ps(right + k, _mm_mul_ps(_mm_loadu_ps(right + k), dry));
        }
        for (; k < frames; ++k) {
            left[k] = left[k] * dryGain;
            right[k] = right[k] * dryGain;
        }
    } else {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
}

void OrvaneMultiEffect::MixSwitch_(float** channels, unsigned frames) {
    if (switchGain_ == switchTarget_) {
        MixSteady_(channels, frames);
        return;
    }
    float* left = channels[0];
    float* right = channels[1];
    for (unsigned k = 0; k < frames; ++k) {
        if (switchGain_ != switchTarget_) {
            switchGain_ = switchGain_ * kSwitchGlideKeep + switchTarget_ * kSwitchGlideTake;
            // The one-pole glide alone would stop short of its target (or crawl through denormals).
            if (std::fabs(switchTarget_ - switchGain_) < kSwitchGlideSnap) {
                switchGain_ = switchTarget_;
            }
        }
        const float wetGain = switchGain_;
        const float dryGain = 1.0f - switchGain_;
        float outLeft = 0.0f;
        float outRight = 0.0f;
        if (wetGain != 0.0f) {
            outLeft = workBuffer_.left[k] * wetGain;
            outRight = workBuffer_.right[k] * wetGain;
        }
        if (dryGain != 0.0f) {
            if (wetGain != 0.0f) {
                outLeft += left[k] * dryGain;
                outRight += right[k] * dryGain;
            } else {
                outLeft = left[k] * dryGain;
                outRight = right[k] * dryGain;
            }
        }
        left[k] = outLeft;
        right[k] = outRight;
    }
}

void OrvaneMultiEffect::CountTimeConstants_(unsigned frames) {
    if (samplesSinceChange_ < 0) {
        return;
    }
    samplesSinceChange_ += static_cast<int>(frames);
    if (!(sampleRate_ * kTimeConstantSeconds > static_cast<float>(samplesSinceChange_))) {
        samplesSinceChange_ = -1;
        if (OrvaneEffect* current = currentEffect_.load(std::memory_order_relaxed)) {
            current->UpdateTimeConstants(false);
        }
    }
}

// A block runs the unit unless the slot is idle and the block silent. Counting towards idle needs a silent
// input and a silent unit output with no fade running. `inputQuiet`: the quiet frames at the end of the
// block's input (all of them when it is silent); `work`: the unit's output.
void OrvaneMultiEffect::TrackIdle_(unsigned inputQuiet, ChannelPair work, bool workSilent, bool ran,
                                   unsigned frames) {
    if (fading_ || !IdleSkipEnabled()) {
        quietFrames_ = 0;
        idle_ = false;
        return;
    }
    if (!ran) {
        return;
    }
    // The quiet frames at the block's end, input and output; a block quiet throughout adds to the count.
    unsigned quiet = 0;
    if (inputQuiet == frames && (workSilent || BlockSilent(work.left, work.right, frames))) {
        quiet = frames;
    } else {
        quiet = QuietFramesAtEnd(work.left, work.right, frames, inputQuiet);
    }
    quietFrames_ = quiet == frames ? std::min(quietFrames_ + frames, kIdleFrames) : quiet;
    const bool wasIdle = idle_;
    idle_ = quietFrames_ >= (unheard_ ? kFreshIdleFrames : kIdleFrames);
    if (idle_ && !wasIdle) {
        idleSince_ = framesProcessed_ + frames;
    }
}

// The current unit's silent pass of a block whose input is all +0 (the unit's output would be all +0 too).
bool OrvaneMultiEffect::PassSilence_(float** channels, unsigned frames, bool positiveZero) {
    OrvaneEffect* current = currentEffect_.load(std::memory_order_relaxed);
    return IdleSkipEnabled() && current != nullptr &&
           (positiveZero || (OrvaneEffect::AllPositiveZero(channels[0], frames) &&
                             OrvaneEffect::AllPositiveZero(channels[1], frames))) &&
           current->PassSilence(frames);
}

bool OrvaneMultiEffect::AtRest() const {
    return IdleSkipEnabled() && idle_ && !fading_ && samplesSinceChange_ < 0 &&
           switchGain_ == switchTarget_ && (switchGain_ == 0.0f || switchGain_ == 1.0f) &&
           !wake_.load(std::memory_order_relaxed) && pendingSwitch_.load(std::memory_order_relaxed) == 0 &&
           !typeChangePending_.load(std::memory_order_relaxed) &&
           !tempoPending_.load(std::memory_order_relaxed);
}

bool OrvaneMultiEffect::ProcessReplacing(float** channels, unsigned frames) {
    bool positiveZero = false;
    DetectSignal_(channels, frames, positiveZero);
    return Process_(channels, frames, positiveZero);
}

bool OrvaneMultiEffect::ProcessPositiveZero(float** channels, unsigned frames) {
    return Process_(channels, frames, true);
}

bool OrvaneMultiEffect::Process_(float** channels, unsigned frames, bool positiveZero) {
    if (bufferFrames_ < frames) {
        AllocateBuffer_(frames);
    }
    bool outputZero = positiveZero;
    unsigned done = 0;
    do {
        float* span[2] = {channels[0] + done, channels[1] + done};
        bool silent = false;
        const unsigned n = SpanLength_(span, frames - done, silent, positiveZero);
        outputZero = ProcessSpan_(span, n, silent, positiveZero) && outputZero;
        done += n;
    } while (done < frames);
    return outputZero;
}

// The frames from the start of `channels` that go through the slot alike: an idle slot's silent frames up
// to the first sound, or, while the slot runs, no more frames than its quiet count needs to reach the idle
// threshold (it can only get there at the span's end). `silent` tells of a span found silent throughout.
unsigned OrvaneMultiEffect::SpanLength_(float** channels, unsigned frames, bool& silent,
                                        bool positiveZero) const {
    if (frames == 0 || fading_ || !IdleSkipEnabled()) {
        return frames;
    }
    const unsigned threshold = unheard_ ? kFreshIdleFrames : kIdleFrames;
    // An edit wakes the slot and starts its count anew when the span begins.
    const bool waking = wake_.load(std::memory_order_relaxed);
    if (idle_ && !waking) {
        const unsigned quiet = positiveZero ? frames : FirstLoudFrame(channels[0], channels[1], frames);
        if (quiet > 0) {
            silent = true;
            return quiet;
        }
        return std::min(frames, threshold);
    }
    const unsigned counted = waking ? 0 : std::min(quietFrames_, threshold - 1);
    return std::min(frames, threshold - counted);
}

// With no fade running and the switch at rest either fully on, or off with a unit that passes its input on
// as it is, the mix gives the wet signal times one; the unit may then work on the channels themselves when
// they are two separate runs of samples.
bool OrvaneMultiEffect::RunsInPlace_(float** channels, unsigned frames) const {
    const bool wetOnly =
        switchGain_ == switchTarget_ && (switchGain_ == 1.0f || (switchGain_ == 0.0f && currentIsBypass_));
    return wetOnly && !fading_ &&
           (channels[0] + frames <= channels[1] || channels[1] + frames <= channels[0]);
}

bool OrvaneMultiEffect::ProcessSpan_(float** channels, unsigned frames, bool knownSilent, bool positiveZero) {
    bool outputZero = positiveZero;
    ApplyPendingSwitch_();
    const bool typeChange = typeChangePending_.load(std::memory_order_acquire);
    ApplyPendingTypeChange_();
    if (typeChange) {
        wake_.store(true, std::memory_order_relaxed);
    }
    if (tempoPending_.exchange(false, std::memory_order_acq_rel)) {
        if (OrvaneEffect* current = currentEffect_.load(std::memory_order_relaxed)) {
            current->SetTempo(tempo_.load(std::memory_order_acquire));
        }
    }
    if (frames > 0) {
        const std::size_t bytes = frames * sizeof(float);
        if (wake_.exchange(false, std::memory_order_acq_rel)) {
            quietFrames_ = 0;
            idle_ = false;
        }
        const bool inputSilent = knownSilent || positiveZero || BlockSilent(channels[0], channels[1], frames);
        unheard_ = unheard_ && inputSilent;
        const bool skip = idle_ && inputSilent && !fading_;
        // A unit that moves on silence but whose output stays +0 for a +0 input only advances its state.
        const bool passed = !skip && inputSilent && !fading_ && PassSilence_(channels, frames, positiveZero);
        const bool settled = switchGain_ == switchTarget_ && (switchGain_ == 0.0f || switchGain_ == 1.0f);
        const auto inputQuiet = [&] {
            return inputSilent ? frames : QuietFramesAtEnd(channels[0], channels[1], frames, frames);
        };
        // The mix is the wet signal times one: the unit runs on the channels themselves.
        const bool inPlace = !skip && !passed && RunsInPlace_(channels, frames);
        if (inPlace) {
            const unsigned quiet = inputQuiet();
            if (!currentIsBypass_) {
                currentEffect_.load(std::memory_order_relaxed)->Process(channels, frames);
            }
            TrackIdle_(quiet, {channels[0], channels[1]}, false, true, frames);
        } else {
            if (skip || passed) {
                // A skipped block whose mix has settled reads no wet signal, and nothing of it counts towards
                // idle.
                if (!(skip && settled)) {
                    std::memset(workBuffer_.left, 0, bytes);
                    std::memset(workBuffer_.right, 0, bytes);
                }
            } else {
                std::memcpy(workBuffer_.left, channels[0], bytes);
                std::memcpy(workBuffer_.right, channels[1], bytes);
                RenderWet_(frames);
            }
            TrackIdle_(skip ? 0 : inputQuiet(), workBuffer_, passed, !skip, frames);
        }
        framesProcessed_ += frames;
        if (inPlace) {
            ScaleChannels(channels, frames, 1.0f);
            outputZero = false;
        } else if ((skip || passed) && settled) {
            // What the mix gives for a silent wet signal once the switch has settled: silence when on,
            // the input itself when off (+0 stays +0 either way).
            if (switchGain_ == 1.0f && !positiveZero) {
                std::memset(channels[0], 0, bytes);
                std::memset(channels[1], 0, bytes);
            }
        } else {
            MixSwitch_(channels, frames);
            outputZero = false;
        }
    }
    CountTimeConstants_(frames);
    return outputZero;
}

void OrvaneMultiEffect::Reset() {
    wake_.store(true, std::memory_order_relaxed);
    fading_ = false;
    unheard_ = !MovesOnSilence(effectType_.load(std::memory_order_acquire));
    ApplySwitchStateAtOnce_();
    for (auto& unit : effects_) {
        unit->Reset();
    }
}

void OrvaneMultiEffect::SetSampleRate(float sampleRate) {
    wake_.store(true, std::memory_order_relaxed);
    sampleRate_ = sampleRate;
    for (auto& unit : effects_) {
        unit->StoreSampleRate(sampleRate);
        unit->SampleRateChanged();
    }
}

void OrvaneMultiEffect::SetMidiMessages(const std::vector<vesk::morv::MidiMessage>& messages) {
    if (!messages.empty()) {
        wake_.store(true, std::memory_order_relaxed);
    }
    for (const auto& message : messages) {
        if (IsInternalResetMessage(message)) {
            fading_ = false;
            ApplySwitchStateAtOnce_();
        }
    }
    for (auto& unit : effects_) {
        unit->SetMidiMessages(messages);
    }
}

} // namespace vesk::bramel::effect
