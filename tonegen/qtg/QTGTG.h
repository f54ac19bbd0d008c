// vesk::bramel::plugin::QTG::QTGTG: the sample-based tone generator behind the acoustic piano, electric
// piano, clavinet, organ and sample instruments. Two layered timbres with four velocity layers each play
// multisounds from the sound-data packages; voices run four lanes at a time with vector arithmetic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "tonegen/qtg/FastList.h"
#include "tonegen/qtg/FloatingStackAllocator.h"
#include "tonegen/qtg/QTGConstants.h"
#include "tonegen/qtg/QTGEventRing.h"
#include "tonegen/qtg/QTGSampleSource.h"
#include "tonegen/qtg/QTGVoiceParam.h"

namespace vesk::bramel::plugin::QTG {

struct QTGTables;

// One voice record per lane; a node of either activeVoices or freeVoices.
struct VOICE_DATA {
    std::int32_t voice = 0; // the lane
    std::int32_t timbre = 0;
    std::uint8_t stereo = 0;
    std::uint8_t right = 0;
    std::int32_t serial = 0;
    std::int32_t key = -1;
    std::int32_t velocity = 0;
    std::int32_t held = 0;
    std::int32_t channelFlags = 0;
    float panSpread = 0.0f;
};

// One note record; a node of either activeNotes or freeNotes.
struct QTGNoteData {
    std::int32_t key = -1;
    std::int32_t velocity = 0;
    std::int32_t held = 0;
};

// Common modulation generator of one timbre (MG1 for timbre A, MG2 for timbre B).
struct QTGCommonMG {
    float phase = -1.0f; // -1..1
    float output = 0.0f; // -0.5..0.5
    float held = 0.5f;   // sample-and-hold value 0..1
    std::uint16_t random = kMgRandomSeed;
    bool newCycle = true;
    double tempoAccumulator = 0.0;
    double tempoPeriod = 1.0;
    bool tempoRestart = false;
};

class QTGTG {
public:
    using VOICE_PARAM = QTGVoiceParam;
    using VoiceList = nubix::core::FastList<VOICE_DATA>;
    using NoteList = nubix::core::FastList<QTGNoteData>;

    // Builds its own sample storage over the 26 packages (VerifyPCM).
    QTGTG();
    // Plays from the given sample source instead (tests and benchmarks).
    explicit QTGTG(std::unique_ptr<QTGSampleSource> source);
    ~QTGTG();
    QTGTG(const QTGTG&) = delete;
    QTGTG& operator=(const QTGTG&) = delete;

    void VerifyPCM();

    void SetTimbreParameter(int timbre, int index, float value, int flags);
    void SetGlobalParameter(int index, float value, int flags);
    bool SetUserScale(int scale, int note, int cents);
    void SetMasterTune(float hz);
    void SetSampleRate(float hz);
    void Resume();
    void Suspend();
    bool IsVoiceActive() const;
    int GetNumMultisounds(int package);

    void MidiEvents(int status, int data1, int data2, int offset);
    // Adds `frames` frames of the sound into left and right. True when it added nothing but +0 (outputs
    // that held +0 still do).
    bool Process(float* left, float* right, int frames);

    // Notes and voices.
    void NoteOn(int key, int velocity);
    void NoteOff(int key, bool normal);
    void AllNoteOff();
    void AllSoundOff();
    void ResetAllControllers();
    void ResetMIDIEvents();
    void ResetVoiceList();
    void Setup();
    void SetDamper(int timbre);

    // Tempo in BPM, written by the host wrapper.
    float m_tempo = 120.0f;

