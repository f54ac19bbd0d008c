/*
 * Sets up and tears down the program layer and gives access to its program list. The constructor
 * creates the filters, gathers the programs from the controllers' banks, prepares the
 * control-change and notice tables, and starts the loader thread last; the destructor stops that
 * thread before it detaches the controllers. Calls on the list and its filters go through one
 * recursive mutex, because some of these methods call others while they hold it. Filters are
 * handed out as raw pointers, and deleting one through the layer also clears the layer's own
 * pointers to it.
 */
#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"

#include <algorithm>
#include <utility>

#include "extension/audiounit/OrvaneAUv3ProgramConstants.h"

using vesk::uilayer::CategoryTag;
using vesk::uilayer::PackageDescriptor;
using vesk::uilayer::ProgramFilter;
using vesk::uilayer::TotalDescriptor;
using namespace orvane::extension;

namespace {

// Room kept for changes the screens leave for the render thread.
constexpr std::size_t kScheduledReserve = 32;

bool isPresetType(const TotalDescriptor& d, std::int32_t type) {
    return d.Program.PresetType == type;
}

} // namespace

// The order of the steps matters: the filters come before the browser state that counts through
// one of them, and the tables are complete before the loader thread starts.
OrvaneAUv3ProgramLayer::OrvaneAUv3ProgramLayer(ProcessorMap instruments, ControllerMap macroControllers,
                                               KnobMap knobDescs, AssignMap dspAssigns,
                                               std::filesystem::path containerDirectory)
    : instruments_(std::move(instruments)), macroControllers_(std::move(macroControllers)),
      knobDescs_(std::move(knobDescs)), dspAssigns_(std::move(dspAssigns)),
      containerDirectory_(std::move(containerDirectory)) {
    for (const auto& [type, controller] : macroControllers_) {
        if (controller == nullptr) {
            continue;
        }
        // The controller is given the address of a member of this layer, so the destructor has to
        // release it again.
        controller->setSharedChangeCount(&parameterChanges_);
        // A plain copy, because lambdas could not capture a structured binding before C++20; the
        // predicate then holds its own value.
        const BramelInstrumentType instrument = type;
        variationFilters_[type] = CreateProgramFilter(
            [instrument](const TotalDescriptor& d) {
                return d.Macro.Instrument == instrument && isPresetType(d, kPresetTypeVariation);
            },
            ProgramFilter::SortTypeListOrder);
    }
    masterFilter_ = CreateProgramFilter(vesk::uilayer::IsListedProgram, ProgramFilter::SortTypeListOrder);
    CategoryTag first;
    first.Type = CategoryTag::kTypeCategory;
    first.Cate = kBrowserAllPrograms;
    first.IsActive = true;
    first.NumberOfItems = GetProgramCount(masterFilter_);
    SetBrowserState(first);
    refresh_();
    scheduledParameters_.reserve(kScheduledReserve);
    for (auto& row : ccAssigns_) {
        for (auto& cc : row) {
            // -1 marks a knob without a control change. This has to run before loadUserCCAssign_,
            // or it would wipe the bindings set there.
            cc.store(-1, std::memory_order_relaxed);
        }
    }
    for (const auto& [type, knobs] : knobDescs_) {
        // make_unique value-initializes the array, so each flag starts out false.
        knobNotes_[type] = std::make_unique<std::atomic<bool>[]>(knobs.size());
    }
    for (const auto& [type, controller] : macroControllers_) {
        // A null controller still gets an entry, with an empty array and a count of 0. The count
        // is kept separately because the array pointer does not know its length.
        const std::size_t controls = controller != nullptr ? controller->getNumControls() : 0;
        rawNotes_[type] = std::make_unique<std::atomic<bool>[]>(controls);
        rawNoteCounts_[type] = controls;
    }
    loadUserCCAssign_();
    applyMasterTune_(masterTune_.load(std::memory_order_relaxed));
    // Started last, so that loadThread_ cannot see members that are still being set up.
    loader_ = std::thread([this] { loadThread_(); });
}

// The stop flag is stored before the wake-up, so the loader can see it when it wakes. The join has
// to finish before members are destroyed, and destroying a thread that is still joinable would end
// the process.
OrvaneAUv3ProgramLayer::~OrvaneAUv3ProgramLayer() {
    stopping_.store(true, std::memory_order_release);
    loadWake_.release();
    loader_.join();
    for (const auto& [type, controller] : macroControllers_) {
        if (controller != nullptr) {
            controller->releaseSharedChangeCount(&parameterChanges_);
        }
    }
}

