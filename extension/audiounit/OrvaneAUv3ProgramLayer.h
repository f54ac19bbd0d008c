// The plug-in's program and parameter layer, one per audio unit: it holds the six instruments'
// processors and macro controllers (owned by the render kernel), keeps one master list of the
// programs of every bank, the content packages that decide which programs are visible, and the
// filters (sorted, predicate-selected views of the list) that the screens, the factory presets and
// program changes use, and the program browser's selection.
//
// It also changes programs (a fade, then a load on the layer's own load thread), renders the current
// instrument through the output stage, routes parameters between host, screens and instruments, keeps
// the master tune and the learnt control-change bindings, and makes and restores the saved states.
//
// Thread policy of the plug-in (the render kernel follows it too):
// - The render thread owns the processors and their macro controls. It renders, applies parameter
//   events, MIDI and tempo, and moves the program-change state Idle -> Fading -> FadeDone -> Loading.
//   It never waits: the locks it shares with other threads are only tried (a busy one is tried again
//   at the next block), it does not allocate, and notices to the screens are flags it sets.
// - A program load runs on the layer's load thread, and only while the state is Loading: the render
//   thread then outputs the faded silence and does not touch any processor or macro control.
//   Parameter events, scheduled screen changes and master-tune changes that arrive meanwhile are kept
//   and applied by the render thread after the load; MIDI that arrives meanwhile is dropped.
// - A state restore goes through the same Loading state (claimed from the state's thread, after the
//   block in progress has ended), so the current processor is never swapped under the render thread.
//   Restores and loads are serialised: a restore waits for a running load.
// - Macro-control values are atomics: screens and the state writer read them on any thread.
// - The main thread (screens, the host's state and preset calls) edits the filters, the packages, the
//   browser selection and the bindings, and posts the notices in invokeParameterChangeNotification,
//   which also saves the bindings learnt on the render thread.
// - Destroying the layer waits for a running load. The program list, the filters, the packages and
//   the browser selection change during set-up and on the main thread; a load reads the variation
//   filters meanwhile, so every filter operation holds filterMutex_ (never taken by the render thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "core/plugin/AbstractOrvaneAUProcessor.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/CategoryTag.h"
#include "core/program/PackageDescriptor.h"
#include "core/program/ProgramFilter.h"
#include "core/program/ProgramList.h"
#include "core/program/TotalDescriptor.h"
#include "core/program/UIKnobInfo.h"
#include "extension/audiounit/OrvaneAUv3ParameterHost.h"
#include "extension/audiounit/OrvaneAUv3StateDocuments.h"
#include "extension/audiounit/OrvaneDspBuilder.h"
#include "extension/audiounit/Q68410SynthListener.h"

class OrvaneAUv3ProgramLayer {
public:
    using ProcessorMap = std::map<BramelInstrumentType, AbstractOrvaneAUProcessor*>;
    using ControllerMap = std::map<BramelInstrumentType, OrvaneAUMacroController*>;
    using KnobMap = std::map<BramelInstrumentType, std::vector<vesk::dspif::UIKnobInfo>>;
    using AssignMap = std::map<BramelInstrumentType, std::vector<std::int32_t>>;
    using ProgramFilter = vesk::uilayer::ProgramFilter;
    using TotalDescriptor = vesk::uilayer::TotalDescriptor;
    using OrvaneFullState = orvane::extension::OrvaneFullState;
    using OrvaneCCAssignInfo = orvane::extension::OrvaneCCAssignInfo;

    // Master tune of a new layer, in Hz, and the range a stored or set master tune is clamped to.
    static constexpr float kDefaultMasterTune = 440.0f;
    static constexpr float kMinMasterTune = 420.0f;
    static constexpr float kMaxMasterTune = 460.0f;
    // Tempo of a new layer, in beats per minute.
    static constexpr float kDefaultTempo = 128.0f;
    // The user default that keeps the master tune.
    static constexpr const char* kMasterTuneKey = "master_tune";
    // Largest block the render entry takes.
    static constexpr std::uint32_t kMaxFrames = 2048;
    // Parameter events kept while a load runs (one per parameter; a later value replaces an earlier).
    static constexpr std::size_t kDeferredCapacity = 256;