    // Read access for the wrapper, tests and benchmarks.
    const QTGParamSlot& TimbreParameter(int timbre, int index) const { return timbre_[timbre][index]; }
    const QTGParamSlot& GlobalParameter(int index) const { return global_[index]; }
    int Capacity() const { return capacity_; }
    int ActiveLaneCount() const { return activeLanes_; }
    const VOICE_PARAM& Group(int group) const { return voiceParams_[group]; }
    std::size_t ActiveVoiceCount() const { return activeVoices_.Count(); }
    // Lanes that render sound: held notes and voices still releasing (ActiveVoiceCount counts the former).
    int SoundingLaneCount() const;
    const VoiceList& ActiveVoices() const { return activeVoices_; }
    float CommonMgOutput(int timbre) const { return mg_[timbre].output; }
    float PitchBend() const { return bendFloat_; }
    int Damper() const { return damper_; }
    bool Idle() const { return idle_; }
    // Render thread: nothing sounds, nothing is asked and no load waits, and the engine has gone idle, so
    // Process only writes silence.
    bool AtRest() const {
        return idle_ && silenceCountdown_ == 0 && events_.Empty() &&
               pendingLoads_.load(std::memory_order_relaxed) == 0;
    }
    float MasterTuneSemitones() const { return masterTune_; }
    float UserScale(int scale, int note) const { return userScale_[scale][note]; }
    int PendingLoads() const { return pendingLoads_.load(std::memory_order_relaxed); }
    // Tests: step every group's oscillators frame by frame in lane order (the reference the faster
    // lane-by-lane order must equal sample for sample).
    void SetReferenceRender(bool on) { referenceRender_ = on; }
    // Whether the ramps and the filters run in 256-bit registers (two ramps of a group, or the filters of
    // two groups, to a register); on where the processor has AVX2, else the 128-bit path runs. Both give
    // the same samples. Tests: off forces the 128-bit path.
    void SetWideVectors(bool on) { wideVectors_ = on && WideVectorsAvailable(); }
    bool WideVectors() const { return wideVectors_; }
    static bool WideVectorsAvailable();
    QTGSampleSource& Source() { return *source_; }

private:
    // Construction shared by both constructors.
    void Construct_();

    // Events and loading.
    void DecodeEvents(int frame);
    void ApplyEvent_(const QTGEvent& e);
    void ApplyController_(int controller, int value);
    void PreProcessNoteOnEvent();
    void ProcessLazyLoadingMultiSounds_();
    void RequestLoad_(int slot, int package, int multisound);
    void ChangeDamper_(int value);
    void AdvanceTempo_();
    // AdvanceTempo_ for `frames` frames in a row.
    void AdvanceTempoFrames_(int frames);
    // Whether no timbre's modulation generator follows the tempo: then nothing reads the tempo clock
    // during a render but an event, and its steps wait (tempoFrames_) until one comes or the render ends.
    // Stepping frames in one go or one by one comes to the same.
    bool TempoUnread_() const;
    void SettleTempo_();
    bool tempoLazy_ = false;
    int tempoFrames_ = 0;

    // Parameter helpers.
    int Int_(int timbre, int index) const { return timbre_[timbre][index].value; }
    float Real_(int timbre, int index) const { return timbre_[timbre][index].current; }
    bool Poly_() const { return timbre_[0][TimbreParam::KeyAssignMode].value == kAssignPoly; }
    int LayerOf_(int timbre, int velocity) const;
    int WaveSelect_(int timbre, int layer) const;
    bool TimbreBInUse_() const;
    int ComputeActiveLanes_() const;

    // Notes and voice allocation.
    int NoteManager(int key, int velocity);
    void AllocVoice(int timbre, int key, int velocity, bool stereo, int right, int serial);
    void AllocVoiceMono(int timbre, int key, int velocity, bool stereo, int right, int serial, bool forceNew);
    VoiceList::Node* AllocOne(int key, int timbre, int right);
    void SetVoice(VoiceList::Node* node, bool start, int parts);
    void StartLane_(int lane, int key, int timbre, int velocity, int channelFlags, float panSpread, int slot,
                    int stereo, int right, int layer, bool start, bool restart);
    // Releases the voices of `key` (every key for -1) of a timbre; while the damper is down they are only
    // marked held, unless `evenUnderDamper` (a key struck again replaces its own sound).
    void DeallocVoice(int timbre, int key, bool immediate, bool evenUnderDamper = false);
    void DeallocSound(int serial);
    void DeallocOne(int lane);
    void HoldOff();
    void HoldOffNoteManager();
    void MoveToFree_(VoiceList::Node* node);
    void QuickStop_(int lane);
    void StopLaneNow_(int lane);
    float VelocityAmpFirst_(int timbre, int velocity) const;
    float VelocityAmpSecond_(int timbre, int velocity) const;
    float ScaleOffset_(int key);

