/*
 * Turns ids into display text through constant tables. A category or company id indexes its array
 * directly, while a package is found by a linear search on its company and package id. The lookups
 * keep no state and return a fresh string, and an id without an entry gives kUnknownNameText
 * instead of an error.
 */
#include "core/program/BramelProgramLayerTable.h"

#include <array>
#include <cstddef>

namespace vesk::uilayer {

namespace {

// The two ids together form the key, since package ids start again at 1 for each company: (1, 1)
// is "Factory Sounds" and (2, 1) is "Guest Keys One".
struct PackageTitle {
    std::int32_t companyId;
    std::int32_t packageId;
    // Indexed by BramelPackageNameForm, so the order must stay as it is. A row with fewer than
    // three texts would still compile and leave null pointers, which must not be turned into a
    // std::string.
    const char* forms[3]; // full, shorter, shortest
};

// The 52 packages that have titles, by company and package id.
constexpr PackageTitle kPackageTitles[] = {
    {1, 1, {"Factory Sounds", "Factory Sounds", "Factory Sounds"}},
    {1, 2, {"Concert Grand", "Concert Grand", "Concert Grand"}},
    {1, 3, {"Studio Grand Collection", "Studio Grand", "StGrand"}},
    {1, 4, {"Vintage Keys", "Vintage Keys", "Vintage Keys"}},
    {1, 5, {"Tine Electric", "Tine Electric", "Tine Electric"}},
    {1, 6, {"Reed Electric", "Reed Electric", "Reed Electric"}},
    {1, 7, {"Stage Clav", "Stage Clav", "Stage Clav"}},
    {1, 8, {"Tonewheel Organ", "Tonewheel Organ", "Tonewheel Organ"}},
    {1, 9, {"Transistor Organ", "Transistor Organ", "Transistor Organ"}},
    {1, 10, {"Pipe Organ", "Pipe Organ", "Pipe Organ"}},
    {1, 11, {"Analog Strings", "Analog Strings", "Analog Strings"}},
    {1, 12, {"Choir Voices", "Choir Voices", "Choir Voices"}},
    {1, 13, {"Brass Section", "Brass Section", "Brass Section"}},
    {1, 14, {"Woodwind Ensemble", "Woodwinds", "Winds"}},
    {1, 15, {"Synth Lead Collection", "Synth Leads", "Leads"}},
    {1, 16, {"Synth Pad Collection", "Synth Pads", "Pads"}},
    {1, 17, {"Bell Tower Sounds", "Bell Tower", "Bells"}},
    {1, 18, {"Mallet Box Sounds", "Mallet Box", "Mallets"}},
    {1, 19, {"Nylon String Guitar", "Nylon Guitar", "Nylon"}},
    {1, 20, {"Steel String Guitar", "Steel Guitar", "Steel"}},
    {1, 21, {"Electric Bass Collection", "Electric Bass", "E.Bass"}},
    {1, 22, {"Acoustic Bass Collection", "Acoustic Bass", "A.Bass"}},
    {1, 23, {"Drum Kit Collection", "Drum Kit", "Drums"}},
    {1, 24, {"Hand Percussion", "Percussion", "Perc"}},
    {1, 25, {"World Plucked Strings", "World Plucks", "Plucks"}},
    {1, 26, {"Chamber String Ensemble", "Chamber Strings", "Chamber"}},
    {1, 27, {"Harpsichord Collection", "Harpsichord", "Harpsi"}},
    {1, 28, {"Celesta and Music Box", "Celesta", "Celesta"}},
    {1, 29, {"Accordion Collection", "Accordion", "Accord"}},
    {1, 30, {"Harmonica Collection", "Harmonica", "Harp"}},
    {1, 31, {"Vocal Pad Collection", "Vocal Pads", "Vox"}},
    {1, 32, {"Retro Synth Collection", "Retro Synth", "Retro"}},
    {1, 33, {"Digital Keys Collection", "Digital Keys", "D.Keys"}},
    {1, 34, {"Motion Pad Collection", "Motion Pads", "Motion"}},
    {1, 35, {"Lo-Fi Keys Collection", "Lo-Fi Keys", "LoFi"}},
    {1, 37, {"Upright Piano Collection", "Upright Piano", "Upright"}},
    {1, 38, {"Bright Grand Collection", "Bright Grand", "Bright"}},
    {1, 39, {"Soft Felt Piano", "Felt Piano", "Felt"}},
    {1, 40, {"Bowed Texture Collection", "Bowed Textures", "Bowed"}},
    {1, 41, {"Cinematic Hit Collection", "Cinematic Hits", "Hits"}},
    {1, 100, {"Hybrid Sample Set", "Hybrid Samples", "HySmp"}},
    {2, 1, {"Guest Keys One", "", ""}},
    {2, 2, {"Guest Keys Two", "", ""}},
    {3, 1, {"Guest Synth Pack", "Guest Synth", ""}},
    {4, 1, {"Guest Organ Pack", "Guest Organ", ""}},
    {5, 1, {"Guest Series 1", "Series 1", "GS1"}},
    {5, 2, {"Guest Series 2", "Series 2", "GS2"}},
    {5, 3, {"Guest Series 3", "Series 3", "GS3"}},
    {5, 4, {"Guest Series 4", "Series 4", "GS4"}},
    {5, 5, {"Guest Series 5", "Series 5", "GS5"}},
    {5, 6, {"Guest Series 6", "Series 6", "GS6"}},
    {5, 7, {"Guest Series 7", "Series 7", "GS7"}},
};

// The position is the company id minus kFirstCompanyId, so ids must run without gaps.
// GetCompanyName takes its upper bound from the array size, so a name added at the end becomes
// company 6.
constexpr const char* kCompanyNames[] = {"Orvane", "Guest Studio Two", "Guest Studio Three",
                                         "Guest Studio Four", "Guest Studio Five"};
constexpr std::int32_t kFirstCompanyId = 1;

} // namespace

// The position is the category id, so the order must follow BramelProgramCategory. If
// kCategoryCount grows, both arrays need new texts, because positions left without one hold null
// pointers.
const char* const BramelProgramLayerTable::categoryNames[kCategoryCount] = {
    "----",  "A.Piano",     "E.Piano", "Organ", "Clav",           "Strings/Choir", "Brass/Wind",
    "Synth", "Bell/Mallet", "Others",  "User",  "Guitar/Plucked", "Bass",          "Drums"};

// Parallel to categoryNames: id 7 is "Synth" there and "sy" here.
const char* const BramelProgramLayerTable::categoryNamesTwo[kCategoryCount] = {
    "--", "ap", "ep", "or", "cl", "st", "br", "sy", "ma", "ot", "us", "gt", "bs", "dr"};

std::string BramelProgramLayerTable::GetCategoryName(std::int32_t category, std::int32_t display) {
    // Compared unsigned, so negative ids fall outside the table too.
    if (static_cast<std::uint32_t>(category) >= static_cast<std::uint32_t>(kCategoryCount)) {
        // The fallback ignores display: id 14 gives "----" in the code form too, whereas id 0
        // gives "--" there.
        return kUnknownNameText;
    }
    const auto index = static_cast<std::size_t>(category);
    return display == BramelProgramCategoryDisplayCode ? categoryNamesTwo[index] : categoryNames[index];
}

std::string BramelProgramLayerTable::GetCompanyName(std::int32_t companyId) {
    // Widened to 64 bits before the subtraction, because the smallest 32-bit id minus 1 would
    // overflow. Id 5 gives index 4, the last name; ids 0 and 6 give -1 and 5, which the check
    // below refuses.
    const std::int64_t index = std::int64_t{companyId} - kFirstCompanyId;
    if (index < 0 || index >= static_cast<std::int64_t>(std::size(kCompanyNames))) {
        return kUnknownNameText;
    }
    return kCompanyNames[index];
}

std::string BramelProgramLayerTable::GetPackageName(const PackageDescriptor& package, std::int32_t form) {
    // Any form other than 0 and 1 becomes index 2, so form 7 or -1 cannot read outside the row.
    const std::size_t formIndex =
        form == BramelPackageNameFull || form == BramelPackageNameShort ? static_cast<std::size_t>(form) : 2;
    for (const PackageTitle& title : kPackageTitles) {
        if (title.companyId == package.CompanyID && title.packageId == package.PackageID) {
            return title.forms[formIndex];
        }
    }
    return kUnknownNameText;
}

} // namespace vesk::uilayer
