// vesk::uilayer::BramelProgramLayer: the screen-side owner of one keyboard layer's programs. It knows
// the layer's six instrument plug-ins, decides which one is current (audible, fed by the layer's live
// MIDI), keeps one merged list of every stored program of those plug-ins and serves filtered views of
// it, holds the program browser's selection and the registered content packages, loads programs
// (a DSP builder and a base program in the instrument's macro controller, then a program change into
// the plug-in), and saves, rewrites, deletes and moves user programs.
//
// Threads:
// - One lock (recursive) guards the layer's state: lists, filters, packages, browser selection, edit
//   names, the current program, and the banks of the layer's macro controllers as the layer edits
//   them. Every public operation not marked otherwise takes it, and is meant for the main thread. A
//   load keeps the lock through its 50 ms pause, so a main-thread call meanwhile waits for that load.
// - The engine's sequencer thread never takes the lock and never sleeps. It may call only the
//   operations marked "any thread": GetCurrentInstrument (atomic), GetCurrentProgramDescriptor and
//   GetEditVariationName (a published copy, under a short lock of its own), the fixed filters
//   (GetPluginFactoryProgramFilter, GetVariationProgramFilter, GetMasterProgramFilter: the pointers
//   never change after construction), and RequestProgramLoad, which queues a load for the layer's own
//   load thread and returns at once.
// - Engine calls and program changes leave from the thread that holds the lock (main or load thread),
//   so a plug-in's program-change ring keeps one producer at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/hosting/PluginComponent.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/hosting/ProgramDspBuilders.h"
#include "app/hosting/ProgramLayerEngine.h"
#include "app/hosting/TrackUILayer.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/CategoryTag.h"
#include "core/program/PackageDescriptor.h"
#include "core/program/ProgramFilter.h"
#include "core/program/ProgramList.h"
#include "core/program/TotalDescriptor.h"
#include "core/program/UIKnobInfo.h"

namespace vesk::uilayer {

class BramelProgramLayer {
public:
    using TrackKeyMap = std::map<BramelInstrumentType, std::string>;
    using ComponentMap = std::map<BramelInstrumentType, vesk::morv::AppPluginComponent*>;
    using UILayerMap = std::map<BramelInstrumentType, vesk::dspif::TrackUILayer*>;
    using BackendMap = std::map<BramelInstrumentType, BramelTrackUILayer*>;
    using KnobMap = std::map<BramelInstrumentType, std::vector<vesk::dspif::UIKnobInfo>>;
    using AssignMap = std::map<BramelInstrumentType, std::vector<std::int32_t>>;
    using Predicate = ProgramFilter::Predicate;

    // Pause after a load, on the loading thread, so the audio thread takes the program change first.
    static constexpr std::int32_t kLoadPauseMilliseconds = 50;
    // Longest program name, in bytes, as stored.
    static constexpr std::size_t kMaxProgramNameBytes = 32;
    // Highest number MakeUniqueName appends.
    static constexpr std::int32_t kMaxUniqueNumber = 999;

    // Copies the maps (components, track UI layers and backends are not owned and must outlive the
    // layer). `engine` and `fileOperations` may be null (then engine calls, resp. file work, are
    // skipped). Registers package (1, 1), makes the instruments' filters, the master filter and the
    // browser filter (all programs) and fills them.
    BramelProgramLayer(TrackKeyMap trackKeys, ComponentMap components, UILayerMap uiLayers,
                       BackendMap backends, KnobMap knobDescs, AssignMap dspAssigns, std::uint8_t layerIndex,
                       vesk::bramel::ProgramLayerEngine* engine,
                       vesk::morv::PluginFileOperations* fileOperations);
    // Finishes the queued loads, then ends the load thread.
    ~BramelProgramLayer();
    BramelProgramLayer(const BramelProgramLayer&) = delete;
    BramelProgramLayer& operator=(const BramelProgramLayer&) = delete;