    // Voice rendering.
    void SetOsc1PcmPitch(int key, int lane);
    // The control step of one lane now (a lane just started or restarted), then the common one.
    void UpdateVoice(int lane);
    // One lane's control-rate step: its accumulator gains kControlRateHz and, on reaching the sample
    // rate, the lane updates.
    void ControlLane_(int lane);
    // The common modulation generators' control-rate step (once per frame, and once per UpdateVoice).
    void CommonControlStep_() {
        commonControlAccumulator_ += kControlRateHz;
        if (commonControlAccumulator_ >= sampleRateInt_) {
            UpdateCommonControl_();
        }
    }
    // The common modulation generators' update, when their accumulator reaches the sample rate.
    void UpdateCommonControl_();
    // Frame `frame` of the chunk for a group with a lane due then: its accumulators catch up with the
    // frames before, the group renders up to the frame, and its lanes take their control steps in order.
    void ControlGroup_(int group, int frame);
    // Every group's accumulators take the control steps of the chunk frames before `frame` (none of
    // which brings a lane to an update).
    void SyncControl_(int frame);
    // The chunk frame at which a lane of the group next updates (INT_MAX: no lane updates); each lane's
    // goes to laneDue_.
    int NextDue_(int group);
    // NextDue_ of every group, and the earliest of them.
    void RefreshDue_();
    // The control steps of the groups due at `frame` (nextControl_), and the next nextControl_.
    void ControlDueGroups_(int frame);
    void UpdateLane_(int lane, int dt);
    void EndVoice_(int lane);
    // A lane leaving use: its filter runs up to now and then rests at 0, where a silent oscillator keeps it
    // (the filter's output needs no mask of the lanes in use).
    void RestLaneFilter_(int lane);
    void RestartParked_(int lane);
    void UpdateMG1(int lane);
    void UpdateMG2(int lane);
    void UpdateCommonMG1();
    void UpdateCommonMG2();
    void UpdateCommonMG_(int timbre, int dt);
    void RestartCommonMG_(int timbre);
    float MgValue_(int timbre, float phase);
    void CheckExtModSrcDest();
    // A group's frames are rendered lazily: before anything reads or changes what they depend on (an
    // event, a control update of one of its lanes, the end of the chunk), so its state stays in
    // registers across many frames while the result equals frame-by-frame rendering. Each such call
    // (RenderGroupTo_) runs the group's oscillators and ramps up to the frame at once (they feed the
    // control updates) into the group's ring of rows. The filters, each one long chain of dependent
    // steps per frame, run later for up to kJointGroups groups side by side (kWideJointGroups on the
    // 256-bit path) over all the frames they have (Flush_); then the frames every sounding group has
    // filtered go into the chunk's mix, each frame summing the groups in group order (MixFiltered_), so
    // the sum does not depend on where control updates, events or the ends of calls cut the groups' spans.
    void RenderGroupTo_(int group, int frame);
    void RenderAllTo_(int frame);
    // The oscillators and ramps of a group from renderedTo_ to `to` (at most kRenderRingFrames past
    // mixedTo_) into its rows.
    void PrepareGroup_(int group, int to);
    template <bool Wide> void PrepareGroupWith_(int group, int to);
    void PrepareGroupNarrow_(int group, int to);
    [[gnu::target("avx2")]] void PrepareGroupWide_(int group, int to);
    // The filters of every group over the rows prepared so far, then MixFiltered_.
    void Flush_();
    // Adds the frames that every sounding group has filtered into the mix, group by group in order.
    void MixFiltered_();
    // Renders, filters and mixes every frame before `frame` (a frame the chunk has reached) of every group.
    void MixThrough_(int frame);
    void MixOut_(float* left, float* right, int frames, std::int64_t silenceFrames);
    // The filter of one group over its rows prepared so far.
    void FilterGroup_(int group);
    // Adds the group's filtered frames from mixedTo_ to `to` into the mix.
    void MixGroup_(int group, int to);
    // The group's ring of rows, and of left and right gains (outputs once filtered).
    QTGRenderRow* GroupRows_(int group) const {
        return groupRows_ + static_cast<std::ptrdiff_t>(group) * kRenderRingFrames;
    }
    QTGStereo4* GroupOutput_(int group) const {
        return groupOutput_ + static_cast<std::ptrdiff_t>(group) * kRenderRingFrames;
    }
    // Whether the group's oscillators may run lane by lane (no lane whose zone end releases voices).
    bool LaneByLane_(int group) const;
    std::int32_t OscillatorStep_(VOICE_PARAM& b, int l);
    void OscillatorRun_(VOICE_PARAM& b, int l, std::int32_t* out, int count);
    void FetchPair_(VOICE_PARAM& b, int l, std::uint32_t i, std::int32_t& s0, std::int32_t& s1);
    std::int32_t FetchSample_(VOICE_PARAM& b, int l, std::uint32_t index);
    void OscillatorEnd_(VOICE_PARAM& b, int l, std::int32_t& out);

