/*
 * Keeps the program records, the registered packages and the filters, and holds a ready list of
 * entries for each filter. SetPrograms sorts and stores the records, then refills; fill_ copies
 * the records that have a registered package and pass the predicate into entries_, keyed by the
 * filter's address. Entries, Count, Find and Entry read those copies. AddPackage and RemovePackage
 * change only the registration, so Refill or SetPrograms must follow before existing filters show
 * the difference. BrowserFilterFor turns a browser tag into the predicate and order that
 * CreateFilter takes.
 */
#include "core/program/ProgramList.h"

#include <algorithm>

namespace vesk::uilayer {

namespace {

bool isPresetType(const TotalDescriptor& d, std::int32_t type) {
    return d.Program.PresetType == type;
}

// The virtual-analogue synthesizer, which FxSlotDetector also treats apart from instruments 0 to
// 4.
constexpr std::int32_t kSynthesizerInstrument = 5;
// The category the initial records are sorted under (the first).
constexpr std::int32_t kInitialSortCategory = 1;

} // namespace

bool IsListedProgram(const TotalDescriptor& d) {
    return isPresetType(d, kPresetTypeFactory) || isPresetType(d, kPresetTypeUser);
}

// The browser shows categories in another order than their ids: code 9 gives 11 (guitar), while
// "Others", id 9, comes last as code 12. Codes outside 1 to 12 fall back to 1, and id 10 (user) is
// never returned.
std::int32_t BrowserCategoryToCategoryId(std::int32_t browserCategory) {
    if (browserCategory >= 1 && browserCategory <= 8) {
        return browserCategory;
    }
    switch (browserCategory) {
    case 9:
        return 11;
    case 10:
        return 12;
    case 11:
        return 13;
    case 12:
        return 9;
    default:
        return 1;
    }
}

std::pair<ProgramFilter::Predicate, ProgramFilter::SortType> BrowserFilterFor(const CategoryTag& tag) {
    using Sort = ProgramFilter::SortType;
    if (tag.Type == CategoryTag::kTypeCategory) {
        // The conversion below yields a single category id, which cannot express all programs or
        // user programs, so these two codes are answered first.
        if (tag.Cate == kBrowserAllPrograms) {
            return {IsListedProgram, Sort::SortTypeListOrder};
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
        // Copied so that the predicates can capture it by value; they are stored in a filter and
        // may outlive the tag.
        const PackageDescriptor package = tag.Desc;
        const auto inPackage = [package](const TotalDescriptor& d) {
            return isPresetType(d, kPresetTypeFactory) && d.Program.Package == package;
        };
        if (package == kNameSortedPackage) {
            return {inPackage, Sort::SortTypeName};
        }
        if (package == kSynthesizerBundlePackage) {
            // Besides its own factory programs, this package lists programs of instrument 5 with
            // the synthesizer package id, whatever their company.
            return {[inPackage](const TotalDescriptor& d) {
                        return inPackage(d) || (d.Macro.Instrument == kSynthesizerInstrument &&
                                                d.Program.Package.PackageID == kSynthesizerPackageId);
                    },
                    Sort::SortTypeListOrder};
        }
        return {inPackage, Sort::SortTypeListOrder};
    }
    // ProgramFilter::accepts is false for an empty predicate, so an unknown tag type makes a
    // filter without entries.
    return {nullptr, Sort::SortTypeListOrder};
}

ProgramFilter* ProgramList::CreateFilter(ProgramFilter::Predicate predicate,
                                         ProgramFilter::SortType sortType) {
    // Held by unique_ptr, so the address handed out stays valid when the vector grows, until
    // DeleteFilter.
    filters_.push_back(std::make_unique<ProgramFilter>(std::move(predicate), sortType));
    ProgramFilter* filter = filters_.back().get();
    fill_(filter);
    return filter;
}

bool ProgramList::DeleteFilter(const ProgramFilter* filter) {
    const auto it =
        std::find_if(filters_.begin(), filters_.end(),
                     [filter](const std::unique_ptr<ProgramFilter>& f) { return f.get() == filter; });
    if (filter == nullptr || it == filters_.end()) {
        return false;
    }
    // Erased while the filter still exists, because its address is the key; a list left behind
    // would still be found under the address of a deleted filter.
    entries_.erase(filter);
    filters_.erase(it);
    return true;
}

const std::vector<TotalDescriptor>& ProgramList::Entries(const ProgramFilter* filter) const {
    // Shared empty list, so a null or unknown filter still yields a valid reference. The filter is
    // only compared as a key here, not dereferenced.
    static const std::vector<TotalDescriptor> none;
    const auto it = entries_.find(filter);
    return it == entries_.end() ? none : it->second;
}

std::int32_t ProgramList::Count(const ProgramFilter* filter,
                                const ProgramFilter::Predicate& predicate) const {
    const std::vector<TotalDescriptor>& entries = Entries(filter);
    return predicate ? static_cast<std::int32_t>(std::count_if(entries.begin(), entries.end(), predicate))
                     : 0;
}

// The index counts in the filter's shown order and fits Entry, which returns null for the -1 of a
// failed search. A refill can make it stale.
std::int32_t ProgramList::Find(const ProgramFilter* filter, const ProgramFilter::Predicate& predicate) const {
    const std::vector<TotalDescriptor>& entries = Entries(filter);
    if (!predicate) {
        return -1;
    }
    const auto it = std::find_if(entries.begin(), entries.end(), predicate);
    return it == entries.end() ? -1 : static_cast<std::int32_t>(it - entries.begin());
}

const TotalDescriptor* ProgramList::Entry(const ProgramFilter* filter, std::int32_t index) const {
    const std::vector<TotalDescriptor>& entries = Entries(filter);
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        return nullptr;
    }
    // Points into the filter's own list, so a refill or DeleteFilter ends its validity.
    return &entries[static_cast<std::size_t>(index)];
}

bool ProgramList::AddPackage(const PackageDescriptor& package) {
    if (IsRegistered(package)) {
        return false;
    }
    packages_.push_back(package);
    return true;
}

bool ProgramList::RemovePackage(const PackageDescriptor& package) {
    const auto it = std::find(packages_.begin(), packages_.end(), package);
    if (it == packages_.end()) {
        return false;
    }
    // Later packages move down by one, so indices used with PackageAt shift.
    packages_.erase(it);
    return true;
}

bool ProgramList::IsRegistered(const PackageDescriptor& package) const {
    return std::find(packages_.begin(), packages_.end(), package) != packages_.end();
}

PackageDescriptor ProgramList::PackageAt(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= packages_.size()) {
        return PackageDescriptor{};
    }
    return packages_[static_cast<std::size_t>(index)];
}

