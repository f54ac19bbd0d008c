// vesk::uilayer::GetPackages: the 50 known content packages in the order the extension registers them.
#pragma once

#include <vector>

#include "core/program/PackageDescriptor.h"

namespace vesk::uilayer {

// A new list on every call.
std::vector<PackageDescriptor> GetPackages();

} // namespace vesk::uilayer
