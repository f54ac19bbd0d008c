/*
 * Copies a plug-in's user program file into the app group container. The upload takes its target
 * from retrieveUserProgramFilePathInAppGroups, which only builds a path and does not check that a
 * file is there.
 */
#include "app/hosting/OrvaneAUv3ExtensionCompanion.h"

#include <filesystem>
#include <system_error>

#include "app/hosting/AppFolderConstants.h"
#include "app/hosting/FileNameSafety.h"
#include "app/hosting/VOApplicationPaths.h"
#include "core/container/OrvaneAppGroupContainer.h"
#include "platform/foundation/FileManager.h"

namespace vesk::morv {

namespace fs = std::filesystem;

std::optional<std::string>
OrvaneAUv3ExtensionCompanion::retrieveUserProgramFilePathInAppGroups(const std::string& pluginName) {
    const std::string fileName = pluginName + appfolders::kUserProgramFileSuffix;
    // The plug-in name is checked by itself too, because an empty name or ".." could pass as a
    // plain name once the suffix is added.
    if (!isPlainFileName(pluginName) || !isPlainFileName(fileName)) {
        return std::nullopt;
    }
    OrvaneAppGroupContainer* container = OrvaneAppGroupContainer::orvaneContainer();
    const std::optional<std::string> root = container ? container->rootDirectory() : std::nullopt;
    if (!root) {
        return std::nullopt;
    }
    fs::path path(*root);
    for (const char* folder : appfolders::kExtensionUserProgramsPath) {
        path /= folder;
    }
    return (path / fileName).string();
}

bool OrvaneAUv3ExtensionCompanion::uploadUserProgramToAppGroups(const std::string& pluginName) {
    const std::string source = VOApplicationPaths::userProgramFilePath(pluginName);
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec)) {
        return false;
    }
    const std::optional<std::string> target = retrieveUserProgramFilePathInAppGroups(pluginName);
    if (!target) {
        return false;
    }
    // create_directories also returns false for folders that already exist, so its return value
    // can't signal failure; the result of the copy decides the outcome.
    fs::create_directories(fs::path(*target).parent_path(), ec);
    return !orvane::platform::foundation::FileManager::replaceWithCopy(source, *target);
}

} // namespace vesk::morv
