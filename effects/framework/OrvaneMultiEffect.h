// One effect slot: owns one unit per effect type, runs the chosen one over a stereo block in place, mixes
// it with the dry signal through a smoothed on/off gain and cross-fades over 8 ms when the type changes.
//
// Threads: ProcessReplacing, Reset, SetSampleRate, SetMidiMessages, construction and destruction run on
// the render thread (or under the owner's control). The parameter interface and SetTempo may be used from
// another thread: type, switch and tempo travel through atomics and are applied at the next block; edit
// values go to the current unit at once. The hand-over of the current unit is guarded so that an edit
// never reaches a unit while the render thread is making it current (resetting it and giving it its
// stored edit values); a type change that meets an edit in flight waits for the next block. Descriptions
// for the render thread (and any thread besides the app's text code) go through describeParameter into
// the caller's buffers; the parameter interface's own description and text calls belong to one non-render
// thread at a time.
//
// Idle skip: once the slot's input and its unit's output have stayed silent (no sample above
// kIdleThreshold) for kIdleFrames frames in a row, the unit is no longer run while the input stays silent;
// its output counts as silence. The first frame with a sound runs the unit again from the state it was
// left in. Both points are frames of the signal, not block boundaries: a block is processed in spans cut
// there, so the output does not depend on the host's block size. A type change, an edit, a tempo change or
// timed messages run the unit again at once. A unit that has had no sound at its input since it was reset (a
// slot just loaded with its type) holds no echo on its way: it stops after kFreshIdleFrames of silence in and
// out instead (counted again from each edit, so that a short glide ends first), unless its type moves on
// silence (modulators, a rotor). Such a unit, given a block of +0 samples while its own output would stay +0,
// only advances its state (OrvaneEffect::PassSilence): the same bits at a fraction of the cost.
#pragma once

#include "core/midi/MidiMessage.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/IParameter.h"
#include "effects/framework/MultiEffectMask.h"
#include "effects/framework/OrvaneEffect.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vesk::bramel::effect {

class MultiEffectorParam;

class OrvaneMultiEffect {
public:
    // Where a slot finds the factory of each type; EffectUnitFactoryTable::FactoryFor unless a test
    // builds a slot of its own units.
    using FactoryLookup = EffectUnitFactory (*)(int type);

    explicit OrvaneMultiEffect(MultiEffectMask mask);
    OrvaneMultiEffect(MultiEffectMask mask, FactoryLookup lookup);
    ~OrvaneMultiEffect();

    OrvaneMultiEffect(const OrvaneMultiEffect&) = delete;
    OrvaneMultiEffect& operator=(const OrvaneMultiEffect&) = delete;

    // The slot's parameter interface; the slot keeps ownership.
    IParameter* getParameterIF();

    // Processes channels[0] (left) and channels[1] (right), `frames` samples each, in place. True when
    // the input was all +0 and so is the output (the slot passed the block without a wet signal).
    bool ProcessReplacing(float** channels, unsigned frames);
    // ProcessReplacing for a caller that knows every input sample is +0 (every bit clear): the same
    // result without looking at the samples.
    bool ProcessPositiveZero(float** channels, unsigned frames);
    // Tempo in tenths of BPM; given to the current unit at the start of the next block and to every unit
    // that becomes current.
    void SetTempo(int tenthsBpm);
    // Ends a running fade, applies the switch state without a glide and resets every unit.
    void Reset();
    // Stores the rate in every unit and tells it; changes the fade and time-constant lengths.
    void SetSampleRate(float sampleRate);
    // The app's per-block hand-over of timed messages: an F4 03 message ends a running fade and applies
    // the switch state as Reset does (without resetting units); then every unit gets the whole list.
    void SetMidiMessages(const std::vector<vesk::morv::MidiMessage>& messages);

    // Largest magnitude a silent sample has (2^-30, about -180 dB).
    static constexpr float kIdleThreshold = 9.3132257e-10f;
    // Frames of silence in and out before the unit stops running: more than the longest delay line of any
    // unit holds, so no echo still on its way is cut off.
    static constexpr unsigned kIdleFrames = 270000;
    // Frames of silence in and out before a unit that has heard no sound since its reset stops running
    // (its output is watched that long, for a unit that sounds on silence).
    static constexpr unsigned kFreshIdleFrames = 11025;
    // Process-wide: whether slots skip idle units (on unless a test compares the two).
    static void SetIdleSkipEnabled(bool on);
    static bool IdleSkipEnabled();
    // Whether no sample of either channel is above kIdleThreshold in magnitude.
    static bool BlockSilent(const float* left, const float* right, unsigned frames);
    // The first frame with a sample of either channel above kIdleThreshold in magnitude; `frames` when none.
    static unsigned FirstLoudFrame(const float* left, const float* right, unsigned frames);