    enum ProgramChangeState : std::int32_t { Idle = 0, Fading = 1, FadeDone = 2, Loading = 3 };

    // Processors and controllers stay owned by the caller and must outlive the layer. Reads the
    // bindings file and gives every processor the default master tune. The bindings file lives in
    // `containerDirectory` (the process's app-group container when empty).
    OrvaneAUv3ProgramLayer(ProcessorMap instruments, ControllerMap macroControllers, KnobMap knobDescs,
                           AssignMap dspAssigns, std::filesystem::path containerDirectory = {});
    // Waits for a running load, then ends the load thread.
    ~OrvaneAUv3ProgramLayer();

    // Set-up (before rendering): the owner to tell after loads and restores, and the host's parameter
    // tree (main thread; null when the unit is gone).
    void setListener(Q68410SynthListener* listener) { listener_ = listener; }
    void setParameterHost(OrvaneAUv3ParameterHost* host) { parameterHost_ = host; }
    // Reads the stored master tune, then loads the first program of the master list at once (nothing
    // when the list is empty). Set-up only.
    void start();

    // ---- Program change and rendering ----
    // Queues entry `index` of the filter; an index outside the filter is ignored. Any thread.
    void LoadProgram(const ProgramFilter* filter, std::int32_t index);
    // Render thread: renders `frames` (at most kMaxFrames) into the two channels.
    void processReplacing(float** outputs, std::uint32_t frames);
    // Render thread: the current instrument starts afresh as after a program load (its voices silent,
    // its modulators, controllers and effects from their start) with the parameters and samples it has,
    // so what it renders from here does not depend on what it rendered before; no allocation, no waiting
    // lock, no sample load. Nothing while a program change is under way.
    void restartSound();
    ProgramChangeState getProgramChangeState() const {
        return programChangeState_.load(std::memory_order_acquire);
    }
    // Render thread.
    void setTempo(float beatsPerMinute);
    void handleNoteOnEvent(std::uint8_t note, std::uint8_t velocity);
    void handleNoteOffEvent(std::uint8_t note, std::uint8_t velocity);
    void handlePolyKeyPressureEvent(std::uint8_t note, std::uint8_t pressure);
    void handleControlChangeEvent(std::uint8_t controller, std::uint8_t value);
    void handleChannelPressureEvent(std::uint8_t value);
    void handlePitchBendEvent(std::uint8_t low, std::uint8_t high);
    // Any thread (waits for a running load).
    BramelInstrumentType GetCurrentInstrument() const;
    TotalDescriptor GetCurrentProgramDescriptor() const;
    // The current instrument's variation of that name; else its first variation; else a fresh
    // descriptor (the caller then uses the program itself).
    TotalDescriptor GetVariationDescriptor(const std::string& variationName) const;

    // ---- Parameters ----
    // Current value of the macro control a public parameter drives; 0 when it drives none. Any thread.
    float getParameter(BramelInstrumentType type, std::int32_t index) const;
    // Grows whenever a value getParameter answers may have changed; read before the values, an unchanged
    // count means none did since. Any thread, no allocation.
    std::uint64_t parameterChangeCount() const;
    bool getParameterKnobInfo(BramelInstrumentType type, std::int32_t index,
                              vesk::dspif::UIKnobInfo& out) const;
    // The current instrument's status (kinds 0..5), as of its last rendered block; 0 for other types.
    float getStatus(BramelInstrumentType type, std::int32_t kind) const;
    std::string getParameterExpression(BramelInstrumentType type, std::int32_t index, float value) const;
    // Render thread (or before rendering starts): a host change of a public parameter.
    void setParameterViaAU(BramelInstrumentType type, std::int32_t index, float value);
    // Main thread: screens.
    void setParameterViaUI(BramelInstrumentType type, std::int32_t index, float value);
    void setRawParameterViaUI(BramelInstrumentType type, std::int32_t controlIndex, float value);
    void beginParameterEdit(BramelInstrumentType type, std::int32_t index);
    void endParameterEdit(BramelInstrumentType type, std::int32_t index);
    // Main thread: posts the pending parameter notices, and saves and announces the bindings learnt
    // since the last call (one save and one notice per learnt change).
    void invokeParameterChangeNotification();
    // Whether a knob or raw parameter notice waits for invokeParameterChangeNotification. Any thread.
    bool hasPendingNotices() const { return noticesPending_.load(std::memory_order_acquire); }
    float getMasterTune() const { return masterTune_.load(std::memory_order_relaxed); }
    // Main thread: clamps, applies (at the next block) and stores the master tune.
    void setMasterTune(float hz);

