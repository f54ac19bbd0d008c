// vesk::uilayer::ProgramList: the list of every stored program of a set of instruments, the content
// packages whose programs are visible, and the filters over the list (each a predicate and an order)
// with the entries each currently shows. Program layers own one and hand its filters out as handles.
//
// The list is kept sorted by preset type, then category (stable: otherwise in the order it was
// given); the records of package (0, 0), the voicing editor's initial ones, are sorted under the first
// category whatever category they carry. A filter shows the programs of registered packages its predicate
// accepts, in list order or sorted by name (byte by byte, stable). Not thread-safe: the owner serialises its
// use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/program/CategoryTag.h"
#include "core/program/PackageDescriptor.h"
#include "core/program/ProgramFilter.h"
#include "core/program/TotalDescriptor.h"

namespace vesk::uilayer {

// Preset types of a ProgramDescriptor.
inline constexpr std::int32_t kPresetTypeFactory = 0;
inline constexpr std::int32_t kPresetTypeVariation = 1;
inline constexpr std::int32_t kPresetTypeUser = 2;

// Program browser category codes: 0 all programs, 1..12 a category, 13 user programs.
inline constexpr std::int32_t kBrowserAllPrograms = 0;
inline constexpr std::int32_t kBrowserUserPrograms = 13;

// The package whose programs the browser lists by name.
inline constexpr PackageDescriptor kNameSortedPackage{1, 31};
// The package whose browser list also holds every synthesizer program of package id 4, whatever its
// company and preset type.
inline constexpr PackageDescriptor kSynthesizerBundlePackage{1, 15};
inline constexpr std::int32_t kSynthesizerPackageId = 4;

// The category id a browser category code 1..12 selects (9..12 select 11, 12, 13, 9); any other code
// selects category 1.
std::int32_t BrowserCategoryToCategoryId(std::int32_t browserCategory);

// The browser filter's predicate and order for a browser selection; no predicate for a tag of
// unknown kind.
std::pair<ProgramFilter::Predicate, ProgramFilter::SortType> BrowserFilterFor(const CategoryTag& tag);

// Factory or user program (what the master list and "all programs" show).
bool IsListedProgram(const TotalDescriptor& d);

// Appends one entry per record of an instrument's program bank (anything with getNumPrograms and
// getProgramName), its descriptor decoded from the stored name.
template <typename Bank>
void AppendBankPrograms(std::vector<TotalDescriptor>& out, std::int32_t instrument, std::int32_t bankIndex,
                        const Bank& bank) {
    for (std::size_t i = 0; i < bank.getNumPrograms(); ++i) {
        TotalDescriptor d;
        d.Macro.Instrument = instrument;
        d.Macro.Index = {static_cast<std::int32_t>(i), bankIndex};
        d.Program = ProgramDescriptor::DecodeName(bank.getProgramName(i));
        out.push_back(std::move(d));
    }
}

class ProgramList {
public:
    explicit ProgramList(std::vector<PackageDescriptor> packages) : packages_(std::move(packages)) {}
    ProgramList(const ProgramList&) = delete;
    ProgramList& operator=(const ProgramList&) = delete;

    // A new filter, filled at once.
    ProgramFilter* CreateFilter(ProgramFilter::Predicate predicate, ProgramFilter::SortType sortType);
    // False (nothing done) for null or a filter the list does not hold.
    bool DeleteFilter(const ProgramFilter* filter);
    // Empty for a filter the list does not hold.
    const std::vector<TotalDescriptor>& Entries(const ProgramFilter* filter) const;
    std::int32_t Count(const ProgramFilter* filter) const {
        return static_cast<std::int32_t>(Entries(filter).size());
    }
    std::int32_t Count(const ProgramFilter* filter, const ProgramFilter::Predicate& predicate) const;
    std::int32_t Find(const ProgramFilter* filter, const ProgramFilter::Predicate& predicate) const;
    // Null outside the filter.
    const TotalDescriptor* Entry(const ProgramFilter* filter, std::int32_t index) const;

    // False when the package was already there (the list is unchanged then).
    bool AddPackage(const PackageDescriptor& package);
    // Removes the first equal entry; false when there was none.
    bool RemovePackage(const PackageDescriptor& package);
    bool IsRegistered(const PackageDescriptor& package) const;
    std::int32_t NumberOfPackages() const { return static_cast<std::int32_t>(packages_.size()); }
    // (0, 0) outside the list.
    PackageDescriptor PackageAt(std::int32_t index) const;

    // Replaces the programs (sorted as above) and refills every filter.
    void SetPrograms(std::vector<TotalDescriptor> programs);
    // Refills every filter, in creation order.
    void Refill();
    const std::vector<TotalDescriptor>& Programs() const { return programs_; }

private:
    void fill_(const ProgramFilter* filter);

    std::vector<TotalDescriptor> programs_;
    std::vector<PackageDescriptor> packages_;
    std::vector<std::unique_ptr<ProgramFilter>> filters_;
    std::map<const ProgramFilter*, std::vector<TotalDescriptor>> entries_;
};

} // namespace vesk::uilayer