    // ---- Program lists ----
    // Unknown filters read as empty.
    std::int32_t GetProgramCount(const ProgramFilter* filter) const;
    std::int32_t GetProgramCount(const ProgramFilter* filter, const Predicate& predicate) const;
    // Entry `index`; an empty descriptor outside the filter.
    TotalDescriptor GetProgramDescriptor(const ProgramFilter* filter, std::int32_t index) const;
    // Index of the first entry the predicate accepts; -1 when none.
    std::int32_t FindProgram(const ProgramFilter* filter, const Predicate& predicate) const;
    // Any thread (fixed after construction). Null for an instrument without plug-in.
    ProgramFilter* GetMasterProgramFilter() const { return masterFilter_; }
    ProgramFilter* GetPluginFactoryProgramFilter(BramelInstrumentType instrument) const;
    ProgramFilter* GetPluginFactoryProgramFilter() const {
        return GetPluginFactoryProgramFilter(GetCurrentInstrument());
    }
    ProgramFilter* GetVariationProgramFilter(BramelInstrumentType instrument) const;
    ProgramFilter* GetVariationProgramFilter() const {
        return GetVariationProgramFilter(GetCurrentInstrument());
    }
    // Null after a browser state of unknown kind.
    ProgramFilter* GetBrowserProgramFilter() const;
    CategoryTag GetBrowserState() const;
    // A new filter, filled at once, owned by the layer.
    ProgramFilter* CreateProgramFilter(Predicate predicate, ProgramFilter::SortType sortType);
    // Deletes a filter; null and unknown filters do nothing.
    void DeleteProgramFilter(ProgramFilter* filter);
    // A tag naming the stored entry again changes nothing (its browser fields are not stored).
    void SetBrowserState(const CategoryTag& tag);

    // ---- Packages ----
    void RegisterPackage(const PackageDescriptor& package);
    void UnregisterPackage(const PackageDescriptor& package);
    std::int32_t NumberOfPackages() const;
    // (0, 0) outside the list.
    PackageDescriptor GetPackageDescriptor(std::int32_t index) const;
    bool IsPackageRegistered(const PackageDescriptor& package) const;

    // ---- Instrument and layer ----
    // Any thread.
    BramelInstrumentType GetCurrentInstrument() const {
        return currentInstrument_.load(std::memory_order_acquire);
    }
    std::uint8_t GetLayerIndex() const { return layerIndex_; }
    // The engine track key of each instrument of the layer.
    const TrackKeyMap& GetTrackKeys() const { return trackKeys_; }
    void SetCurrentInstrument(BramelInstrumentType instrument);
    void ReapplyCurrentInstrument();
    void EnableLayer();
    void DisableLayer();
    bool IsLayerEnabled() const;
    void SetLayerLevel(float level);

    // ---- Current program ----
    // Any thread.
    TotalDescriptor GetCurrentProgramDescriptor() const;
    std::string GetEditVariationName() const;
    // Replaces the current program (no sound changes).
    void SetCurrentProgramDescriptor(const TotalDescriptor& descriptor);
    std::string GetEditProgramName() const;

    // ---- Loading ----
    // Loads entry `index` of the filter; an index outside the filter does nothing. Pauses 50 ms.
    void LoadProgram(const ProgramFilter* filter, std::int32_t index);
    // As LoadProgram, but a variation becomes the current program as a whole, without builder.
    void LoadProgramForEditing(const ProgramFilter* filter, std::int32_t index);
    // Loads the stored program named by the descriptor's name and package under its variation name,
    // with explicit knob values when `knobValues` is not empty. A program not in the lists plays the
    // descriptor's variation as base (instrument 5: its first factory program; an instrument without
    // variations: its first factory program); with no base at all nothing changes.
    void LoadProgramByDescriptor(const TotalDescriptor& descriptor, const std::vector<float>& knobValues);
    // The current instrument's variation of that name, else its first variation; an empty descriptor
    // when it has none.
    TotalDescriptor GetVariationDescriptor(const std::string& variationName) const;
    // Any thread, never blocks: queues LoadProgram(filter, index) for the load thread.
    void RequestProgramLoad(const ProgramFilter* filter, std::int32_t index);
    // Any thread, never blocks: queues a load of the first entry of the filter the predicate accepts
    // (nothing when none does), resolved on the load thread.
    void RequestProgramLoad(const ProgramFilter* filter, Predicate predicate);
    // Waits until every queued load has run (tests, shutdown).
    void WaitForRequestedLoads();

