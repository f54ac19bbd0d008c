/*
 * Resolves sample file and folder paths through process-wide function pointers when they are
 * installed, and otherwise through the bundle and the shared file manager.
 */
#include "core/pcm/PathResolver.h"

#include "core/pcm/OrvanePCMFileManager.h"
#include "platform/foundation/Bundle.h"

#include <atomic>

namespace vesk::bramel::PCM {

namespace {
// The two pointers are stored one after the other, so a thread resolving during an install may see
// the new path function and still the old folder function.
std::atomic<PathResolver::PathFunction> installedPath{nullptr};
std::atomic<PathResolver::FolderFunction> installedTundrel{nullptr};
} // namespace

void PathResolver::InstallResolvers(PathFunction path, FolderFunction tundrel) {
    installedPath.store(path, std::memory_order_release);
    installedTundrel.store(tundrel, std::memory_order_release);
}

std::string PathResolver::ResolvePath(int index, const char* name) {
    // Loaded once into a local, so the null test and the call use the same pointer. The installed
    // function also receives null names.
    if (const PathFunction installed = installedPath.load(std::memory_order_acquire)) {
        return installed(index, name);
    }
    if (name == nullptr) {
        return {};
    }
    if (const auto bundled = orvane::platform::foundation::Bundle::pathForResource(name, "")) {
        return bundled->string();
    }
    return OrvanePCMFileManager::resolveSharedPCMFilePath(std::string(name), index).value_or(std::string());
}

std::string PathResolver::ResolveTundrelPath() {
    if (const FolderFunction installed = installedTundrel.load(std::memory_order_acquire)) {
        return installed();
    }
    return OrvanePCMFileManager::expansionTundrelDirectory().value_or(std::string());
}

} // namespace vesk::bramel::PCM