    // ---- Learnt control-change bindings ----
    bool isValidAssignableMIDICCNumber(std::uint8_t cc) const;
    // The bound number, -1 when none. Any thread, lock-free.
    std::int32_t getUserCCAssign(BramelInstrumentType type, std::int32_t index) const;
    // Main thread.
    void setUserCCAssign(BramelInstrumentType type, std::int32_t index, std::uint8_t cc);
    void clearUserCCAssign(BramelInstrumentType type, std::int32_t index);
    void enterMIDILearnMode(BramelInstrumentType type, std::int32_t index);
    void exitMIDILearnMode();
    bool isMIDILearnMode() const { return midiLearnMode_.load(); }
    // Render thread: binds cc to the armed parameter while learn mode is on.
    void setMIDILearn(std::uint8_t cc);
    // Whether bindings were learnt that invokeParameterChangeNotification has not saved yet. Any thread.
    bool hasUnsavedLearntBindings() const { return learntChanges_.load(std::memory_order_acquire) > 0; }
    std::int32_t getDefaultUserCCAssign(BramelInstrumentType type, std::int32_t index) const;
    // The bindings file, empty when there is no container.
    std::string getUserCCAssignFilePath() const;
    // Whether the last save of the bindings file succeeded.
    bool lastUserCCAssignSaveSucceeded() const { return lastSaveSucceeded_; }

    // ---- Saved state (the host's state thread) ----
    void getFullState(std::vector<std::uint8_t>& out) const;
    // Restores a full state: the program and the values that can be read; a document whose program
    // cannot be read changes nothing (false). `notes`, when given, is set to what was left out (values
    // that are not numbers, a value list shorter or longer than the instrument's controls) and what was
    // held to its range (values outside 0..1); empty when the state was taken as it is.
    bool setFullState(const std::vector<std::uint8_t>& bytes,
                      orvane::extension::OrvaneRestoreNotes* notes = nullptr);
    void getGlobalState(std::vector<std::uint8_t>& out) const;
    // The same for the global state, which is taken whole or not at all; a master tune outside
    // kMinMasterTune..kMaxMasterTune is held to it and named in `notes`.
    bool setGlobalState(const std::vector<std::uint8_t>& bytes,
                        orvane::extension::OrvaneRestoreNotes* notes = nullptr);
    OrvaneAUv3ProgramLayer(const OrvaneAUv3ProgramLayer&) = delete;
    OrvaneAUv3ProgramLayer& operator=(const OrvaneAUv3ProgramLayer&) = delete;

