/*
 * Keeps the program list for the instruments of one layer and loads, stores, moves and deletes
 * programs. refresh_ reads each plug-in's two banks into the list, filters give callers their view
 * of it, and a load sends a choice back by setting a base record and a DSP builder and then
 * posting a program change. A recursive mutex guards the list and the current program, since
 * public methods call one another; a second mutex guards a published copy that can be read while a
 * load runs. A loader thread works through queued requests in order. Records are named by bank and
 * number, so changes to a bank are followed by a refresh.
 */
#include "app/hosting/BramelProgramLayer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <utility>

#include "app/hosting/ProgramChange.h"
#include "core/macro/MacroFormat.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/ProgramQuery.h"

namespace vesk::uilayer {

namespace {

using Controller = vesk::morv::MacroController<vesk::morv::Generator<float>>;

constexpr std::int32_t kFactoryBank = 0;
constexpr std::int32_t kUserBank = 1;
constexpr PackageDescriptor kBasePackage{1, 1};
// Knobs the text dump shows by their generator parameter's display text.
constexpr const char* kAmbienceTypeKnob = "Ambi Fx Type";
constexpr std::int32_t kAmbienceTypeParameter = 188;
constexpr const char* kModulationTypeKnob = "Mod Fx Type";
constexpr std::int32_t kModulationTypeParameter = 176;

// The category of an instrument's initial program and variation: the instrument's own, so the program
// section names it and programs stored on the variation take it. The sample instrument and the
// synthesizer are initialised from archives of their own; theirs keep the first category.
std::int32_t initCategoryOf(BramelInstrumentType instrument) {
    switch (instrument) {
    case BramelInstrumentEPiano:
        return BramelProgramCategoryEPiano;
    case BramelInstrumentClav:
        return BramelProgramCategoryClav;
    case BramelInstrumentOrgan:
        return BramelProgramCategoryOrgan;
    default:
        return BramelProgramCategoryAPiano;
    }
}

std::string trimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of nothing but spaces ends here. Going on with npos as the start would make substr
    // throw.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The stored name of a descriptor; none when its numbers are too long to fit the field.
// A program change waits for room in the plug-in's ring (the audio thread empties it at every block);
// false when none comes within 0.1 s (no audio running), so the caller keeps its earlier state.
bool postProgramChangeWaiting(vesk::morv::AppPluginControllable& plugin, std::uint64_t selection) {
    // The 50 tries with 2 ms between them make up the limit. The callers hold the layer's mutex
    // while this waits, so it has no place on the audio thread.
    constexpr int kAttempts = 50;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (vesk::morv::postProgramChange(plugin, selection))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Turns the exception into an empty result, so that saving can stop before a record is added or
// overwritten. Other exceptions still pass through.
std::optional<std::string> encodedName(const ProgramDescriptor& descriptor) {
    try {
        return EncodeName(descriptor);
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

// Bank numbers taken from descriptors are checked here before they index getBank; a negative one
// would turn into a huge unsigned index.
bool isBank(std::int32_t bank) {
    return bank == kFactoryBank || bank == kUserBank;
}

// Records of a bank hold at least one value per macro control (a bank emptied with its controls keeps
// a header-only record size).
void fitBank(vesk::morv::MacroProgramDatabase& bank, std::size_t controls) {
    // A record is its header followed by one word per control. The size is only raised here: a
    // bank whose records are already large enough is left as it is.
    const std::uint64_t wanted =
        vesk::morv::macroformat::kRecordValuesOffset + controls * vesk::morv::macroformat::kWordBytes;
    if (bank.getRecordSize() < wanted) {
        bank.resizePrograms(static_cast<std::uint32_t>(controls));
    }
}

// A program's merge: its knobs from the loaded record, or from explicit values when there are any.
Controller::DspBuilder programBuilder(const std::vector<float>& knobValues,
                                      const std::vector<vesk::dspif::UIKnobInfo>& knobs,
                                      const std::vector<std::int32_t>& assigns) {
    if (knobValues.empty()) {
        return ProgramDspBuilder(knobs, assigns);
    }
    return UserDspBuilder(knobValues, knobs, assigns);
}

} // namespace

// Smooth transition mode before a program change, the scratch pass after it.
class BramelProgramLayer::ProgramChangeScope {
public:
    explicit ProgramChangeScope(vesk::bramel::ProgramLayerEngine* engine) : engine_(engine) {
        if (engine_ != nullptr) {
            engine_->ApplySmoothSoundTransitionMode();
        }
    }
    // Runs when the enclosing block ends, thus after the program change has been posted. In the
    // load methods the scope is declared after the lock, so this pass still happens with the layer
    // locked.
    ~ProgramChangeScope() {
        if (engine_ != nullptr) {
            engine_->RenderScratchPass();
        }
    }
    // A copy would run the scratch pass a second time.
    ProgramChangeScope(const ProgramChangeScope&) = delete;
    ProgramChangeScope& operator=(const ProgramChangeScope&) = delete;

private:
    // Not owned, and may be null, in which case both steps are left out.
    vesk::bramel::ProgramLayerEngine* engine_;
};

BramelProgramLayer::BramelProgramLayer(TrackKeyMap trackKeys, ComponentMap components, UILayerMap uiLayers,
                                       BackendMap backends, KnobMap knobDescs, AssignMap dspAssigns,
                                       std::uint8_t layerIndex, vesk::bramel::ProgramLayerEngine* engine,
                                       vesk::morv::PluginFileOperations* fileOperations)
    : trackKeys_(std::move(trackKeys)), components_(std::move(components)), uiLayers_(std::move(uiLayers)),
      backends_(std::move(backends)), knobDescs_(std::move(knobDescs)), dspAssigns_(std::move(dspAssigns)),
      layerIndex_(layerIndex), engine_(engine), fileOperations_(fileOperations), list_({kBasePackage}) {
    for (const auto& [type, component] : components_) {
        (void)component;
        // The filters outlive this loop, so they capture their own copy of the instrument.
        const BramelInstrumentType instrument = type;
        factoryFilters_[type] = list_.CreateFilter(
            [instrument](const TotalDescriptor& d) {
                return d.Macro.Instrument == instrument && d.Program.PresetType == kPresetTypeFactory;
            },
            ProgramFilter::SortTypeListOrder);
        variationFilters_[type] = list_.CreateFilter(
            [instrument](const TotalDescriptor& d) {
                return d.Macro.Instrument == instrument && d.Program.PresetType == kPresetTypeVariation;
            },
            ProgramFilter::SortTypeListOrder);
    }
    masterFilter_ = list_.CreateFilter(IsListedProgram, ProgramFilter::SortTypeListOrder);
    CategoryTag all;
    all.Type = CategoryTag::kTypeCategory;
    all.Cate = kBrowserAllPrograms;
    all.IsActive = true;
    all.NumberOfItems = list_.Count(masterFilter_);
    SetBrowserState(all);
    // The filters exist by now, so this first fill of the list can already be seen through them.
    refresh_();
    // Started last, because the loader uses the list, the filters and the maps as soon as a
    // request arrives.
    loader_ = std::thread([this] { loadThread_(); });
}

BramelProgramLayer::~BramelProgramLayer() {
    {
        const std::lock_guard<std::mutex> lock(requestMutex_);
        // Set under the request mutex, so the loader cannot miss it between testing its condition
        // and going to sleep. Requests still queued are loaded before the join returns, as the
        // loader leaves only on an empty queue.
        stopping_ = true;
    }
    requestCondition_.notify_all();
    loader_.join();
}

// ---- Program lists ----

std::int32_t BramelProgramLayer::GetProgramCount(const ProgramFilter* filter) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return list_.Count(filter);
}

std::int32_t BramelProgramLayer::GetProgramCount(const ProgramFilter* filter,
                                                 const Predicate& predicate) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return list_.Count(filter, predicate);
}

TotalDescriptor BramelProgramLayer::GetProgramDescriptor(const ProgramFilter* filter,
                                                         std::int32_t index) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TotalDescriptor* entry = list_.Entry(filter, index);
    // Returned as a copy, because the entry belongs to the list and the next refresh may replace
    // it. An index without an entry gives a default descriptor.
    return entry != nullptr ? *entry : TotalDescriptor{};
}

std::int32_t BramelProgramLayer::FindProgram(const ProgramFilter* filter, const Predicate& predicate) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return list_.Find(filter, predicate);
}

