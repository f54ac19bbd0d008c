// vesk::uilayer::PackageDescriptor: the (company, package) pair that names one content package.
// Company 1 is the maker's own packages; companies 2 to 5 are partners.
#pragma once

#include <cstdint>

namespace vesk::uilayer {

struct PackageDescriptor {
    std::int32_t CompanyID = 0;
    std::int32_t PackageID = 0;

    friend bool operator==(const PackageDescriptor&, const PackageDescriptor&) = default;
};

} // namespace vesk::uilayer