    VOICE_PARAM& Block_(int lane) { return voiceParams_[lane / kLanesPerGroup]; }
    const VOICE_PARAM& Block_(int lane) const { return voiceParams_[lane / kLanesPerGroup]; }

    std::unique_ptr<QTGSampleSource> source_;
    std::shared_ptr<OrvaneSharedVoiceCounter> voiceCounter_;

    float sampleRate_ = 44100.0f;
    int sampleRateInt_ = 44100;
    float masterTune_ = 0.0f;
    int receiveChannel_ = kReceiveAllChannels;
    int capacity_ = 0;
    int groupCapacity_ = 0;
    int activeLanes_ = 0;
    int groupCount_ = 0;
    int lastKeyAssignMode_ = -1;
    float filterInputStart_ = 0.0f;

    // Per-voice memory, carved out of one allocation.
    VOICE_PARAM* voiceParams_ = nullptr;
    VoiceList::Node* voiceNodes_ = nullptr;
    NoteList::Node* noteNodes_ = nullptr;
    std::uint8_t* voiceInActive_ = nullptr; // node of lane v is in activeVoices
    float* modVelocitySource_ = nullptr;    // u / 128 per lane
    float* modVelocityBipolar_ = nullptr;   // (u - 64) / 64 per lane
    float* modDestination_ = nullptr;       // per lane; no part of the sound path reads it
    QTGStereo4* mix_ = nullptr; // per chunk frame: the four lanes' left and right sums of all groups
    int mixDirtyFrames_ = kMaxChunkFrames; // mix_ frames from 0 that may hold more than +0 (the rest are +0)
    QTGInt4* oscillatorRows_ = nullptr;    // per ring frame: one group's four oscillator outputs
    QTGRenderRow* groupRows_ = nullptr;    // per group and ring frame
    QTGStereo4* groupOutput_ = nullptr;    // per group and ring frame: the gains, then the outputs
    std::int32_t* renderedTo_ = nullptr;   // per group: chunk frames its oscillators and ramps have run
    std::int32_t* filteredTo_ = nullptr;   // per group: chunk frames its filter has run
    std::int32_t* mixedTo_ = nullptr;      // per group: chunk frames added into the mix
    std::int32_t* controlTo_ = nullptr;    // per group: chunk frames its accumulators have counted
    std::int32_t* nextDue_ = nullptr;      // per group: NextDue_ (INT_MAX past the last group)
    std::int32_t* laneDue_ = nullptr;      // per lane: the chunk frame it next updates (INT_MAX: never)
    static constexpr int kJointGroups = 4;
    static constexpr int kWideJointGroups = 8; // on the 256-bit path, two groups to a register
    FloatingStackAllocator allocator_;

