// Downloadable package archives: "<root>/ContentInfo.plist" (a dictionary whose "ContentNames" lists
// the items the next installation into the same folder removes) and "<root>/Contents/<items>", zipped.
// The sound data is a generated multisample package under the stem of its package index (or, for a
// synthesizer sample set, in a folder named after the set's number), so the installed package passes
// the sample file manager's installed check.
#pragma once

#include <string>
#include <vector>

#include "tools/pkggen/PackageBuilder.h"

namespace orvane::tools::pkggen {

struct ArchiveSpec {
    std::string output;                    // the .zip to write
    std::string root;                      // the archive's top folder
    std::string stem;                      // file stem of the sound data (package index 1..25)
    std::string setFolder;                 // or: the synthesizer sample set's folder name
    std::vector<std::string> extraItems;   // further small items (plain files) in Contents
    std::vector<std::string> contentNames; // "ContentNames"; every item of Contents when empty
    bool namesGiven = false;
};

// Throws std::runtime_error on failure.
void WritePackageArchive(const BuiltPackage& package, const ArchiveSpec& spec);

} // namespace orvane::tools::pkggen