ProgramFilter* BramelProgramLayer::GetPluginFactoryProgramFilter(BramelInstrumentType instrument) const {
    const auto it = factoryFilters_.find(instrument);
    return it == factoryFilters_.end() ? nullptr : it->second;
}

ProgramFilter* BramelProgramLayer::GetVariationProgramFilter(BramelInstrumentType instrument) const {
    const auto it = variationFilters_.find(instrument);
    return it == variationFilters_.end() ? nullptr : it->second;
}

ProgramFilter* BramelProgramLayer::GetBrowserProgramFilter() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return browserFilter_;
}

CategoryTag BramelProgramLayer::GetBrowserState() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return browserState_;
}

ProgramFilter* BramelProgramLayer::CreateProgramFilter(Predicate predicate,
                                                       ProgramFilter::SortType sortType) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return list_.CreateFilter(std::move(predicate), sortType);
}

void BramelProgramLayer::DeleteProgramFilter(ProgramFilter* filter) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The instruments' filters and the master filter stay for the layer's life (other threads read
    // their pointers without the lock).
    if (filter == nullptr || filter == masterFilter_) {
        return;
    }
    for (const auto* fixed : {&factoryFilters_, &variationFilters_}) {
        for (const auto& [type, f] : *fixed) {
            if (f == filter) {
                return;
            }
        }
    }
    // When a caller deletes the filter the browser uses, the pointer is cleared too, so
    // GetBrowserProgramFilter gives null and not a dead filter.
    if (list_.DeleteFilter(filter) && filter == browserFilter_) {
        browserFilter_ = nullptr;
    }
}

void BramelProgramLayer::SetBrowserState(const CategoryTag& tag) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Choosing the same entry again keeps the filter, so a pointer a caller already holds stays
    // usable.
    if (tag.IsSameEntry(browserState_)) {
        return;
    }
    browserState_ = tag;
    // From here on, a pointer obtained earlier from GetBrowserProgramFilter is no longer valid,
    // and callers must fetch the new one. A tag that yields no predicate leaves the browser
    // without a filter.
    DeleteProgramFilter(browserFilter_);
    browserFilter_ = nullptr;
    auto [predicate, sortType] = BrowserFilterFor(tag);
    if (predicate) {
        browserFilter_ = list_.CreateFilter(std::move(predicate), sortType);
    }
}

// ---- Packages ----

void BramelProgramLayer::RegisterPackage(const PackageDescriptor& package) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    list_.AddPackage(package);
    refresh_();
}

void BramelProgramLayer::UnregisterPackage(const PackageDescriptor& package) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    list_.RemovePackage(package);
    refresh_();
}

std::int32_t BramelProgramLayer::NumberOfPackages() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return list_.NumberOfPackages();
}

PackageDescriptor BramelProgramLayer::GetPackageDescriptor(std::int32_t index) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return list_.PackageAt(index);
}

bool BramelProgramLayer::IsPackageRegistered(const PackageDescriptor& package) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return list_.IsRegistered(package);
}

// ---- Instrument and layer ----

