// Which clav pickups a variation has switched on, by the code its name holds: "CA", "CB", "DA" or "DB"
// (C or D, then A or B).
#pragma once

#include "core/program/TotalDescriptor.h"

#include <cstdint>
#include <string>

namespace vesk::uilayer {

inline bool ClavPickupAIsOn(const std::string& variation) {
    return variation.find("CA") != std::string::npos || variation.find("DA") != std::string::npos;
}

inline bool ClavPickupCIsOn(const std::string& variation) {
    return variation.find("CA") != std::string::npos || variation.find("CB") != std::string::npos;
}

// The code of a pickup pair: "C" or "D" (C on), then "A" or "B" (A on).
inline std::string ClavPickupCode(bool pickupA, bool pickupC) {
    return std::string(pickupC ? "C" : "D") + (pickupA ? "A" : "B");
}

// The package a clav program's pickup variations are looked up in: company 1's package 4 shares the
// variations of its package 12.
inline std::int32_t ClavPickupPackage(std::int32_t companyId, std::int32_t packageId) {
    return companyId == 1 && packageId == 4 ? 12 : packageId;
}

// True for a variation of the same company and (shared) package whose name carries `code`.
inline bool ClavPickupVariationMatches(const TotalDescriptor& entry, std::int32_t companyId,
                                       std::int32_t packageId, const std::string& code) {
    const auto& p = entry.Program;
    return p.Package.CompanyID == companyId &&
           ClavPickupPackage(p.Package.CompanyID, p.Package.PackageID) ==
               ClavPickupPackage(companyId, packageId) &&
           p.VariationName.find(code) != std::string::npos;
}

} // namespace vesk::uilayer