// The lock is recursive, so SetBrowserState can call this while holding it; a plain mutex would
// deadlock there.
ProgramFilter* OrvaneAUv3ProgramLayer::CreateProgramFilter(ProgramFilter::Predicate predicate,
                                                           ProgramFilter::SortType sortType) {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    return list_.CreateFilter(std::move(predicate), sortType);
}

// When the list reports that it deleted nothing, the layer's pointers stay as they are. Otherwise
// each of them that equals the deleted filter is cleared, so none is left dangling.
void OrvaneAUv3ProgramLayer::DeleteProgramFilter(ProgramFilter* filter) {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    if (!list_.DeleteFilter(filter)) {
        return;
    }
    for (auto& [type, variation] : variationFilters_) {
        if (variation == filter) {
            variation = nullptr;
        }
    }
    if (masterFilter_ == filter) {
        masterFilter_ = nullptr;
    }
    if (browserFilter_ == filter) {
        browserFilter_ = nullptr;
    }
}

std::int32_t OrvaneAUv3ProgramLayer::GetProgramCount(const ProgramFilter* filter) const {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    return list_.Count(filter);
}

// The predicate is passed on with the lock held, so it must not wait for another thread that needs
// the list.
std::int32_t OrvaneAUv3ProgramLayer::GetProgramCount(const ProgramFilter* filter,
                                                     const ProgramFilter::Predicate& predicate) const {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    return list_.Count(filter, predicate);
}

std::int32_t OrvaneAUv3ProgramLayer::FindProgram(const ProgramFilter* filter,
                                                 const ProgramFilter::Predicate& predicate) const {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    return list_.Find(filter, predicate);
}

// Returns a copy, which stays usable after the lock is released even if the list changes. When
// there is no entry at the index, the result is a default-constructed descriptor.
TotalDescriptor OrvaneAUv3ProgramLayer::GetProgramDescriptor(const ProgramFilter* filter,
                                                             std::int32_t index) const {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    const TotalDescriptor* entry = list_.Entry(filter, index);
    return entry != nullptr ? *entry : TotalDescriptor{};
}

// Null for a type that had no controller at construction, and also once its filter has been
// deleted.
ProgramFilter* OrvaneAUv3ProgramLayer::GetVariationProgramFilter(BramelInstrumentType type) const {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    const auto it = variationFilters_.find(type);
    return it == variationFilters_.end() ? nullptr : it->second;
}

void OrvaneAUv3ProgramLayer::SetBrowserState(const CategoryTag& tag) {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    // Choosing the same entry again keeps the current filter, so pointers to it remain valid.
    if (tag.IsSameEntry(browserState_)) {
        return;
    }
    browserState_ = tag;
    DeleteProgramFilter(browserFilter_);
    // DeleteProgramFilter clears this pointer only when the list did delete the filter; here it is
    // cleared in either case.
    browserFilter_ = nullptr;
    auto [predicate, sortType] = vesk::uilayer::BrowserFilterFor(tag);
    // A tag without a predicate leaves the browser with no filter, though the tag is still stored
    // as its state.
    if (predicate) {
        browserFilter_ = CreateProgramFilter(std::move(predicate), sortType);
    }
}

void OrvaneAUv3ProgramLayer::RegisterPackage(const PackageDescriptor& package) {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    // Refilling is done only when the list reports that the package was added.
    if (list_.AddPackage(package)) {
        list_.Refill();
    }
}

void OrvaneAUv3ProgramLayer::UnregisterPackage(const PackageDescriptor& package) {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    if (list_.RemovePackage(package)) {
        list_.Refill();
    }
}

bool OrvaneAUv3ProgramLayer::IsPackageRegistered(const PackageDescriptor& package) const {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    return list_.IsRegistered(package);
}

PackageDescriptor OrvaneAUv3ProgramLayer::GetPackageDescriptor(std::int32_t index) const {
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    return list_.PackageAt(index);
}

// Collects the programs into a local vector, for each controller the factory bank before the user
// bank, and takes the lock only to hand the result over. Other threads can go on using the old
// list while the banks are read.
void OrvaneAUv3ProgramLayer::refresh_() {
    std::vector<TotalDescriptor> programs;
    for (const auto& [type, controller] : macroControllers_) {
        if (controller == nullptr) {
            continue;
        }
        for (std::uint32_t bank :
             {OrvaneAUMacroController::kFactoryBank, OrvaneAUMacroController::kUserBank}) {
            vesk::uilayer::AppendBankPrograms(programs, type, static_cast<std::int32_t>(bank),
                                              controller->getBank(bank));
        }
    }
    const std::lock_guard<std::recursive_mutex> lock(filterMutex_);
    list_.SetPrograms(std::move(programs));
}