    // Filters. A filter pointer the layer does not hold answers as an empty filter everywhere.
    ProgramFilter* CreateProgramFilter(ProgramFilter::Predicate predicate, ProgramFilter::SortType sortType);
    void DeleteProgramFilter(ProgramFilter* filter);
    std::int32_t GetProgramCount(const ProgramFilter* filter) const;
    std::int32_t GetProgramCount(const ProgramFilter* filter,
                                 const ProgramFilter::Predicate& predicate) const;
    // Index of the first entry the predicate accepts; -1 when none.
    std::int32_t FindProgram(const ProgramFilter* filter, const ProgramFilter::Predicate& predicate) const;
    // Entry `index`; a fresh descriptor for an index outside the filter.
    TotalDescriptor GetProgramDescriptor(const ProgramFilter* filter, std::int32_t index) const;
    // Every factory and user program.
    ProgramFilter* GetMasterProgramFilter() const {
        const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
        return masterFilter_;
    }
    // The variations of an instrument; null for a type without macro controller.
    ProgramFilter* GetVariationProgramFilter(BramelInstrumentType type) const;

    // The program browser's selection and the filter it shows (null for a tag that selects nothing).
    // A tag naming the current entry again changes nothing, not even the stored count.
    void SetBrowserState(const vesk::uilayer::CategoryTag& tag);
    vesk::uilayer::CategoryTag GetBrowserState() const {
        const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
        return browserState_;
    }
    ProgramFilter* GetBrowserProgramFilter() const {
        const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
        return browserFilter_;
    }

    // Content packages: programs of unregistered packages are in no filter. (0, 0) and (1, 1) are
    // registered from the start.
    void RegisterPackage(const vesk::uilayer::PackageDescriptor& package);
    void UnregisterPackage(const vesk::uilayer::PackageDescriptor& package);
    bool IsPackageRegistered(const vesk::uilayer::PackageDescriptor& package) const;
    std::int32_t NumberOfPackages() const {
        const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
        return list_.NumberOfPackages();
    }
    // (0, 0) for an index outside the list.
    vesk::uilayer::PackageDescriptor GetPackageDescriptor(std::int32_t index) const;

    // Every program of every bank, in list order: factory programs, then variations, then user
    // programs; by category inside each; then instrument, bank and number order.
    const std::vector<TotalDescriptor>& programs() const { return list_.Programs(); }

    // Columns of the binding table: the longest knob list (the electric piano's, 17 entries).
    static constexpr std::int32_t kMaxKnobs = 17;

private:
    struct DeferredParameter {
        BramelInstrumentType type;
        std::int32_t index;
        float value;
    };
    struct ScheduledParameter {
        BramelInstrumentType type;
        bool isKnob;
        std::int32_t index;
        float value;
    };

