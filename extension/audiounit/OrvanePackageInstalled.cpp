/*
 * Decides whether a package can sound by matching its company and package ids. Two fixed packages
 * are settled by the preset sound files; other packages are looked up among the extension store
 * titles, whose PCM id leads to the shared installation check.
 */
#include "extension/audiounit/OrvanePackageInstalled.h"

#include "core/content/BramelStoreItemDescriptor.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace orvane::extension {

namespace {

// The built-in packages that need the preset sound data (index 0).
constexpr std::uint32_t kMakerCompanyId = 1;
constexpr std::uint64_t kPresetSoundDataIndex = 0;

bool presetSoundDataInstalled(const std::filesystem::path& resourceDirectory) {
    // Starts true and turns false at the first missing file, after which the disk is not asked
    // again. An empty name list therefore counts as installed.
    bool inBundle = true;
    for (const std::string& name : OrvanePCMFileNames::GetAllFileName(kPresetSoundDataIndex)) {
        std::error_code ec;
        // With the error code overload, an unreadable path counts as missing instead of throwing.
        inBundle = inBundle && std::filesystem::is_regular_file(resourceDirectory / name, ec);
    }
    return inBundle || OrvanePCMFileManager::isSharedPCMInstalled(kPresetSoundDataIndex);
}

} // namespace

bool packageInstalled(const vesk::uilayer::PackageDescriptor& package,
                      const std::filesystem::path& resourceDirectory) {
    if (package.CompanyID == static_cast<std::int32_t>(kMakerCompanyId) &&
        (package.PackageID == 1 || package.PackageID == 4)) {
        return presetSoundDataInstalled(resourceDirectory);
    }
    // The first title whose two ids both match decides the answer; later titles are not looked at.
    for (const std::string& title :
         BramelStoreItemDescriptor::allItemNames(BramelStoreItemDescriptor::ItemList::Extension)) {
        if (static_cast<std::int32_t>(BramelStoreItemDescriptor::retrieveCompanyID(title)) !=
                package.CompanyID ||
            static_cast<std::int32_t>(BramelStoreItemDescriptor::retrievePackageID(title)) !=
                package.PackageID) {
            continue;
        }
        const std::int32_t pcm = BramelStoreItemDescriptor::retrievePCMId(title);
        // -1 means no sound data is needed. It must be tested before the cast, which would turn it
        // into a huge index.
        return pcm == -1 || OrvanePCMFileManager::isSharedPCMInstalled(static_cast<std::uint64_t>(pcm));
    }
    return false;
}

} // namespace orvane::extension
