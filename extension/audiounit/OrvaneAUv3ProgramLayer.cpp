#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"

#include <algorithm>
#include <utility>

#include "extension/audiounit/OrvaneAUv3ProgramConstants.h"

using vesk::uilayer::CategoryTag;
using vesk::uilayer::PackageDescriptor;
using vesk::uilayer::ProgramDescriptor;
using vesk::uilayer::ProgramFilter;
using vesk::uilayer::TotalDescriptor;
using namespace orvane::extension;

namespace {

// Room kept for changes the screens leave for the render thread.
constexpr std::size_t kScheduledReserve = 32;

bool isPresetType(const TotalDescriptor& d, std::int32_t type) { return d.Program.PresetType == type; }

bool isListedProgram(const TotalDescriptor& d) {
    return isPresetType(d, kPresetTypeFactory) || isPresetType(d, kPresetTypeUser);
}

// The browser filter's predicate and order for a tag; no predicate for a tag that selects nothing.
std::pair<ProgramFilter::Predicate, ProgramFilter::SortType> browserFilterFor(const CategoryTag& tag) {
    using Sort = ProgramFilter::SortType;
    if (tag.Type == CategoryTag::kTypeCategory) {
        if (tag.Cate == kBrowserAllPrograms) {
            return {isListedProgram, Sort::SortTypeListOrder};
        }
        if (tag.Cate == kBrowserUserPrograms) {
            return {[](const TotalDescriptor& d) { return isPresetType(d, kPresetTypeUser); },
                    Sort::SortTypeListOrder};
        }
        const std::int32_t category = BrowserCategoryToCategoryId(tag.Cate);
        return {[category](const TotalDescriptor& d) {
                    return isPresetType(d, kPresetTypeFactory) && d.Program.CategoryID == category;
                },
                Sort::SortTypeListOrder};
    }
    if (tag.Type == CategoryTag::kTypePackage) {
        const PackageDescriptor package = tag.Desc;
        const auto inPackage = [package](const TotalDescriptor& d) {
            return isPresetType(d, kPresetTypeFactory) && d.Program.Package == package;
        };
        if (package == kNameSortedPackage) {
            return {inPackage, Sort::SortTypeName};
        }
        if (package == kSynthesizerBundlePackage) {
            return {[inPackage](const TotalDescriptor& d) {
                        return inPackage(d) || (d.Macro.Instrument == BramelInstrumentVA &&
                                                d.Program.Package.PackageID == kSynthesizerPackageId);
                    },
                    Sort::SortTypeListOrder};
        }
        return {inPackage, Sort::SortTypeListOrder};
    }
    return {nullptr, Sort::SortTypeListOrder};
}

} // namespace

std::int32_t orvane::extension::BrowserCategoryToCategoryId(std::int32_t browserCategory) {
    if (browserCategory >= 1 && browserCategory <= 8) {
        return browserCategory;
    }
    switch (browserCategory) {
    case 9: return 11;
    case 10: return 12;
    case 11: return 13;
    case 12: return 9;
    default: return 1;
    }
}

OrvaneAUv3ProgramLayer::OrvaneAUv3ProgramLayer(ProcessorMap instruments, ControllerMap macroControllers,
                                               KnobMap knobDescs, AssignMap dspAssigns)
    : instruments_(std::move(instruments)), macroControllers_(std::move(macroControllers)),
      knobDescs_(std::move(knobDescs)), dspAssigns_(std::move(dspAssigns)) {
    packages_ = {PackageDescriptor{0, 0}, PackageDescriptor{1, 1}};
    for (const auto& [type, controller] : macroControllers_) {
        if (controller == nullptr) {
            continue;
        }
        const BramelInstrumentType instrument = type;
        variationFilters_[type] = CreateProgramFilter(
            [instrument](const TotalDescriptor& d) {
                return d.Macro.Instrument == instrument && isPresetType(d, kPresetTypeVariation);
            },
            ProgramFilter::SortTypeListOrder);
    }
    masterFilter_ = CreateProgramFilter(isListedProgram, ProgramFilter::SortTypeListOrder);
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
            cc.store(-1, std::memory_order_relaxed);
        }
    }
    for (const auto& [type, knobs] : knobDescs_) {
        knobNotes_[type] = std::make_unique<std::atomic<bool>[]>(knobs.size());
    }
    for (const auto& [type, controller] : macroControllers_) {
        const std::size_t controls = controller != nullptr ? controller->getNumControls() : 0;
        rawNotes_[type] = std::make_unique<std::atomic<bool>[]>(controls);
        rawNoteCounts_[type] = controls;
    }
    loadUserCCAssign_();
    applyMasterTune_(masterTune_.load(std::memory_order_relaxed));
    loader_ = std::thread([this] { loadThread_(); });
}

OrvaneAUv3ProgramLayer::~OrvaneAUv3ProgramLayer() {
    stopping_.store(true, std::memory_order_release);
    loadWake_.release();
    loader_.join();
}

ProgramFilter* OrvaneAUv3ProgramLayer::CreateProgramFilter(ProgramFilter::Predicate predicate,
                                                           ProgramFilter::SortType sortType) {
    filters_.push_back(std::make_unique<ProgramFilter>(std::move(predicate), sortType));
    ProgramFilter* filter = filters_.back().get();
    updateFilterEntry_(filter);
    return filter;
}

void OrvaneAUv3ProgramLayer::DeleteProgramFilter(ProgramFilter* filter) {
    if (filter == nullptr) {
        return;
    }
    const auto it = std::find_if(filters_.begin(), filters_.end(),
                                 [filter](const std::unique_ptr<ProgramFilter>& f) { return f.get() == filter; });
    if (it == filters_.end()) {
        return;
    }
    filterEntries_.erase(filter);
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
    filters_.erase(it);
}