    // Program change
    void loadThread_();
    std::optional<TotalDescriptor> variationOf_(const std::string& variationName) const;
    void notifyListener_();
    void loadProgramImmediately_(const TotalDescriptor& descriptor);
    void applyRestoredState_(const OrvaneFullState& state, const std::vector<bool>& usable);
    void switchProcessor_(BramelInstrumentType type);
    bool claimProcessors_();
    // Moves the program-change state on; true when this step started a load (woke the load thread).
    bool programChangeStep_();
    // Render thread, while an offline render is declared (no deadline to keep): waits, bounded, until the
    // load this render started has ended.
    void waitForOfflineLoad_() const;
    void forwardMidi_(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void applyAfterLoad_();
    // Parameters
    bool setKnobParameter_(BramelInstrumentType type, std::int32_t index, float value);
    void knobParameterDidSet_(BramelInstrumentType type, std::int32_t index);
    void rawParameterDidSet_(BramelInstrumentType type, std::int32_t controlIndex);
    OrvaneAUMacroController* controller_(BramelInstrumentType type) const;
    void processScheduledParameters_();
    void applyMasterTune_(float hz);
    void loadGlobalState_();
    // Bindings
    bool bind_(BramelInstrumentType type, std::int32_t index, std::int32_t cc);
    std::vector<OrvaneCCAssignInfo> bindings_() const;
    void setBindings_(const std::vector<OrvaneCCAssignInfo>& bindings);
    void saveAndAnnounceBindings_();
    bool saveUserCCAssign_();
    void loadUserCCAssign_();
    void refresh_();

    ProcessorMap instruments_;
    ControllerMap macroControllers_;
    KnobMap knobDescs_;
    AssignMap dspAssigns_;
    Q68410SynthListener* listener_ = nullptr;
    std::filesystem::path containerDirectory_;
    OrvaneAUv3ParameterHost* parameterHost_ = nullptr;

    // Current program, guarded by stateMutex_ (held for a whole load or restore).
    mutable std::recursive_mutex stateMutex_;
    std::atomic<BramelInstrumentType> currentInstrument_{BramelInstrumentAPiano};
    TotalDescriptor currentDescriptor_;
    // Written only while the render thread keeps off (Loading, or before rendering).
    std::atomic<AbstractOrvaneAUProcessor*> currentProcessor_{nullptr};
    std::atomic<float> tempo_{kDefaultTempo};
    std::atomic<float> appliedTempo_{kDefaultTempo};

    std::recursive_mutex programQueueMutex_;
    std::deque<TotalDescriptor> programQueue_;
    std::atomic<ProgramChangeState> programChangeState_{Idle};
    std::uint64_t fadeCounter_ = 0;
    // Render thread: above 0 while it is inside one of its entries (the restore's handshake).
    std::atomic<std::int32_t> renderDepth_{0};
    struct RenderScope {
        explicit RenderScope(std::atomic<std::int32_t>& depth) : depth_(depth) { depth_.fetch_add(1); }
        ~RenderScope() { depth_.fetch_sub(1); }
        std::atomic<std::int32_t>& depth_;
    };

    // The load thread sleeps on the semaphore; the render thread releases it (which never blocks).
    std::counting_semaphore<> loadWake_{0};
    std::atomic<bool> stopping_{false};
    std::thread loader_;

    // Parameters kept during a load (render thread only).
    std::array<DeferredParameter, kDeferredCapacity> deferred_{};
    std::size_t deferredCount_ = 0;
    // Notices: one flag per public parameter and per macro control, set on any thread.
    std::map<BramelInstrumentType, std::unique_ptr<std::atomic<bool>[]>> knobNotes_;
    std::map<BramelInstrumentType, std::unique_ptr<std::atomic<bool>[]>> rawNotes_;
    // Set after any of the flags above: the notices' pass reads them only then.
    std::atomic<bool> noticesPending_{false};
    // Moves with every controller's change count (they are hooked to it while the layer lives).
    std::atomic<std::uint64_t> parameterChanges_{0};
    std::map<BramelInstrumentType, std::size_t> rawNoteCounts_;
    std::recursive_mutex scheduledMutex_;
    std::vector<ScheduledParameter> scheduledParameters_;
    std::atomic<float> masterTune_{kDefaultMasterTune};
    std::atomic<bool> masterTunePending_{false};
    // Status of the current processor after its last block (kinds 0..5).
    std::array<std::atomic<float>, 6> status_{};

    // Bindings: one number per (type, public index), -1 for none.
    std::array<std::array<std::atomic<std::int32_t>, kMaxKnobs>, kBramelInstrumentCount> ccAssigns_;
    std::recursive_mutex ccAssignMutex_; // serialises changes from the main thread and the restores
    std::atomic<bool> midiLearnMode_{false};
    std::atomic<std::int32_t> midiLearnType_{0};
    std::atomic<std::int32_t> midiLearnIndex_{0};
    std::atomic<std::uint32_t> learntChanges_{0};
    bool lastSaveSucceeded_ = true;

    std::map<BramelInstrumentType, ProgramFilter*> variationFilters_;
    ProgramFilter* masterFilter_ = nullptr;
    // Programs, packages ((0, 0) and (1, 1) from the start) and filters.
    vesk::uilayer::ProgramList list_{
        {vesk::uilayer::PackageDescriptor{0, 0}, vesk::uilayer::PackageDescriptor{1, 1}}};
    ProgramFilter* browserFilter_ = nullptr;
    vesk::uilayer::CategoryTag browserState_;
    // Guards list_, the filter pointers and the browser selection against the load thread.
    mutable std::recursive_mutex filterMutex_;
};
