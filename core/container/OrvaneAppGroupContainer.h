// The storage container shared by both deliverables through their application group: finds the root
// once, joins container-relative folders and file names into full paths, answers what is there, and
// creates, copies, moves and removes files and folders in it. Every failure is reported to
// OrvaneErrorReporter under a fixed code and answered with false, 0 or no path; nothing is thrown.
//
// Directory arguments are container-relative folder paths (empty = the root); name arguments are file
// names of which only the last component is used. Folders with ".." components and names that are
// empty, "." or ".." give no path, so no argument reaches outside the container.
#pragma once

#include "core/container/OrvaneInternalErrorCode.h"
#include "platform/foundation/PlatformError.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class OrvaneAppGroupContainer {
public:
    // The process's container for the product's group, made once on the first call; none for the rest
    // of the run when the container can't be found then.
    static OrvaneAppGroupContainer* orvaneContainer();
    // Reports the code, with "domain/code" of the error as info when there is one.
    static void reportError(OrvaneInternalErrorCode code,
                            const std::optional<orvane::platform::foundation::PlatformError>& err);

    explicit OrvaneAppGroupContainer(std::string groupName);

    std::string group() const { return groupName(); }
    std::string groupName() const;
    void setGroupName(std::string groupName);
    std::optional<std::filesystem::path> containerRootUrl() const;
    void setContainerRootUrl(std::optional<std::filesystem::path> root);

    // The root, looked up until found once and then kept; each failed lookup reports code 1.
    std::optional<std::filesystem::path> rooturl();
    bool isValidContainer() { return rooturl().has_value(); }
    std::optional<std::string> rootDirectory();
    std::optional<std::string> directoryPath(std::string_view directory);
    std::optional<std::string> filePath(std::string_view directory, std::string_view name);

    bool ensureDirectoryAtPath(const std::optional<std::string>& path);
    bool hasDirectory(std::string_view directory);
    bool hasFile(std::string_view directory, std::string_view name);
    std::uint64_t fileSize(std::string_view directory, std::string_view name);

    // Copies or moves the file at `sourcePath` into `directory` under its own name; never replaces an
    // existing file.
    bool copyFile(std::string_view directory, const std::string& sourcePath);
    bool moveFile(std::string_view directory, const std::string& sourcePath);
    bool removeFile(std::string_view directory, std::string_view name);
    // Removes the folder and everything in it without following symbolic links; the container root
    // itself (an empty folder argument) is refused.
    bool removeDirectory(std::string_view directory);
    bool backupFile(std::string_view directory, std::string_view name, bool backup);
    bool excludeFromBackup(std::string_view directory, std::string_view name) {
        return backupFile(directory, name, false);
    }

private:
    enum class Transfer { Copy, Move };
    bool transferFile_(std::string_view directory, const std::string& sourcePath, Transfer kind);
    static std::optional<std::filesystem::path> relativeFolder_(std::string_view directory);
    // Removes the item at `path`; a failure is reported and answers false.
    bool removeItemReported_(const std::filesystem::path& path);

    mutable std::mutex mutex_;
    std::string groupName_;
    std::optional<std::filesystem::path> containerRootUrl_;
};