    VoiceList activeVoices_;
    VoiceList freeVoices_;
    NoteList activeNotes_;
    NoteList freeNotes_;
    std::array<std::int32_t, 128> keyOnCount_{};
    std::int32_t serialCounter_ = 0;
    std::int32_t lastVelocity_ = 100;
    std::int32_t lastNote_ = 60;
    std::int32_t voicesPerNote_ = 1;

    QTGParamSlot timbre_[kTimbreCount][kTimbreParamCount];
    // Counts the changes to each timbre's parameters and to the sample rate (never 0): a lane's envelope
    // constants are worked out again when their rateVersion differs.
    std::uint32_t timbreVersion_[kTimbreCount] = {1, 1};
    void TimbreChanged_(int timbre) {
        if (++timbreVersion_[timbre] == 0) {
            timbreVersion_[timbre] = 1;
        }
    }
    // The lane's envelope constants from its timbre's parameters, its key and the sample rate.
    void LaneRates_(VOICE_PARAM& b, int l);
    // The sample source's ZoneChanges when the lanes' zone readings (zoneRoot, zoneLoopTune) were last
    // known good; on a difference every lane reads its zone again.
    std::uint32_t zoneChangesSeen_ = 0;
    void ForgetZones_();
    // The lane reads its zone again at its next control update.
    static void ForgetZone_(VOICE_PARAM& b, int l) { b.zoneRoot[l] = VOICE_PARAM::kNoZone; }
    const QTGTables* tables_ = nullptr;
    QTGParamSlot global_[kGlobalParamCount];
    float userScale_[kUserScaleCount][kNotesPerOctave] = {};
    std::uint16_t scaleRandom_ = kScaleRandomSeed;

    // MIDI state.
    std::array<std::uint8_t, 128> keyPressure_{};
    std::array<float, 128> keyPressureFloat_{};
    std::uint8_t channelPressure_ = 0;
    float channelPressureFloat_ = 0.0f;
    std::uint8_t modWheel_ = 0;
    float modWheelFloat_ = 0.0f;
    int damper_ = 0;
    int bend_ = 0;
    float bendFloat_ = 0.0f;
    float virtualPatch_[4] = {};
    std::uint8_t nrpnMsb_ = 127, nrpnLsb_ = 127, rpnMsb_ = 127, rpnLsb_ = 127;
    bool rpnMode_ = false;
    std::uint8_t bendRangeByte_ = 2;
    std::uint8_t nrpnValues_[6][8] = {};

    QTGEventRing events_;

    QTGCommonMG mg_[kTimbreCount];
    std::int32_t commonControlAccumulator_ = 0;

    // Loading: per slot the (package, multisound) request still to do, one word each (kLoadPending,
    // the package in bits 32..47, the multisound in bits 0..31), so asking and taking need no lock.
    static constexpr std::uint64_t kLoadPending = std::uint64_t{1} << 63;
    std::array<std::atomic<std::uint64_t>, kStorageSlots> loadMap_{};
    std::atomic<int> pendingLoads_{0};
    // Takes the slot's request (if any) and hands it to the sample source, which loads it off the
    // render thread.
    void StartLoad_(int slot);
    std::uint64_t lastLoadTime_ = 0;

    // Inside Process: the chunk frame being processed and the earliest NextDue_.
    bool inRender_ = false;
    int chunkFrame_ = 0;
    int nextControl_ = 0;

    bool referenceRender_ = false;
    bool wideVectors_ = WideVectorsAvailable();

    // AllSoundOff, with or without putting the common modulation generators back to their start.
    void StopAllSound_(bool resetModulators);
    // Setup's halves: the voices, and the common modulation generators with their control clock.
    void SetupVoices_();
    void ResetCommonModulators_();

    // Render gate. ProcessSpan_ renders the start of a call, up to the frame the countdown runs out, and
    // says how many frames it took.
    int ProcessSpan_(float* left, float* right, int frames);
    void ConfigureLanes_();
    bool mixedSound_ = false; // a chunk of the current call added a mix that was not all +0
    std::int64_t silenceCountdown_ = 0;
    bool idle_ = false;
};

} // namespace vesk::bramel::plugin::QTG