    // ---- User programs ----
    // The name to save under ("" when none is acceptable).
    std::string MakeUniqueName(const std::string& name) const;
    // Saves the current sound as a new user program; `name` receives the final name, "" when nothing
    // was saved. The user program file and its container copy are written.
    void SaveUserProgram(std::string& name);
    // Appends the current edit state as a new record of the current program's bank.
    void WriteCurrentProgram();
    // Rewrites the record of that entry with the current edit state (entries of the current instrument).
    void UpdateProgram(const ProgramFilter* filter, std::int32_t index);
    void DeleteProgram(const ProgramFilter* filter, std::int32_t index);
    void MoveProgram(const ProgramFilter* filter, std::int32_t from, std::int32_t to);
    // Rebuilds the current instrument's macro program, initial program and variation.
    void InitProgram(bool keepValues);
    // Imports a program archive into the current instrument and loads its first factory program.
    bool LoadProgramFile(const std::string& path);
    // Exports the current instrument's (or `instrument`'s) program as "Documents/<name>.<plug-in>" (or a
    // time-stamped backup); `done` gets the real result on the main queue.
    void BackupVoicing(const std::string& name, bool backup,
                       vesk::morv::PluginFileOperations::Completion done = {});
    void BackupVoicing(BramelInstrumentType instrument, const std::string& name, bool backup,
                       vesk::morv::PluginFileOperations::Completion done = {});
    // The knob assigns the layer was made with: per instrument, the macro control of each knob.
    AssignMap GetDspAssigns() const;
    void DumpCurrentProgramText();
    // The dump's title and text (what DumpCurrentProgramText writes).
    std::pair<std::string, std::string> CurrentProgramText() const;

    // Rebuilds the program list from the banks and refills every filter.
    void refresh_();

private:
    struct Request {
        const ProgramFilter* filter = nullptr;
        std::int32_t index = -1;
        Predicate predicate;
    };
    class ProgramChangeScope;

    vesk::morv::AppPluginControllable* plugin_(BramelInstrumentType instrument) const;
    vesk::morv::AppPluginComponent* component_(BramelInstrumentType instrument) const;
    const std::vector<vesk::dspif::UIKnobInfo>& knobs_(BramelInstrumentType instrument) const;
    const std::vector<std::int32_t>& assigns_(BramelInstrumentType instrument) const;
    std::optional<TotalDescriptor> variationOf_(BramelInstrumentType instrument,
                                                const std::string& name) const;
    std::optional<TotalDescriptor> firstFactoryProgramOf_(BramelInstrumentType instrument) const;
    void setCurrentInstrument_(BramelInstrumentType instrument);
    void setCurrent_(const TotalDescriptor& descriptor);
    void loadCore_(const ProgramFilter* filter, std::int32_t index,
                   const std::optional<std::string>& variation, bool editing,
                   const std::vector<float>& knobValues);
    // False when the program change could not be handed to the plug-in.
    bool install_(BramelInstrumentType instrument, std::int32_t baseNumber, std::int32_t baseBank,
                  vesk::morv::MacroController<vesk::morv::Generator<float>>::DspBuilder builder,
                  std::int32_t number, std::int32_t bank);
    bool writeCurrentRecord_(std::int32_t bank, std::optional<std::int32_t> number);
    void saveUserFile_(BramelInstrumentType instrument);
    void loadThread_();
    void publish_();

    TrackKeyMap trackKeys_;
    ComponentMap components_;
    UILayerMap uiLayers_;
    BackendMap backends_;
    KnobMap knobDescs_;
    AssignMap dspAssigns_;
    const std::uint8_t layerIndex_;
    vesk::bramel::ProgramLayerEngine* engine_;
    vesk::morv::PluginFileOperations* fileOperations_;

    mutable std::recursive_mutex mutex_;
    std::atomic<BramelInstrumentType> currentInstrument_{BramelInstrumentAPiano};
    TotalDescriptor current_;
    std::string editProgramName_;
    std::string editVariationName_;
    bool enabled_ = true;
    ProgramList list_;
    std::map<BramelInstrumentType, ProgramFilter*> factoryFilters_;
    std::map<BramelInstrumentType, ProgramFilter*> variationFilters_;
    ProgramFilter* masterFilter_ = nullptr;
    ProgramFilter* browserFilter_ = nullptr;
    CategoryTag browserState_;

    // The current program and edit variation name as other threads read them.
    mutable std::mutex publishedMutex_;
    TotalDescriptor publishedCurrent_;
    std::string publishedVariationName_;

    std::mutex requestMutex_;
    std::condition_variable requestCondition_;
    std::deque<Request> requests_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::thread loader_;
};

} // namespace vesk::uilayer
