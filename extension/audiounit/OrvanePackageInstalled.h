// Whether a content package's sound data is installed, for the plug-in and the app alike.
#pragma once

#include "core/program/PackageDescriptor.h"

#include <filesystem>

namespace orvane::extension {

// The maker's preset packages need the preset sound data, which ships in `resourceDirectory` (an
// installed copy in the container counts as well); a store package needs its own sound data in the
// container (none when it has no sound data). Unknown packages are not installed.
bool packageInstalled(const vesk::uilayer::PackageDescriptor& package,
                      const std::filesystem::path& resourceDirectory);

} // namespace orvane::extension
