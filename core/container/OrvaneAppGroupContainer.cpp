/*
 * Maps folder and file names to paths inside the app group's shared container and does the file
 * work there. Nearly all of it goes through directoryPath, which joins the root from rooturl with
 * a folder cleaned by relativeFolder_, and filePath, which adds the last component of a name. The
 * root is looked up on first use and then kept; the mutex guards only the group name and that
 * root, not the file operations. Sizing, copying, moving, removing and backup marking turn
 * exceptions into a report and a result of 0 or false.
 */
#include "core/container/OrvaneAppGroupContainer.h"

#include "core/container/ContainerConstants.h"
#include "core/container/OrvaneErrorReporter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <memory>

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::Paths;
using orvane::platform::foundation::PlatformError;

namespace {

using Code = OrvaneInternalErrorCode;

// The last component of a file name, as a path: "a/b/c.pcm" gives "c.pcm"; trailing slashes are ignored.
std::optional<fs::path> lastComponent(std::string_view name) {
    // "a/b/" becomes "a/b" and gives "b", while "/" becomes empty and gives nothing.
    while (!name.empty() && name.back() == '/') {
        name.remove_suffix(1);
    }
    const auto slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // "." and ".." are refused because they would name a folder, perhaps one outside the one asked
    // for.
    if (last.empty() || last == "." || last == "..") {
        return std::nullopt;
    }
    return fs::path(std::string(last));
}

bool isDirectory(const fs::path& path) {
    // The overload with an error code does not throw on a failed lookup; such a path counts as no
    // directory.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

} // namespace

OrvaneAppGroupContainer* OrvaneAppGroupContainer::orvaneContainer() {
    static std::once_flag once;
    static std::unique_ptr<OrvaneAppGroupContainer> shared;
    // Validity is checked once per process. If the container is not valid then, this and later
    // calls return null, so callers must test the pointer, which stays owned here.
    std::call_once(once, [] {
        auto container = std::make_unique<OrvaneAppGroupContainer>(orvane::container::kAppGroupIdentifier);
        if (container->isValidContainer()) {
            shared = std::move(container);
        }
    });
    return shared.get();
}

void OrvaneAppGroupContainer::reportError(Code code, const std::optional<PlatformError>& err) {
    if (err) {
        OrvaneErrorReporter::reportError(code, err->domain + "/" + std::to_string(err->code));
    } else {
        OrvaneErrorReporter::reportError(code);
    }
}

OrvaneAppGroupContainer::OrvaneAppGroupContainer(std::string groupName) : groupName_(std::move(groupName)) {}

std::string OrvaneAppGroupContainer::groupName() const {
    std::lock_guard lock(mutex_);
    return groupName_;
}

// Changes the name only: a root already kept stays in use until setContainerRootUrl replaces or
// clears it.
void OrvaneAppGroupContainer::setGroupName(std::string groupName) {
    std::lock_guard lock(mutex_);
    groupName_ = std::move(groupName);
}

std::optional<fs::path> OrvaneAppGroupContainer::containerRootUrl() const {
    std::lock_guard lock(mutex_);
    return containerRootUrl_;
}

void OrvaneAppGroupContainer::setContainerRootUrl(std::optional<fs::path> root) {
    std::lock_guard lock(mutex_);
    containerRootUrl_ = std::move(root);
}

std::optional<fs::path> OrvaneAppGroupContainer::rooturl() {
    // A root set through setContainerRootUrl also ends here, without any lookup.
    if (auto kept = containerRootUrl()) {
        return kept;
    }
    // The lock is not held during the lookup, so two threads may both do it and each store their
    // result. A failed lookup stores nothing usable, so the next call tries and reports again.
    auto root = Paths::containerForAppGroup(groupName());
    if (!root) {
        reportError(Code::AppGroupNotAccessible, std::nullopt);
    }
    setContainerRootUrl(root);
    return root;
}

std::optional<std::string> OrvaneAppGroupContainer::rootDirectory() {
    auto root = rooturl();
    if (!root) {
        return std::nullopt;
    }
    return root->string();
}

// "/a/./b/" gives "a/b", and an empty result stands for the container root. A ".." anywhere
// refuses the whole folder, even in "a/../b", so no result climbs out by name.
std::optional<fs::path> OrvaneAppGroupContainer::relativeFolder_(std::string_view directory) {
    fs::path relative;
    for (const auto& part : fs::path(directory)) {
        const std::string s = part.string();
        if (s.empty() || s == "." || s == "/") {
            continue;
        }
        if (s == "..") {
            return std::nullopt;
        }
        relative /= part;
    }
    return relative;
}

std::optional<std::string> OrvaneAppGroupContainer::directoryPath(std::string_view directory) {
    auto root = rooturl();
    auto relative = relativeFolder_(directory);
    if (!root || !relative) {
        return std::nullopt;
    }
    // Joining an absolute path would replace the root, which is why relativeFolder_ drops the
    // leading slash. The empty case is kept apart because joining an empty path would add a
    // trailing slash.
    return relative->empty() ? root->string() : (*root / *relative).string();
}

std::optional<std::string> OrvaneAppGroupContainer::filePath(std::string_view directory,
                                                             std::string_view name) {
    // Folders within the name are dropped: directory "Preset" with name "x/y.pcm" gives
    // "Preset/y.pcm" under the root. The path is only built, not checked for existence.
    auto leaf = lastComponent(name);
    if (!leaf) {
        return std::nullopt;
    }
    auto folder = directoryPath(directory);
    if (!folder) {
        return std::nullopt;
    }
    return (fs::path(*folder) / *leaf).string();
}

bool OrvaneAppGroupContainer::ensureDirectoryAtPath(const std::optional<std::string>& path) {
    // A path that could not be built arrives here as nullopt and fails without a report of its
    // own.
    if (!path || path->empty()) {
        return false;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(*path, ec);
    if (fs::is_directory(st)) {
        return true;
    }
    // Something other than a directory has the name; it is left alone and reported.
    if (fs::exists(st)) {
        reportError(Code::AppGroupDirectoryCreationFailed, std::nullopt);
        return false;
    }
    try {
        fs::create_directories(*path, ec);
    } catch (const std::exception&) {
        ec = std::make_error_code(std::errc::io_error);
    }
    // The result is checked on disk as well, and a missing directory without an error gets a code
    // of its own so that the report carries one.
    if (!ec && isDirectory(*path)) {
        return true;
    }
    if (!ec) {
        ec = std::make_error_code(std::errc::not_a_directory);
    }
    reportError(Code::AppGroupDirectoryCreationFailed, PlatformError::fromErrorCode(ec));
    return false;
}

bool OrvaneAppGroupContainer::hasDirectory(std::string_view directory) {
    auto path = directoryPath(directory);
    return path && isDirectory(*path);
}

bool OrvaneAppGroupContainer::hasFile(std::string_view directory, std::string_view name) {
    auto path = filePath(directory, name);
    std::error_code ec;
    // Anything that exists and is not a directory counts here, whereas fileSize and removeFile
    // accept regular files only.
    return path && fs::exists(*path, ec) && !fs::is_directory(*path, ec);
}

// Returns 0 for a missing file, a failed query and an empty file alike; hasFile tells a missing
// file from an empty one.
std::uint64_t OrvaneAppGroupContainer::fileSize(std::string_view directory, std::string_view name) {
    try {
        auto path = filePath(directory, name);
        if (!path) {
            return 0;
        }
        std::error_code ec;
        if (!fs::is_regular_file(*path, ec)) {
            return 0;
        }
        const std::uintmax_t size = fs::file_size(*path, ec);
        return ec ? 0 : static_cast<std::uint64_t>(size);
    } catch (const std::exception&) {
        reportError(Code::AppGroupResourceFileSizeAttrThrow, std::nullopt);
        return 0;
    }
}

bool OrvaneAppGroupContainer::transferFile_(std::string_view directory, const std::string& sourcePath,
                                            Transfer kind) {
    // The first code reports an error returned by the copy or move, the second an exception from
    // any step.
    const Code failed =
        kind == Transfer::Copy ? Code::AppGroupResourceCopyFailed : Code::AppGroupResourceMoveFailed;
    const Code fault =
        kind == Transfer::Copy ? Code::AppGroupResourceCopyThrow : Code::AppGroupResourceMoveThrow;
    try {
        std::error_code ec;
        if (sourcePath.empty() || !fs::exists(sourcePath, ec) || fs::is_directory(sourcePath, ec)) {
            return false;
        }
        // The folder is created on demand, and it stays even if the transfer then fails.
        if (!ensureDirectoryAtPath(directoryPath(directory))) {
            return false;
        }
        // The file keeps its own name: "/tmp/a.bin" into "Expansion" ends up as "Expansion/a.bin"
        // under the root.
        auto name = lastComponent(sourcePath);
        auto target = name ? filePath(directory, name->string()) : std::nullopt;
        if (!name || !target) {
            return false;
        }
        ec = kind == Transfer::Copy ? FileManager::copyFile(sourcePath, *target)
                                    : FileManager::moveFile(sourcePath, *target);
        if (!ec) {
            // The result of the backup exclusion becomes the result of the transfer, so false can
            // also mean that the file arrived but was not marked.
            return excludeFromBackup(directory, name->string());
        }
        // The exclusion is tried after a failure too; its result is ignored, and ec still holds
        // the transfer's error for the report.
        excludeFromBackup(directory, name->string());
        reportError(failed, PlatformError::fromErrorCode(ec));
        return false;
    } catch (const std::exception&) {
        reportError(fault, std::nullopt);
        return false;
    }
}

bool OrvaneAppGroupContainer::copyFile(std::string_view directory, const std::string& sourcePath) {
    return transferFile_(directory, sourcePath, Transfer::Copy);
}

bool OrvaneAppGroupContainer::moveFile(std::string_view directory, const std::string& sourcePath) {
    return transferFile_(directory, sourcePath, Transfer::Move);
}

bool OrvaneAppGroupContainer::removeItemReported_(const fs::path& path) {
    // An error code tests as true when it holds an error, so this branch is the failure.
    if (auto err = FileManager::removeItem(path)) {
        reportError(Code::AppGroupResourceRemoveFailed, PlatformError::fromErrorCode(err));
        return false;
    }
    return true;
}

bool OrvaneAppGroupContainer::removeFile(std::string_view directory, std::string_view name) {
    try {
        auto path = filePath(directory, name);
        std::error_code ec;
        // A missing file or a directory gives false without a report; only a removal that fails is
        // reported.
        if (!path || !fs::is_regular_file(*path, ec)) {
            return false;
        }
        return removeItemReported_(*path);
    } catch (const std::exception&) {
        reportError(Code::AppGroupResourceRemoveThrow, std::nullopt);
        return false;
    }
}

bool OrvaneAppGroupContainer::removeDirectory(std::string_view directory) {
    try {
        // An empty folder (or one made only of "." and "/") would name the container root itself.
        auto relative = relativeFolder_(directory);
        // This has to be tested before directoryPath, which turns an empty folder into the root
        // and would let the whole container be removed.
        if (!relative || relative->empty()) {
            return false;
        }
        auto path = directoryPath(directory);
        if (!path || !isDirectory(*path)) {
            return false;
        }
        return removeItemReported_(*path);
    } catch (const std::exception&) {
        reportError(Code::AppGroupResourceRemoveThrow, std::nullopt);
        return false;
    }
}

bool OrvaneAppGroupContainer::backupFile(std::string_view directory, std::string_view name, bool backup) {
    try {
        auto path = filePath(directory, name);
        std::error_code ec;
        if (!path || !fs::exists(*path, ec) || fs::is_directory(*path, ec)) {
            reportError(Code::AppGroupResourceBackupAttrFileNotFound, std::nullopt);
            return false;
        }
        // The attribute means "excluded", the opposite of the argument, hence the negation. If
        // setting it fails, that is only reported: true says the file was found, not that the mark
        // was changed.
        if (auto err = FileManager::setExcludedFromBackup(*path, !backup)) {
            reportError(Code::AppGroupResourceBackupAttrFailed, PlatformError::fromErrorCode(err));
        }
        return true;
    } catch (const std::exception&) {
        reportError(Code::AppGroupResourceBackupAttrThrow, std::nullopt);
        return false;
    }
}