void BramelProgramLayer::SetCurrentInstrument(BramelInstrumentType instrument) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    setCurrentInstrument_(instrument);
}

void BramelProgramLayer::setCurrentInstrument_(BramelInstrumentType instrument) {
    // Stored before the engine is tested, so the choice is remembered without an engine too. It is
    // atomic because it can be read without the layer's mutex.
    currentInstrument_.store(instrument, std::memory_order_release);
    if (engine_ == nullptr) {
        return;
    }
    engine_->SetLayerEnabled(layerIndex_, enabled_);
    for (const auto& [type, track] : trackKeys_) {
        // On an enabled layer only the chosen instrument's track runs; on a disabled one every
        // track is suspended, the chosen one as well. The choice itself is kept, so EnableLayer
        // can bring it back.
        if (enabled_ && type == instrument) {
            engine_->ResumeTrackInstrument(track);
            if (layerIndex_ == 0) {
                engine_->SetSecondaryLayerTrack(track);
            } else {
                engine_->SetPrimaryLayerTrack(track);
            }
        } else {
            engine_->SuspendTrackInstrument(track);
        }
    }
}

void BramelProgramLayer::ReapplyCurrentInstrument() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    setCurrentInstrument_(GetCurrentInstrument());
}

void BramelProgramLayer::EnableLayer() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Must be set before the call below, which reads it to decide between resuming and suspending
    // the track.
    enabled_ = true;
    setCurrentInstrument_(GetCurrentInstrument());
}

void BramelProgramLayer::DisableLayer() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    enabled_ = false;
    setCurrentInstrument_(GetCurrentInstrument());
}

bool BramelProgramLayer::IsLayerEnabled() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return enabled_;
}

void BramelProgramLayer::SetLayerLevel(float level) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (engine_ == nullptr) {
        return;
    }
    // The level goes to suspended tracks as well, so an instrument chosen later already has it.
    for (const auto& [type, track] : trackKeys_) {
        engine_->SetTrackChannelStripValue(track, level);
    }
}

// ---- Current program ----

TotalDescriptor BramelProgramLayer::GetCurrentProgramDescriptor() const {
    // Takes only the small lock on the published copy. A load holds the main mutex through its
    // closing pause, and a reader here does not have to wait for that; until the load publishes,
    // it gets the earlier program.
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    return publishedCurrent_;
}

std::string BramelProgramLayer::GetEditVariationName() const {
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    return publishedVariationName_;
}

void BramelProgramLayer::SetCurrentProgramDescriptor(const TotalDescriptor& descriptor) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    setCurrent_(descriptor);
}

std::string BramelProgramLayer::GetEditProgramName() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return editProgramName_;
}

void BramelProgramLayer::setCurrent_(const TotalDescriptor& descriptor) {
    current_ = descriptor;
    publish_();
}

void BramelProgramLayer::publish_() {
    // Called with the main mutex held, so the order of locking is main first, published second.
    // Code holding this lock must not ask for the main one, or two threads could block each other.
    const std::lock_guard<std::mutex> lock(publishedMutex_);
    publishedCurrent_ = current_;
    publishedVariationName_ = editVariationName_;
}

// ---- Helpers ----

vesk::morv::AppPluginComponent* BramelProgramLayer::component_(BramelInstrumentType instrument) const {
    const auto it = components_.find(instrument);
    return it == components_.end() ? nullptr : it->second;
}

vesk::morv::AppPluginControllable* BramelProgramLayer::plugin_(BramelInstrumentType instrument) const {
    vesk::morv::AppPluginComponent* component = component_(instrument);
    // A plug-in without a macro controller counts as absent, so callers that get a pointer may use
    // its controller without another test.
    if (component == nullptr || !component->plugin || !component->plugin->macroController) {
        return nullptr;
    }
    return component->plugin.get();
}

const std::vector<vesk::dspif::UIKnobInfo>&
BramelProgramLayer::knobs_(BramelInstrumentType instrument) const {
    // The method returns a reference, so the empty list for an unknown instrument has to outlive
    // the call.
    static const std::vector<vesk::dspif::UIKnobInfo> none;
    const auto it = knobDescs_.find(instrument);
    return it == knobDescs_.end() ? none : it->second;
}

const std::vector<std::int32_t>& BramelProgramLayer::assigns_(BramelInstrumentType instrument) const {
    static const std::vector<std::int32_t> none;
    const auto it = dspAssigns_.find(instrument);
    return it == dspAssigns_.end() ? none : it->second;
}

std::optional<TotalDescriptor> BramelProgramLayer::variationOf_(BramelInstrumentType instrument,
                                                                const std::string& name) const {
    const ProgramFilter* filter = GetVariationProgramFilter(instrument);
    const std::int32_t found = list_.Find(filter, VariationNameQuery(name));
    // A name that is not found falls back to the instrument's first variation, so an old or
    // misspelt name still gets a base. The result is empty only when the filter has no entry at
    // all.
    const TotalDescriptor* entry = list_.Entry(filter, found < 0 ? 0 : found);
    return entry != nullptr ? std::optional<TotalDescriptor>(*entry) : std::nullopt;
}

std::optional<TotalDescriptor>
BramelProgramLayer::firstFactoryProgramOf_(BramelInstrumentType instrument) const {
    const TotalDescriptor* entry = list_.Entry(GetPluginFactoryProgramFilter(instrument), 0);
    return entry != nullptr ? std::optional<TotalDescriptor>(*entry) : std::nullopt;
}