void ProgramList::SetPrograms(std::vector<TotalDescriptor> programs) {
    programs_ = std::move(programs);
    // The records of package (0, 0) (the voicing editor's initial program and variation, and what is
    // made from them until a package is set) keep the place of the first category, where the lists
    // have always had them, whatever category they carry.
    const auto key = [](const TotalDescriptor& d) {
        const bool initial = d.Program.Package == PackageDescriptor{0, 0};
        // Preset type first, then category: a (0, 0) record with category 7 sorts as category 1,
        // ahead of category 2 of the same preset type. The stable sort keeps the incoming order
        // among equal keys.
        return std::pair(d.Program.PresetType, initial ? kInitialSortCategory : d.Program.CategoryID);
    };
    std::stable_sort(programs_.begin(), programs_.end(),
                     [&key](const TotalDescriptor& a, const TotalDescriptor& b) { return key(a) < key(b); });
    Refill();
}

void ProgramList::Refill() {
    for (const std::unique_ptr<ProgramFilter>& filter : filters_) {
        fill_(filter.get());
    }
}

void ProgramList::fill_(const ProgramFilter* filter) {
    std::vector<TotalDescriptor>& entries = entries_[filter];
    // Creates the list on the first fill and reuses it later.
    entries.clear();
    for (const TotalDescriptor& program : programs_) {
        if (IsRegistered(program.Program.Package) && filter->accepts(program)) {
            entries.push_back(program);
        }
    }
    if (filter->sortType() == ProgramFilter::SortTypeName) {
        // Equal names keep the program list's order. The comparison is by byte, so "Zeta" comes
        // before "alpha".
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TotalDescriptor& a, const TotalDescriptor& b) {
                             return a.Program.ProgramName < b.Program.ProgramName;
                         });
    }
}

} // namespace vesk::uilayer
