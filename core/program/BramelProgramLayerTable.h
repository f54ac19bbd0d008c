// vesk::uilayer::BramelProgramLayerTable: display names of program categories, companies and content
// packages. Titles and company names match resources/content-manifest.json (a test keeps them in step).
#pragma once

#include <cstdint>
#include <string>

#include "core/program/PackageDescriptor.h"
#include "core/program/ProgramConstants.h"

namespace vesk::uilayer {

// Category ids 0..13 (the CategoryID of a ProgramDescriptor).
enum BramelProgramCategory : std::int32_t {
    BramelProgramCategoryNone = 0,
    BramelProgramCategoryAPiano = 1,
    BramelProgramCategoryEPiano = 2,
    BramelProgramCategoryOrgan = 3,
    BramelProgramCategoryClav = 4,
    BramelProgramCategoryStringsChoir = 5,
    BramelProgramCategoryBrassWind = 6,
    BramelProgramCategorySynth = 7,
    BramelProgramCategoryBellMallet = 8,
    BramelProgramCategoryOthers = 9,
    BramelProgramCategoryUser = 10,
    BramelProgramCategoryGuitarPlucked = 11,
    BramelProgramCategoryBass = 12,
    BramelProgramCategoryDrums = 13,
};

// 0 selects the two-letter code form, any other value the display name form.
enum BramelProgramCategoryDisplay : std::int32_t {
    BramelProgramCategoryDisplayCode = 0,
    BramelProgramCategoryDisplayName = 1,
};

// Text forms of a package title; values above 2 and negative values count as the shortest form.
enum BramelPackageNameForm : std::int32_t {
    BramelPackageNameFull = 0,
    BramelPackageNameShort = 1,
    BramelPackageNameShortest = 2,
};

class BramelProgramLayerTable {
public:
    BramelProgramLayerTable() = delete;

    static const char* const categoryNames[kCategoryCount];    // display name form
    static const char* const categoryNamesTwo[kCategoryCount]; // two-letter code form

    // Category name in the chosen form; ids outside 0..13 give "----".
    static std::string GetCategoryName(std::int32_t category, std::int32_t display);
    // Display name of companies 1 to 5; any other id gives "----".
    static std::string GetCompanyName(std::int32_t companyId);
    // Title of a known package in the given form; an unknown package gives "----".
    static std::string GetPackageName(const PackageDescriptor& package, std::int32_t form);
};

} // namespace vesk::uilayer