// The base numbers name the record that lies underneath, and number and bank the record that is
// selected. For a variation loaded on its own the two are the same. False means that the plug-in
// is absent or that the program change found no room.
bool BramelProgramLayer::install_(BramelInstrumentType instrument, std::int32_t baseNumber,
                                  std::int32_t baseBank, Controller::DspBuilder builder, std::int32_t number,
                                  std::int32_t bank) {
    vesk::morv::AppPluginControllable* plugin = plugin_(instrument);
    if (plugin == nullptr) {
        return false;
    }
    // The base and the builder must be in place before the program change is posted, because the
    // audio thread may act on the change at once.
    plugin->macroController->setVariationProgram(baseNumber, baseBank);
    plugin->macroController->setDspBuilder(std::move(builder));
    return postProgramChangeWaiting(*plugin,
                                    vesk::morv::makeProgramSelection(static_cast<std::uint32_t>(bank),
                                                                     static_cast<std::uint32_t>(number)));
}

void BramelProgramLayer::refresh_() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<TotalDescriptor> programs;
    for (const auto& [type, component] : components_) {
        const vesk::morv::AppPluginControllable* plugin = plugin_(type);
        if (plugin == nullptr) {
            continue;
        }
        // The factory records of an instrument are collected before its user records.
        for (const std::int32_t bank : {kFactoryBank, kUserBank}) {
            AppendBankPrograms(programs, type, bank,
                               plugin->macroController->getBank(static_cast<std::size_t>(bank)));
        }
    }
    // This replaces the whole list, so pointers from list_.Entry and indices found earlier may no
    // longer fit. Methods that refresh copy the descriptor they still need beforehand.
    list_.SetPrograms(std::move(programs));
}

// ---- Loading ----

void BramelProgramLayer::LoadProgram(const ProgramFilter* filter, std::int32_t index) {
    loadCore_(filter, index, std::nullopt, false, {});
}

void BramelProgramLayer::LoadProgramForEditing(const ProgramFilter* filter, std::int32_t index) {
    loadCore_(filter, index, std::nullopt, true, {});
}

// The one path for loading a listed record. A given variation name replaces the stored one, knob
// values replace those of the record unless they are empty, and editing decides whether a
// variation becomes the current program or is only laid under it.
void BramelProgramLayer::loadCore_(const ProgramFilter* filter, std::int32_t index,
                                   const std::optional<std::string>& variation, bool editing,
                                   const std::vector<float>& knobValues) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TotalDescriptor* entry = list_.Entry(filter, index);
    if (entry == nullptr) {
        return;
    }
    const ProgramChangeScope scope(engine_);
    // The lock orders this load after every earlier one; the program change reaches the audio
    // thread through the plug-in's ring (release and acquire), after the build request is set.
    TotalDescriptor d = *entry;
    // Restored when the program change cannot reach the plug-in: the state names what it plays.
    const TotalDescriptor previous = current_;
    // These two names and the descriptor are changed before the program change is known to arrive,
    // so all three are kept for going back.
    const std::string previousProgramName = editProgramName_, previousVariationName = editVariationName_;
    bool installed = true;
    const auto instrument = static_cast<BramelInstrumentType>(d.Macro.Instrument);
    // Skipped for the same instrument, which saves suspending and resuming every track on each
    // program change.
    if (instrument != GetCurrentInstrument()) {
        setCurrentInstrument_(instrument);
    }
    const auto& knobs = knobs_(instrument);
    const auto& assigns = assigns_(instrument);
    const std::int32_t number = d.Macro.Index.number;
    const std::int32_t bank = d.Macro.Index.bank;
    switch (d.Program.PresetType) {
    case kPresetTypeFactory:
    case kPresetTypeUser: {
        // Replaced before current_ is set and before the base is looked up, so the published name
        // and the record underneath come from the same variation name.
        if (variation) {
            d.Program.VariationName = *variation;
        }
        current_ = d;
        editProgramName_ = d.Program.ProgramName;
        editVariationName_ = d.Program.VariationName;
        // The synthesizer's programs are complete; other programs lie over their variation (or over
        // themselves when the instrument has no variation).
        mpi base = d.Macro.Index;
        if (instrument != BramelInstrumentVA) {
            if (const std::optional<TotalDescriptor> v = variationOf_(instrument, d.Program.VariationName)) {
                base = v->Macro.Index;
            }
        }
        installed = install_(instrument, base.number, base.bank, programBuilder(knobValues, knobs, assigns),
                             number, bank);
        break;
    }
    case kPresetTypeVariation:
        if (editing) {
            current_ = d;
            editVariationName_ = d.Program.VariationName;
            if (vesk::morv::AppPluginControllable* plugin = plugin_(instrument)) {
                // An empty builder makes the variation play as its record stands, with nothing
                // merged over it from a previous load.
                plugin->macroController->setDspBuilder({});
                installed = postProgramChangeWaiting(
                    *plugin, vesk::morv::makeProgramSelection(static_cast<std::uint32_t>(bank),
                                                              static_cast<std::uint32_t>(number)));
            }
        } else {
            // Outside editing only the variation name changes: the current program keeps its own
            // name and record, and the chosen variation is exchanged beneath it.
            current_.Program.VariationName = d.Program.VariationName;
            editVariationName_ = d.Program.VariationName;
            Controller::DspBuilder builder;
            if (knobValues.empty()) {
                const auto backend = backends_.find(instrument);
                // Without explicit knob values the builder works from the instrument's backend,
                // which is null when none was given for it.
                builder = VariationDspBuilder(backend == backends_.end() ? nullptr : backend->second, knobs,
                                              assigns);
            } else {
                builder = UserDspBuilder(knobValues, knobs, assigns);
            }
            installed = install_(instrument, number, bank, std::move(builder), number, bank);
        }
        break;
    default:
        break;
    }
    // The names go back only after a failed program change. publish_ follows in either case, so
    // readers see the restored state and not the one that was tried.
    if (!installed) {
        current_ = previous;
        editProgramName_ = previousProgramName;
        editVariationName_ = previousVariationName;
    }
    publish_();
    refresh_();
    // Sleeps with the main mutex held, so a following load cannot start until the pause is over,
    // whichever thread it comes from.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoadPauseMilliseconds));
}

