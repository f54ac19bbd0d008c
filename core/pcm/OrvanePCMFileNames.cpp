/*
 * Turns a package index into its manifest stem and builds the package's three file names from it
 * by adding fixed suffixes.
 */
#include "core/pcm/OrvanePCMFileNames.h"

#include "core/content/ContentManifest.h"
#include "core/pcm/PCMConstants.h"

std::string OrvanePCMFileNames::GetPCMName(std::uint64_t index) {
    if (index >= vesk::bramel::PCM::kPackageCount) {
        return {};
    }
    const orvane::content::ManifestPackage* package =
        orvane::content::ContentManifest::Shared().FindByPcmIndex(static_cast<std::int64_t>(index));
    return package != nullptr ? package->fileStem : std::string();
}

std::vector<std::string> OrvanePCMFileNames::GetAllFileName(std::uint64_t index) {
    using namespace vesk::bramel::PCM;
    // An unknown index gives an empty stem, and the result is then the three bare suffixes.
    // GetFileInfo relies on those three entries being there.
    const std::string stem = GetPCMName(index);
    return {stem + kMultiSoundFileSuffix, stem + kZoneFileSuffix, stem + kSampleDataFileSuffix};
}

vesk::bramel::PCM::PCMFileInfo OrvanePCMFileNames::GetFileInfo(std::uint64_t index) {
    std::vector<std::string> names = GetAllFileName(index);
    return {std::move(names[0]), std::move(names[1]), std::move(names[2])};
}
