// Renders every zone of a package description, levels and quantises the recordings, and lays them out
// as the records and sample data of a sound-data package; writes the package's three files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/pcm/MultiSoundInfo.h"
#include "core/pcm/SampleParameter.h"
#include "tools/pkggen/PackageDescription.h"

namespace orvane::tools::pkggen {

struct BuiltPackage {
    std::vector<vesk::bramel::MultiSoundInfo> multiSounds;
    std::vector<vesk::bramel::SampleParameter> zones;
    std::vector<std::int16_t> samples; // plain (unscrambled) sample data, guard slots included
};

// Renders with up to `threads` worker threads; the result does not depend on the thread count.
BuiltPackage BuildPackage(const PackageSpec& spec, unsigned threads);

// Writes stem + the three suffixes into `folder` (created when missing); each file goes to a
// temporary name first and is renamed into place. The sample data is scrambled on the way out.
void WritePackage(const BuiltPackage& package, const std::string& folder, const std::string& stem);

} // namespace orvane::tools::pkggen