void BramelProgramLayer::LoadProgramByDescriptor(const TotalDescriptor& descriptor,
                                                 const std::vector<float>& knobValues) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::int32_t found =
        list_.Find(masterFilter_, CombinedQuery(ProgramNameQuery(descriptor.Program.ProgramName),
                                                PackageQuery(descriptor.Program.Package)));
    const TotalDescriptor* entry = list_.Entry(masterFilter_, found);
    // The name and package alone do not settle it: a program of the same name under another
    // instrument is not taken, and the descriptor then plays over a base of its own instrument.
    if (entry != nullptr && entry->Macro.Instrument == descriptor.Macro.Instrument) {
        loadCore_(masterFilter_, found, descriptor.Program.VariationName, false, knobValues);
        return;
    }
    // Not stored here (or stored under another instrument): the descriptor plays over its variation.
    const auto instrument = static_cast<BramelInstrumentType>(descriptor.Macro.Instrument);
    if (plugin_(instrument) == nullptr) {
        return;
    }
    std::optional<TotalDescriptor> base;
    // The synthesizer has no variation beneath its programs, so it goes straight to its first
    // factory program. The others use that program only when no variation exists.
    if (instrument != BramelInstrumentVA) {
        base = variationOf_(instrument, descriptor.Program.VariationName);
    }
    if (!base) {
        base = firstFactoryProgramOf_(instrument);
    }
    if (!base) {
        return;
    }
    const ProgramChangeScope scope(engine_);
    if (instrument != GetCurrentInstrument()) {
        setCurrentInstrument_(instrument);
    }
    current_ = descriptor;
    // The category follows the variation that was really found, which may not be the one the
    // descriptor names.
    if (instrument != BramelInstrumentVA) {
        current_.Program.CategoryID = base->Program.CategoryID;
    }
    publish_();
    // The base serves as the selected record too, since the descriptor has no record of its own
    // here. What sets the sound apart from the base are the knob values passed in.
    install_(instrument, base->Macro.Index.number, base->Macro.Index.bank,
             programBuilder(knobValues, knobs_(instrument), assigns_(instrument)), base->Macro.Index.number,
             base->Macro.Index.bank);
}

TotalDescriptor BramelProgramLayer::GetVariationDescriptor(const std::string& variationName) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return variationOf_(GetCurrentInstrument(), variationName).value_or(TotalDescriptor{});
}

void BramelProgramLayer::RequestProgramLoad(const ProgramFilter* filter, std::int32_t index) {
    {
        const std::lock_guard<std::mutex> lock(requestMutex_);
        // The index is looked up when the loader gets to it, not now, so it refers to the list as
        // it stands then.
        requests_.push_back(Request{filter, index, {}});
    }
    requestCondition_.notify_all();
}

void BramelProgramLayer::RequestProgramLoad(const ProgramFilter* filter, Predicate predicate) {
    {
        const std::lock_guard<std::mutex> lock(requestMutex_);
        // The -1 is not used as an index: the loader sees the predicate and searches at load time,
        // so the request still finds its program after records have moved.
        requests_.push_back(Request{filter, -1, std::move(predicate)});
    }
    requestCondition_.notify_all();
}

void BramelProgramLayer::WaitForRequestedLoads() {
    std::unique_lock<std::mutex> lock(requestMutex_);
    // Both tests are needed: the loader takes a request off the queue before it loads it, so an
    // empty queue alone would end the wait during the last load. A caller must not hold the main
    // mutex, which the loader needs to finish.
    requestCondition_.wait(lock, [this] { return requests_.empty() && running_ == 0; });
}

void BramelProgramLayer::loadThread_() {
    std::unique_lock<std::mutex> lock(requestMutex_);
    for (;;) {
        requestCondition_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        // The wait also ends on stopping, but the thread leaves only once the queue is empty, so
        // the remaining requests are still carried out.
        if (requests_.empty()) {
            return; // stopping, nothing left
        }
        Request request = std::move(requests_.front());
        requests_.pop_front();
        // Counted while the request lock is still held, so WaitForRequestedLoads cannot see an
        // empty queue with nothing running in between.
        ++running_;
        // Released for the length of the load, so other threads can go on queueing requests
        // without waiting.
        lock.unlock();
        if (request.predicate) {
            // Held over both the search and the load, so the list cannot change in between and
            // make the index name another program. LoadProgram takes the same mutex again, which
            // works because it is recursive.
            const std::lock_guard<std::recursive_mutex> layerLock(mutex_);
            const std::int32_t index = list_.Find(request.filter, request.predicate);
            if (index >= 0) {
                LoadProgram(request.filter, index);
            }
        } else {
            LoadProgram(request.filter, request.index);
        }
        lock.lock();
        --running_;
        // Wakes the threads waiting for the queue to run dry.
        requestCondition_.notify_all();
    }
}

// ---- User programs ----

