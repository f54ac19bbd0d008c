/*
 * Builds an installable zip by assembling a staging folder beside the output path and packing it.
 * The sound data comes from WritePackage, either straight into Contents or into a sample set
 * folder below it, and the plist written next to Contents names the items. The staging tree has to
 * be complete before createFromFolder runs.
 */
#include "tools/pkggen/PackageArchive.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ZipArchive.h"

namespace orvane::tools::pkggen {

namespace fs = std::filesystem;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyValue;
using orvane::platform::foundation::ZipArchive;

void WritePackageArchive(const BuiltPackage& package, const ArchiveSpec& spec) {
    const fs::path staging = fs::path(spec.output + ".staging");
    // A run that threw before its cleanup leaves its tree here, and those files would otherwise
    // end up in the new zip.
    fs::remove_all(staging);
    const fs::path root = staging / spec.root;
    const fs::path contents = root / "Contents";
    fs::create_directories(contents);
    PropertyValue::Array names;
    if (!spec.setFolder.empty()) {
        WritePackage(package, (contents / spec.setFolder).string(), "samples");
        names.emplace_back(spec.setFolder);
    } else {
        WritePackage(package, contents.string(), spec.stem);
        for (const char* suffix : {"_mspara.bin.mod", "_smplpara.bin.mod", "_smpldata.bin.mod"}) {
            names.emplace_back(spec.stem + suffix);
        }
    }
    for (const std::string& item : spec.extraItems) {
        std::ofstream(contents / item) << "item " << item << "\n";
        names.emplace_back(item);
    }
    // namesGiven, not an empty contentNames, selects the override, so a caller can ask for an
    // empty list on purpose.
    if (spec.namesGiven) {
        names.clear();
        for (const std::string& name : spec.contentNames) {
            names.emplace_back(name);
        }
    }
    PropertyValue::Dictionary info;
    info["ContentNames"] = PropertyValue(names);
    info["Identifier"] = PropertyValue(spec.root);
    if (PropertyList::writeFile(root / "ContentInfo.plist", PropertyValue(info))) {
        throw std::runtime_error("cannot write ContentInfo.plist");
    }
    const auto zipped = ZipArchive::createFromFolder(root, spec.output);
    // Cleanup comes before the check, so a failed zip leaves no staging tree either.
    fs::remove_all(staging);
    if (!zipped) {
        throw std::runtime_error("cannot write " + spec.output + ": " + zipped.error);
    }
}

} // namespace orvane::tools::pkggen
