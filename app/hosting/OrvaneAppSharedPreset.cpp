/*
 * Fills the shared container's folder for package 0 with the files that OrvanePCMFileNames lists
 * for it. installSharedPreset first settles what all copies depend on (container, folder, name
 * list), then takes the names one by one: sourceOf finds the file, FileManager puts the copy in
 * place and the container excludes it from backup.
 */
#include "app/hosting/OrvaneAppSharedPreset.h"

#include <filesystem>
#include <system_error>

#include "app/hosting/AppPathResolver.h"
#include "core/container/OrvaneAppGroupContainer.h"
#include "core/container/OrvaneErrorReporter.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"

namespace vesk::morv {

namespace fs = std::filesystem;

namespace {

// The file in the plug-in's resources, else the app's resource of that name.
std::optional<std::string> sourceOf(const std::string& name) {
    std::string bundled = vesk::bramel::PCM::AppPathResolver::ResolveExtensionBundlePath(name.c_str());
    std::error_code ec;
    // The resolved path is checked on disk before it wins over the app's resource. The error_code
    // overload makes a failed check count as not found instead of throwing.
    if (!bundled.empty() && fs::is_regular_file(bundled, ec)) {
        return bundled;
    }
    const fs::path file(name);
    // extension() keeps its dot, while the lookup takes stem and extension apart: "a.b.pcm"
    // becomes "a.b" and "pcm". Without the has_extension test, substr(1) on an empty extension
    // would throw.
    const std::string extension = file.has_extension() ? file.extension().string().substr(1) : std::string();
    if (auto resource =
            orvane::platform::foundation::Bundle::pathForResource(file.stem().string(), extension)) {
        return resource->string();
    }
    return std::nullopt;
}

} // namespace

bool OrvaneAppSharedPreset::installSharedPreset() {
    OrvaneAppGroupContainer* container = OrvanePCMFileManager::sharedOrvaneContainer();
    if (container == nullptr) {
        return false;
    }
    const std::string folder = OrvanePCMFileManager::relativePCMDirectory(0);
    const std::vector<std::string> names = OrvanePCMFileNames::GetAllFileName(0);
    const std::optional<std::string> folderPath = container->directoryPath(folder);
    // An empty name list counts as a failure here, since the loop below would otherwise copy
    // nothing and still report success. The folder has to exist before the first copy.
    if (folder.empty() || names.empty() || !folderPath || !container->ensureDirectoryAtPath(folderPath)) {
        return false;
    }
    bool success = true;
    for (const std::string& name : names) {
        const std::optional<std::string> source = sourceOf(name);
        const std::optional<std::string> target = container->filePath(folder, name);
        if (!source || !target) {
            success = false;
            continue;
        }
        const std::error_code ec =
            orvane::platform::foundation::FileManager::replaceWithCopy(*source, *target);
        if (ec) {
            OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::AppGroupResourceCopyFailed,
                                             ec.message());
            success = false;
            continue;
        }
        container->excludeFromBackup(folder, name);
    }
    return success;
}

} // namespace vesk::morv