std::string BramelProgramLayer::MakeUniqueName(const std::string& name) const {
    // Gives back the trimmed name if it is free, otherwise the first free numbered form of it. An
    // empty result means that no usable name was found, and SaveUserProgram takes it as a failure.
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto taken = [this](const std::string& candidate) {
        return list_.Find(masterFilter_, ProgramNameQuery(candidate)) >= 0;
    };
    // At most 32 bytes, and still whole once "$" and "#" are escaped for storage.
    const auto fits = [](const std::string& candidate) {
        return candidate.size() <= kMaxProgramNameBytes && StoredProgramName(candidate) == candidate;
    };
    const std::string trimmed = trimSpaces(name);
    if (!taken(trimmed)) {
        return fits(trimmed) ? trimmed : std::string();
    }
    static const std::regex numbered("(.*[^0-9]+)([0-9]+)", std::regex::ECMAScript);
    std::smatch match;
    std::string base = trimmed;
    std::int32_t first = 2;
    // A name already ending in a number counts on from it: when "Piano 3" is taken, the base is
    // "Piano" and the first try is "Piano 4". A name of digits only does not match, so "12" is
    // followed by "12 2".
    if (std::regex_match(trimmed, match, numbered)) {
        const std::string digits = match[2].str();
        // Refuses numbers of more than three digits, such as the one in "Pad 1234". This also
        // keeps the conversion below far from overflow.
        if (digits.size() > 3) {
            return {};
        }
        base = trimSpaces(match[1].str());
        first = std::stoi(digits) + 1;
    }
    for (std::int32_t n = first; n <= kMaxUniqueNumber; ++n) {
        const std::string candidate = base + " " + std::to_string(n);
        if (!taken(candidate)) {
            // The first free name decides. If it does not fit, higher numbers are not tried, as
            // they would be no shorter.
            return fits(candidate) ? candidate : std::string();
        }
    }
    return {};
}

// The name is both input and result: it comes back as the name really stored, or empty when
// nothing was saved.
void BramelProgramLayer::SaveUserProgram(std::string& name) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    name = MakeUniqueName(name);
    const BramelInstrumentType instrument = GetCurrentInstrument();
    vesk::morv::AppPluginControllable* plugin = plugin_(instrument);
    if (name.empty() || plugin == nullptr) {
        name.clear();
        return;
    }
    Controller& controller = *plugin->macroController;
    vesk::morv::MacroProgramDatabase& user = controller.getBank(kUserBank);
    // The count before adding is the number of the new record: a bank with records 0 to 4 stores
    // it as 5.
    const auto number = static_cast<std::int32_t>(user.getNumPrograms());
    TotalDescriptor saved = current_;
    saved.Macro.Instrument = instrument;
    saved.Macro.Index = {number, kUserBank};
    saved.Program.PresetType = kPresetTypeUser;
    saved.Program.ProgramName = name;
    std::optional<TotalDescriptor> variation;
    if (instrument != BramelInstrumentVA) {
        // The saved program takes its category from the variation it lies on, whatever category
        // the program being edited had.
        variation = variationOf_(instrument, current_.Program.VariationName);
        if (variation) {
            saved.Program.CategoryID = variation->Program.CategoryID;
        }
    }
    const std::optional<std::string> stored = encodedName(saved.Program);
    // Encoding comes before any change to the current program or the bank, so a descriptor that
    // cannot be stored leaves both as they were.
    if (!stored) {
        name.clear();
        return;
    }
    current_ = saved;
    publish_();
    controller.setProgramName(*stored);
    // The record size has to cover all controls before the record is added, or there would be no
    // room for its values.
    fitBank(user, controller.getNumControls());
    user.addProgram();
    {
        // The inner block ends the scope, and with it runs the scratch pass, before the user file
        // is written.
        const ProgramChangeScope scope(engine_);
        if (instrument == BramelInstrumentVA) {
            vesk::morv::postProgramChange(
                *plugin, vesk::morv::makeProgramSelection(kUserBank, static_cast<std::uint32_t>(number)));
        } else {
            std::vector<float> values;
            const auto& knobs = knobs_(instrument);
            const auto layer = uiLayers_.find(instrument);
            for (std::size_t i = 0; i < knobs.size(); ++i) {
                // The knob positions come from the panel and not from the record. A missing panel
                // gives 0 for each knob, which keeps the list as long as the descriptions it is
                // paired with.
                values.push_back(layer != uiLayers_.end() && layer->second != nullptr
                                     ? layer->second->GetParameter(static_cast<std::int32_t>(i))
                                     : 0.0f);
            }
            // Without a variation the new record is its own base.
            const mpi base = variation ? variation->Macro.Index : saved.Macro.Index;
            install_(instrument, base.number, base.bank,
                     UserDspBuilder(std::move(values), knobs, assigns_(instrument)), number, kUserBank);
        }
    }
    saveUserFile_(instrument);
    refresh_();
}

// Writes the current state of the current instrument's controller. No number adds a record at the
// end of the bank; a number overwrites that record.
bool BramelProgramLayer::writeCurrentRecord_(std::int32_t bank, std::optional<std::int32_t> number) {
    // A current program with category 0 leaves the edited program name as it was, while the
    // variation name below is taken over in any case.
    if (current_.Program.CategoryID != 0) {
        editProgramName_ = current_.Program.ProgramName;
    }
    editVariationName_ = current_.Program.VariationName;
    publish_();
    vesk::morv::AppPluginControllable* plugin = plugin_(GetCurrentInstrument());
    const std::optional<std::string> stored = encodedName(current_.Program);
    if (plugin == nullptr || !stored || !isBank(bank)) {
        return false;
    }
    Controller& controller = *plugin->macroController;
    // The name belongs to the controller's state, so it has to be set before the state is stored.
    controller.setProgramName(*stored);
    vesk::morv::MacroProgramDatabase& database = controller.getBank(static_cast<std::size_t>(bank));
    fitBank(database, controller.getNumControls());
    if (!number) {
        database.addProgram();
    } else if (*number >= 0) {
        database.storeProgram(static_cast<std::size_t>(*number));
    }
    return true;
}

void BramelProgramLayer::saveUserFile_(BramelInstrumentType instrument) {
    vesk::morv::AppPluginComponent* component = component_(instrument);
    if (fileOperations_ != nullptr && component != nullptr && component->plugin) {
        fileOperations_->saveUserProgram(*component);
    }
}