const std::vector<TotalDescriptor>& OrvaneAUv3ProgramLayer::entriesOf_(const ProgramFilter* filter) const {
    static const std::vector<TotalDescriptor> none;
    const auto it = filterEntries_.find(filter);
    return it == filterEntries_.end() ? none : it->second;
}

std::int32_t OrvaneAUv3ProgramLayer::GetProgramCount(const ProgramFilter* filter) const {
    return static_cast<std::int32_t>(entriesOf_(filter).size());
}

std::int32_t OrvaneAUv3ProgramLayer::GetProgramCount(const ProgramFilter* filter,
                                                     const ProgramFilter::Predicate& predicate) const {
    const std::vector<TotalDescriptor>& entries = entriesOf_(filter);
    if (!predicate) {
        return 0;
    }
    return static_cast<std::int32_t>(std::count_if(entries.begin(), entries.end(), predicate));
}

std::int32_t OrvaneAUv3ProgramLayer::FindProgram(const ProgramFilter* filter,
                                                 const ProgramFilter::Predicate& predicate) const {
    const std::vector<TotalDescriptor>& entries = entriesOf_(filter);
    if (entries.empty() || !predicate) {
        return -1;
    }
    const auto it = std::find_if(entries.begin(), entries.end(), predicate);
    return it == entries.end() ? -1 : static_cast<std::int32_t>(it - entries.begin());
}

TotalDescriptor OrvaneAUv3ProgramLayer::GetProgramDescriptor(const ProgramFilter* filter,
                                                             std::int32_t index) const {
    const std::vector<TotalDescriptor>& entries = entriesOf_(filter);
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        return TotalDescriptor{};
    }
    return entries[static_cast<std::size_t>(index)];
}

ProgramFilter* OrvaneAUv3ProgramLayer::GetVariationProgramFilter(BramelInstrumentType type) const {
    const auto it = variationFilters_.find(type);
    return it == variationFilters_.end() ? nullptr : it->second;
}

void OrvaneAUv3ProgramLayer::SetBrowserState(const CategoryTag& tag) {
    if (tag.IsSameEntry(browserState_)) {
        return;
    }
    browserState_ = tag;
    DeleteProgramFilter(browserFilter_);
    browserFilter_ = nullptr;
    auto [predicate, sortType] = browserFilterFor(tag);
    if (predicate) {
        browserFilter_ = CreateProgramFilter(std::move(predicate), sortType);
    }
}

void OrvaneAUv3ProgramLayer::RegisterPackage(const PackageDescriptor& package) {
    if (IsPackageRegistered(package)) {
        return;
    }
    packages_.push_back(package);
    updateAllFilters_();
}

void OrvaneAUv3ProgramLayer::UnregisterPackage(const PackageDescriptor& package) {
    const auto it = std::find(packages_.begin(), packages_.end(), package);
    if (it == packages_.end()) {
        return;
    }
    packages_.erase(it);
    updateAllFilters_();
}

bool OrvaneAUv3ProgramLayer::IsPackageRegistered(const PackageDescriptor& package) const {
    return std::find(packages_.begin(), packages_.end(), package) != packages_.end();
}

PackageDescriptor OrvaneAUv3ProgramLayer::GetPackageDescriptor(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= packages_.size()) {
        return PackageDescriptor{};
    }
    return packages_[static_cast<std::size_t>(index)];
}

void OrvaneAUv3ProgramLayer::refresh_() {
    programs_.clear();
    for (const auto& [type, controller] : macroControllers_) {
        if (controller == nullptr) {
            continue;
        }
        for (std::uint32_t bank : {OrvaneAUMacroController::kFactoryBank, OrvaneAUMacroController::kUserBank}) {
            const vesk::morv::MacroProgramDatabase& database = controller->getBank(bank);
            for (std::size_t i = 0; i < database.getNumPrograms(); ++i) {
                TotalDescriptor d;
                d.Macro.Instrument = type;
                d.Macro.Index = {static_cast<std::int32_t>(i), static_cast<std::int32_t>(bank)};
                d.Program = ProgramDescriptor::DecodeName(database.getProgramName(i));
                programs_.push_back(std::move(d));
            }
        }
    }
    std::stable_sort(programs_.begin(), programs_.end(), [](const TotalDescriptor& a, const TotalDescriptor& b) {
        return std::pair(a.Program.PresetType, a.Program.CategoryID) <
               std::pair(b.Program.PresetType, b.Program.CategoryID);
    });
    updateAllFilters_();
}

void OrvaneAUv3ProgramLayer::updateAllFilters_() {
    for (const std::unique_ptr<ProgramFilter>& filter : filters_) {
        updateFilterEntry_(filter.get());
    }
}

void OrvaneAUv3ProgramLayer::updateFilterEntry_(ProgramFilter* filter) {
    std::vector<TotalDescriptor>& entries = filterEntries_[filter];
    entries.clear();
    for (const TotalDescriptor& program : programs_) {
        if (IsPackageRegistered(program.Program.Package) && filter->accepts(program)) {
            entries.push_back(program);
        }
    }
    if (filter->sortType() == ProgramFilter::SortTypeName) {
        std::stable_sort(entries.begin(), entries.end(), [](const TotalDescriptor& a, const TotalDescriptor& b) {
            return a.Program.ProgramName < b.Program.ProgramName;
        });
    }
}
