// vesk::uilayer::CategoryTag: one entry of a program browser's category list (a program category or a
// content package), also the value of a program layer's browser selection.
#pragma once

#include <cstdint>

#include "core/program/PackageDescriptor.h"

namespace vesk::uilayer {

struct CategoryTag {
    static constexpr std::int32_t kTypeCategory = 1;
    static constexpr std::int32_t kTypePackage = 2;

    std::int32_t Type = 0;  // kTypeCategory or kTypePackage; other values select nothing
    std::int32_t Cate = 0;  // browser category code (category entries), -1 for package entries
    PackageDescriptor Desc; // the package (package entries), zero for category entries
    bool IsActive = false;
    std::int32_t NumberOfItems = 0;

    // The same entry: type, category and both package ids equal (IsActive and NumberOfItems aside).
    bool IsSameEntry(const CategoryTag& other) const {
        return Type == other.Type && Cate == other.Cate && Desc == other.Desc;
    }
};

} // namespace vesk::uilayer
