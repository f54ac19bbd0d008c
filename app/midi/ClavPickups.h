// Which clav pickups a variation has switched on, by the code its name holds: "CA", "CB", "DA" or "DB"
// (C or D, then A or B).
#pragma once

#include <string>

namespace vesk::uilayer {

inline bool ClavPickupAIsOn(const std::string& variation) {
    return variation.find("CA") != std::string::npos || variation.find("DA") != std::string::npos;
}

inline bool ClavPickupCIsOn(const std::string& variation) {
    return variation.find("CA") != std::string::npos || variation.find("CB") != std::string::npos;
}

} // namespace vesk::uilayer
