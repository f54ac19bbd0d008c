/*
 * Answers the sample look-ups of the PCM code with paths inside the plug-in's bundle or the shared
 * container. Install hands two of these functions to PathResolver, and both turn a missing result
 * into an empty string.
 */
#include "app/hosting/AppPathResolver.h"

#include <filesystem>
#include <system_error>

#include "app/hosting/AppFolderConstants.h"
#include "app/hosting/FileNameSafety.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "core/pcm/PathResolver.h"
#include "platform/foundation/Paths.h"

namespace vesk::bramel::PCM {

namespace fs = std::filesystem;
using orvane::platform::foundation::Paths;

std::string AppPathResolver::ResolvePath(int index, const char* name) {
    if (name == nullptr) {
        return {};
    }
    // Package 0 has no fallback: a name absent from the bundle gives an empty path, not a search
    // of the container.
    if (index == 0) {
        return ResolveExtensionBundlePath(name);
    }
    return OrvanePCMFileManager::resolveSharedPCMFilePath(std::string(name), index).value_or(std::string());
}

std::string AppPathResolver::ResolveTundrelPath() {
    std::string bundled = ResolveExtensionBundlePath(vesk::morv::appfolders::kTundrelSamplesFolder);
    if (!bundled.empty()) {
        return bundled;
    }
    return OrvanePCMFileManager::expansionTundrelDirectory().value_or(std::string());
}

std::string AppPathResolver::ResolveExtensionBundlePath(const char* name) {
    // The name is checked before it is joined, so one with folder parts cannot lead out of the
    // bundle folder.
    if (name == nullptr || !vesk::morv::isPlainFileName(name)) {
        return {};
    }
    const fs::path path = Paths::extensionBundleDirectory() / name;
    std::error_code ec;
    // The error_code overload reports a failed look-up as not found instead of throwing.
    return fs::exists(path, ec) ? path.string() : std::string();
}

std::string AppPathResolver::ResolveBundleResourcePath(const char* name) {
    if (name == nullptr) {
        return {};
    }
    return Paths::bundleResourceDirectory().string() + "/" + name;
}

void AppPathResolver::Install() {
    PathResolver::InstallResolvers(&AppPathResolver::ResolvePath, &AppPathResolver::ResolveTundrelPath);
}

} // namespace vesk::bramel::PCM