void BramelProgramLayer::WriteCurrentProgram() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Adds a new record to the bank the current program belongs to. Only the user bank is kept in
    // a file, so a write to the factory bank stops at memory.
    if (writeCurrentRecord_(current_.Macro.Index.bank, std::nullopt) &&
        current_.Macro.Index.bank == kUserBank) {
        saveUserFile_(GetCurrentInstrument());
    }
    refresh_();
    DumpCurrentProgramText();
}

void BramelProgramLayer::UpdateProgram(const ProgramFilter* filter, std::int32_t index) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TotalDescriptor* entry = list_.Entry(filter, index);
    if (entry == nullptr) {
        return;
    }
    // A copy, because the refresh below replaces the entries.
    const TotalDescriptor d = *entry;
    // What gets written is the sound of the current instrument, so a record of another instrument
    // must not be overwritten with it. The text dump follows in both cases.
    if (d.Macro.Instrument == GetCurrentInstrument()) {
        if (writeCurrentRecord_(d.Macro.Index.bank, d.Macro.Index.number) &&
            d.Macro.Index.bank == kUserBank) {
            saveUserFile_(GetCurrentInstrument());
        }
        refresh_();
    }
    DumpCurrentProgramText();
}

void BramelProgramLayer::DeleteProgram(const ProgramFilter* filter, std::int32_t index) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TotalDescriptor* entry = list_.Entry(filter, index);
    if (entry == nullptr) {
        return;
    }
    const TotalDescriptor d = *entry;
    const auto instrument = static_cast<BramelInstrumentType>(d.Macro.Instrument);
    vesk::morv::AppPluginControllable* plugin = plugin_(instrument);
    if (plugin == nullptr || !isBank(d.Macro.Index.bank)) {
        return;
    }
    Controller& controller = *plugin->macroController;
    // Records after the removed one move down by one, so their old numbers are stale until
    // refresh_ has run.
    controller.getBank(static_cast<std::size_t>(d.Macro.Index.bank))
        .removeProgram(static_cast<std::size_t>(d.Macro.Index.number));
    // The current record keeps its place: only a removal in its own bank at or before it moves it.
    const std::uint32_t current = controller.getCurrentProgramIndex();
    // With record 5 current, removing 3 makes it 4, and removing 7 leaves it at 5. Removing 5
    // itself moves to 4. Record 0 stays at 0, as going lower would wrap the unsigned number.
    if (controller.getCurrentProgramBank() == static_cast<std::uint32_t>(d.Macro.Index.bank) && current > 0 &&
        current >= static_cast<std::uint32_t>(d.Macro.Index.number)) {
        controller.setCurrentProgramLocation(current - 1, controller.getCurrentProgramBank());
    }
    if (d.Macro.Index.bank == kUserBank) {
        saveUserFile_(instrument);
    }
    refresh_();
}

void BramelProgramLayer::MoveProgram(const ProgramFilter* filter, std::int32_t from, std::int32_t to) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const TotalDescriptor* a = list_.Entry(filter, from);
    const TotalDescriptor* b = list_.Entry(filter, to);
    // A record moves inside its own bank only.
    if (a == nullptr || b == nullptr || a->Macro.Instrument != b->Macro.Instrument ||
        a->Macro.Index.bank != b->Macro.Index.bank) {
        return;
    }
    const auto instrument = static_cast<BramelInstrumentType>(a->Macro.Instrument);
    const std::int32_t bank = a->Macro.Index.bank;
    // The caller's positions count within the filter; the bank needs record numbers, which can
    // differ when the filter sorts or leaves out programs.
    const auto source = static_cast<std::uint32_t>(a->Macro.Index.number);
    const auto target = static_cast<std::uint32_t>(b->Macro.Index.number);
    vesk::morv::AppPluginControllable* plugin = plugin_(instrument);
    if (plugin == nullptr || !isBank(bank)) {
        return;
    }
    Controller& controller = *plugin->macroController;
    controller.getBank(static_cast<std::size_t>(bank)).moveProgram(source, target);
    const std::uint32_t current = controller.getCurrentProgramIndex();
    if (controller.getCurrentProgramBank() == static_cast<std::uint32_t>(bank)) {
        std::uint32_t moved = current;
        // The current record keeps pointing at the same program. If it is the one moved, it
        // follows to the target. Moving 2 to 5 shifts the records between down, so 4 becomes 3;
        // moving 5 to 2 shifts them up, so 3 becomes 4.
        if (current == source) {
            moved = target;
        } else if (source < target && current > source && current <= target) {
            moved = current - 1;
        } else if (source > target && current >= target && current < source) {
            moved = current + 1;
        }
        controller.setCurrentProgramLocation(moved, static_cast<std::uint32_t>(bank));
    }
    if (bank == kUserBank) {
        saveUserFile_(instrument);
    }
    refresh_();
}