    // Read-only views for owners, screens and tests.
    OrvaneEffect* Unit(int type) const;
    bool IsBypassUnit(int type) const;
    OrvaneEffect* CurrentUnit() const { return currentEffect_.load(std::memory_order_acquire); }
    bool IsFading() const { return fading_; }
    bool SignalSeen() const { return signalSeen_; }
    // Whether the unit stopped running (the idle skip).
    bool Idle() const { return idle_; }
    // Render thread: whether a block of +0 samples would leave the slot as it is and its output +0: the
    // unit stopped running, the switch has settled and no type, switch, tempo or edit is waiting. Only
    // the count of frames processed (IdleSince's clock) would move.
    bool AtRest() const;
    // The frame (counted over every frame the slot has processed) at which it last fell idle; -1 before.
    long long IdleSince() const { return idleSince_; }
    float SwitchGain() const { return switchGain_; }
    float SampleRate() const { return sampleRate_; }
    int Tempo() const { return tempo_.load(std::memory_order_relaxed); }
    const FxMemoryAllocator& Allocator() const { return allocator_; }

private:
    friend class MultiEffectorParam;

    struct ChannelPair {
        float* left = nullptr;
        float* right = nullptr;
    };

    // Parameter side (any thread), called by MultiEffectorParam after clamping.
    void RequestType_(int type);
    void RequestSwitch_(int value);
    void SetEditValue_(int index, int value);

    void AllocateBuffer_(unsigned frames);
    // Whether the block holds a sample that is not a zero of either sign (signalSeen_ is then set), and
    // whether every sample is +0.
    void DetectSignal_(float** channels, unsigned frames, bool& positiveZero);
    bool Process_(float** channels, unsigned frames, bool positiveZero);
    void ApplyPendingSwitch_();
    void ApplySwitchStateAtOnce_();
    void ApplyPendingTypeChange_();
    void RenderWet_(unsigned frames);
    bool PassSilence_(float** channels, unsigned frames, bool positiveZero);
    void RenderFade_(unsigned frames);
    void MixSwitch_(float** channels, unsigned frames);
    void MixSteady_(float** channels, unsigned frames);
    void CountTimeConstants_(unsigned frames);
    // Returns whether the span's output is all +0 when its input is (`positiveZero`).
    bool ProcessSpan_(float** channels, unsigned frames, bool knownSilent, bool positiveZero);
    unsigned SpanLength_(float** channels, unsigned frames, bool& silent, bool positiveZero) const;
    // `workSilent`: the wet signal is known to be silent.
    void TrackIdle_(unsigned inputQuiet, ChannelPair work, bool workSilent, bool ran, unsigned frames);
    bool RunsInPlace_(float** channels, unsigned frames) const;
    void BuildUnits_(MultiEffectMask mask, FactoryLookup lookup);

    float sampleRate_ = kEngineSampleRate;
    std::atomic<int> tempo_{1200};
    std::atomic<bool> tempoPending_{false};
    bool signalSeen_ = false;
    FxMemoryAllocator allocator_;
    std::array<std::unique_ptr<OrvaneEffect>, kEffectTypeCount> effects_;
    std::array<bool, kEffectTypeCount> isBypass_{};
    unsigned bufferFrames_ = 0;
    ChannelPair outgoingBuffer_;
    ChannelPair incomingBuffer_;
    ChannelPair workBuffer_;
    std::vector<float> bufferStore_;
    bool fading_ = false;
    float fadePosition_ = 0.0f;
    std::atomic<OrvaneEffect*> currentEffect_{nullptr};
    bool currentIsBypass_ = true; // the current unit leaves its block as it is (or there is none)
    OrvaneEffect* previousEffect_ = nullptr;
    bool switchOn_ = true;
    std::atomic<int> pendingSwitch_{0}; // 0 none, 1 off, 2 on
    float switchTarget_ = 0.0f;
    float switchGain_ = 0.0f;
    std::atomic<int> effectType_{0};
    std::atomic<bool> typeChangePending_{true};
    int samplesSinceChange_ = -1;
    std::array<std::atomic<int>, kSlotParameterCount> parameterValues_{};
    // Guards the hand-over of the current unit: 0 free, kEditInFlight while an edit reaches the current
    // unit, kHandOverInFlight while the render thread makes a new unit current.
    std::atomic<int> handOverGuard_{0};
    std::unique_ptr<MultiEffectorParam> parameterIF_;
    // Idle skip (render thread); wake_ is set by edits from any thread.
    unsigned quietFrames_ = 0;
    bool idle_ = false;
    long long framesProcessed_ = 0;
    long long idleSince_ = -1;
    // No block above kIdleThreshold has reached the current unit since it was reset (and its type does
    // not move on silence).
    bool unheard_ = true;
    std::atomic<bool> wake_{false};
};

} // namespace vesk::bramel::effect