void BramelProgramLayer::InitProgram(bool keepValues) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const BramelInstrumentType instrument = GetCurrentInstrument();
    // Applied again even though the instrument does not change, so its track is running before the
    // work below when the layer is enabled.
    setCurrentInstrument_(instrument);
    vesk::morv::AppPluginComponent* component = component_(instrument);
    if (fileOperations_ == nullptr || plugin_(instrument) == nullptr) {
        return;
    }
    // The panel's knobs keep driving what they drove (their knob parameters route nowhere in an initial
    // program), so the panel shows and moves the initialised sound.
    fileOperations_->initializeMacroProgram(*component, keepValues, assigns_(instrument));
    Controller& controller = *component->plugin->macroController;
    // Both banks get records sized for the controls as they are after initialisation. This has to
    // come before the two records below are written.
    for (const std::int32_t bank : {kFactoryBank, kUserBank}) {
        controller.getBank(static_cast<std::size_t>(bank))
            .resizePrograms(static_cast<std::uint32_t>(controller.getNumControls()));
    }
    refresh_();
    TotalDescriptor init;
    init.Macro.Instrument = instrument;
    // Factory bank: the two writes below add their records there and leave the user file alone.
    init.Macro.Index = {0, kFactoryBank};
    init.Program.Version = 1;
    init.Program.PresetType = kPresetTypeFactory;
    init.Program.CategoryID = initCategoryOf(instrument);
    init.Program.Package = {0, 0};
    init.Program.ProgramName = "Init Program";
    init.Program.VariationName = "Init Variation";
    // WriteCurrentProgram stores whatever is current, so each descriptor must be made current just
    // before its write.
    setCurrent_(init);
    WriteCurrentProgram();
    // The variation record carries its own name where a program's goes, as every stored variation does,
    // so the program section names it when Variation mode makes it current.
    init.Program.PresetType = kPresetTypeVariation;
    init.Program.ProgramName = init.Program.VariationName;
    setCurrent_(init);
    WriteCurrentProgram();
    // The last write left the variation as the current program. Loading the first factory program
    // makes a program current again, laid over that variation.
    LoadProgram(GetPluginFactoryProgramFilter(instrument), 0);
}

bool BramelProgramLayer::LoadProgramFile(const std::string& path) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const BramelInstrumentType instrument = GetCurrentInstrument();
    setCurrentInstrument_(instrument);
    vesk::morv::AppPluginComponent* component = component_(instrument);
    const bool imported = fileOperations_ != nullptr && plugin_(instrument) != nullptr &&
                          fileOperations_->importProgramArchive(*component, path);
    // Refreshed whether or not the import worked, and the first factory program is loaded if there
    // is one. The result tells only about the import, so false can still go with a changed current
    // program.
    refresh_();
    if (list_.Count(GetPluginFactoryProgramFilter(instrument)) > 0) {
        LoadProgram(GetPluginFactoryProgramFilter(instrument), 0);
    }
    return imported;
}

void BramelProgramLayer::BackupVoicing(const std::string& name, bool backup,
                                       vesk::morv::PluginFileOperations::Completion done) {
    BackupVoicing(GetCurrentInstrument(), name, backup, std::move(done));
}

void BramelProgramLayer::BackupVoicing(BramelInstrumentType instrument, const std::string& name, bool backup,
                                       vesk::morv::PluginFileOperations::Completion done) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    vesk::morv::AppPluginComponent* component = component_(instrument);
    if (fileOperations_ != nullptr && component != nullptr && component->plugin) {
        fileOperations_->backupVoicingDirectory(*component, name, backup, std::move(done));
    } else if (done) {
        // The completion is also called when nothing could be started, so a caller waiting for it
        // is not left hanging. It then runs on the calling thread, before this method returns,
        // with the layer still locked.
        done({false, {}, "no plug-in for that instrument"});
    }
}

BramelProgramLayer::AssignMap BramelProgramLayer::GetDspAssigns() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A copy, so the caller can go through it without the lock.
    return dspAssigns_;
}

std::pair<std::string, std::string> BramelProgramLayer::CurrentProgramText() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const BramelInstrumentType instrument = GetCurrentInstrument();
    const std::string title = current_.Program.PresetType != kPresetTypeFactory
                                  ? "Variation." + current_.Program.VariationName
                                  : "Program." + current_.Program.ProgramName;
    vesk::morv::AppPluginControllable* plugin = plugin_(instrument);
    // Without a generator there are no values to list, and the title comes back with an empty
    // text.
    if (plugin == nullptr || !plugin->generator) {
        return {title, {}};
    }
    vesk::morv::Generator<float>& generator = *plugin->generator;
    const auto found = uiLayers_.find(instrument);
    const vesk::dspif::TrackUILayer* layer = found == uiLayers_.end() ? nullptr : found->second;
    std::string text;
    char value[64];
    const std::int32_t knobs = layer != nullptr ? layer->GetKnobCount() : 0;
    // Starts at 1, so knob 0 is not listed.
    for (std::int32_t i = 1; i < knobs; ++i) {
        const vesk::dspif::UIKnobInfo knob = layer->GetKnobInfo(i);
        std::string shown;
        // The two effect type knobs are shown by the name the generator gives its parameter, since
        // a bare knob position would not tell which effect is chosen.
        if (knob.name == kAmbienceTypeKnob) {
            shown = generator.getParameterDisplay(kAmbienceTypeParameter);
        } else if (knob.name == kModulationTypeKnob) {
            shown = generator.getParameterDisplay(kModulationTypeParameter);
        } else {
            // Knob positions are scaled by 127, so 0.5 reads "63.50".
            std::snprintf(value, sizeof value, "%.2f", static_cast<double>(layer->GetParameter(i) * 127.0f));
            shown = value;
        }
        text += std::to_string(i) + ". " + knob.name + "," + shown + "\n";
    }
    text += "\n";
    for (std::int32_t j = 0; j < generator.numParameters(); ++j) {
        vesk::morv::ParameterDescription description{};
        std::string name;
        if (generator.getParameterDescription(j, description)) {
            // The name field may be full without a terminator, so its length is bounded by the
            // field size.
            name.assign(description.name,
                        strnlen(description.name, vesk::morv::ParameterDescription::kNameSize));
        }
        // Parameters are shown from one, so index 188 stands in the line numbered 189.
        text += std::to_string(j + 1) + ". " + name + "," + generator.getParameterDisplay(j) + "\n";
    }
    return {title, text};
}

void BramelProgramLayer::DumpCurrentProgramText() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (fileOperations_ == nullptr) {
        return;
    }
    // The text is built under the lock taken above, so title and values belong to the same
    // program.
    auto [title, text] = CurrentProgramText();
    fileOperations_->dumpVoicingText(title, text);
}

} // namespace vesk::uilayer
