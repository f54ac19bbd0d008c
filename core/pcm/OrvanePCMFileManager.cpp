/*
 * Maps package indices to folders in the app-group container and checks on disk whether their
 * files are present. The resolver first looks in its cache, then requires the whole package to be
 * installed, checks the requested file and stores its path. Removal, backup exclusion and
 * migration use the same folder mapping and file name lists, while sample sets with indices from
 * 0x10000 are found by the number that starts a folder name. The cache is the only state in the
 * object and has its own lock; the version values live in the shared user defaults.
 */
#include "core/pcm/OrvanePCMFileManager.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <limits>
#include <regex>
#include <system_error>
#include <vector>

#include "core/container/ContainerConstants.h"
#include "core/container/OrvaneAppGroupContainer.h"
#include "core/container/OrvaneErrorReporter.h"
#include "core/content/ContentManifest.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/PCMConstants.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;
using orvane::platform::foundation::UserDefaults;

namespace {

// Highest package index the install check treats as a sample package; above it (and for index 8) only
// virtual-analogue sample sets count.
constexpr std::uint64_t kLastSamplePackage = 22;
// Index 8 has no folder in relativePCMDirectory, and the install check sends it to the sample-set
// lookup, which refuses indices below 0x10000, so it never counts as installed.
constexpr std::uint64_t kForeignPackage = 8;
constexpr float kBytesToGigabytes = 9.313226e-10f; // 2^-30

UserDefaults SharedDefaults() {
    return UserDefaults(orvane::container::kAppGroupIdentifier);
}

// True when `relative` (a folder, optionally with a file name) below `root` exists and no component
// below the root is a symbolic link.
bool ReachableWithoutLinks(const std::string& root, const fs::path& relative) {
    fs::path path = root;
    for (const fs::path& part : relative) {
        // Iterating over "Preset/" ends with an empty part, so a trailing slash is refused just
        // like "..", which could lead out of the root.
        if (part.empty() || part == "/" || part == "." || part == "..") {
            return false;
        }
        path /= part;
        std::error_code error;
        // symlink_status describes the link itself; status would follow it, and the link test
        // could never be true.
        const fs::file_status status = fs::symlink_status(path, error);
        if (error || !fs::exists(status) || fs::is_symlink(status)) {
            return false;
        }
    }
    return true;
}

bool IsPackageFileReachable(OrvaneAppGroupContainer* container, const std::string& folder,
                            const std::string& name) {
    const std::optional<std::string> root = container->rootDirectory();
    return root && ReachableWithoutLinks(*root, fs::path(folder) / fs::path(name).filename());
}

} // namespace

OrvanePCMFileManager& OrvanePCMFileManager::sharedInstance() {
    // Allocated once and never deleted, so threads that still resolve paths at exit do not meet a
    // destroyed map or mutex.
    static OrvanePCMFileManager* instance = new OrvanePCMFileManager();
    return *instance;
}

OrvaneAppGroupContainer* OrvanePCMFileManager::sharedOrvaneContainer() {
    return OrvaneAppGroupContainer::orvaneContainer();
}

std::string OrvanePCMFileManager::relativePCMDirectory(std::uint64_t index) {
    if (index == 0) {
        return orvane::container::kPresetFolder;
    }
    if (index < vesk::bramel::PCM::kPackageCount && index != kForeignPackage) {
        const orvane::content::ManifestPackage* package =
            orvane::content::ContentManifest::Shared().FindByPcmIndex(static_cast<std::int64_t>(index));
        // A package that the manifest lacks, or lists without a title, ends at the error report
        // below like an index out of range.
        if (package != nullptr && !package->title.empty()) {
            return std::string(orvane::container::kExpansionFolder) + "/" + package->title;
        }
    }
    OrvaneErrorReporter::reportError(OrvaneInternalErrorCode::AppGroupResourceInvalidExpansionDirectory);
    return kUnknownFolder;
}

std::string OrvanePCMFileManager::relativeTagPath(const std::string& name) {
    return (fs::path(orvane::container::kPresetFolder) / name).string();
}

std::optional<std::string> OrvanePCMFileManager::absoluteTagPath(const std::string& name) {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    const std::optional<std::string> root = container ? container->rootDirectory() : std::nullopt;
    if (!root) {
        return std::nullopt;
    }
    return (fs::path(*root) / relativeTagPath(name)).string();
}

std::optional<std::string> OrvanePCMFileManager::expansionDirectory(const std::optional<std::string>& name) {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    if (!name || container == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::string> expansion =
        container->directoryPath(orvane::container::kExpansionFolder);
    if (!expansion) {
        return std::nullopt;
    }
    return (fs::path(*expansion) / *name).string();
}

std::optional<std::string> OrvanePCMFileManager::expansionTundrelDirectory() {
    return expansionDirectory(std::string(orvane::container::kTundrelSamplesFolder));
}

std::optional<std::string> OrvanePCMFileManager::getTundrelPCMFolder(std::uint64_t index) {
    if (index < kTundrelIndexBase) {
        return std::nullopt;
    }
    const std::optional<std::string> base = expansionTundrelDirectory();
    if (!base) {
        return std::nullopt;
    }
    // Index 0x10005 asks for folder number 5. A difference from 2^31 to 2^32 - 1 turns negative
    // here and matches nothing, as parsed numbers are zero or more.
    const std::int32_t wanted =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(index - kTundrelIndexBase));
    static const std::regex leadingNumber("^\\d+");
    std::error_code error;
    // The error_code forms report failure without throwing: a folder that is missing or fails
    // midway ends the loop and gives no result.
    for (fs::directory_iterator it(*base, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        // A symbolic link is not followed, so a link to a folder does not count as one.
        if (!fs::is_directory(it->symlink_status(statusError)) || statusError) {
            continue;
        }
        const std::string name = it->path().filename().string();
        std::smatch match;
        if (!std::regex_search(name, match, leadingNumber) || match.position(0) != 0) {
            continue;
        }
        // The whole run of digits counts: "12 Pads" gives 12, not 1, and "007 Bass" gives 7.
        std::int64_t number = 0;
        bool fits = true;
        for (char digit : match.str(0)) {
            number = number * 10 + (digit - '0');
            // Tested after each digit, so the 64-bit value stays below 2.2 * 10^10 and cannot
            // overflow, however long the run is.
            if (number > std::numeric_limits<std::int32_t>::max()) {
                fits = false;
                break;
            }
        }
        if (fits && static_cast<std::int32_t>(number) == wanted) {
            return (fs::path(*base) / name).string();
        }
    }
    return std::nullopt;
}

bool OrvanePCMFileManager::isSharedPCMInstalled(std::uint64_t index, OrvaneAppGroupContainer* container) {
    if (container == nullptr) {
        return false;
    }
    // Index 5 is checked file by file below; 0x10003 passes as soon as a folder numbered 3 exists,
    // whatever it contains.
    if (index > kLastSamplePackage || index == kForeignPackage) {
        return getTundrelPCMFolder(index).has_value();
    }
    if (OrvanePCMFileNames::GetPCMName(index).empty()) {
        return false;
    }
    const std::string folder = relativePCMDirectory(index);
    for (const std::string& name : OrvanePCMFileNames::GetAllFileName(index)) {
        // One missing, empty or linked file makes the whole package count as not installed.
        if (!container->hasFile(folder, name) || container->fileSize(folder, name) == 0 ||
            !IsPackageFileReachable(container, folder, name)) {
            return false;
        }
    }
    return true;
}

bool OrvanePCMFileManager::isSharedPCMInstalled(std::uint64_t index) {
    return isSharedPCMInstalled(index, sharedOrvaneContainer());
}

std::optional<std::string>
OrvanePCMFileManager::resolveSharedPCMFilePath(const std::optional<std::string>& name, std::int32_t index) {
    // The index is widened with its sign, so a negative one names no package.
    return sharedInstance()._resolveSharedPCMFilePathCached(
        name, static_cast<std::uint64_t>(static_cast<std::int64_t>(index)));
}

std::optional<std::string>
OrvanePCMFileManager::_resolveSharedPCMFilePathCached(const std::optional<std::string>& name,
                                                      std::uint64_t index) {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    if (!name || container == nullptr) {
        return std::nullopt;
    }
    const auto key = std::make_pair(index, *name);
    {
        // The lock covers the lookup only, so the disk checks below do not hold up other loading
        // threads. Two threads may then resolve the same name at once; both store under the same
        // key.
        std::lock_guard<std::recursive_mutex> lock(cacheLock_);
        const auto hit = pathCache_.find(key);
        if (hit != pathCache_.end()) {
            // A hit skips every disk check. Only successes are stored, so a file that was absent
            // earlier is looked for again on the next call.
            return hit->second;
        }
    }
    // Asks for the complete package: while any of its files is missing, even a present one that is
    // not cached gives no path.
    if (!isSharedPCMInstalled(index, container)) {
        return std::nullopt;
    }
    const std::string folder = relativePCMDirectory(index);
    if (!container->hasFile(folder, *name) || !IsPackageFileReachable(container, folder, *name)) {
        return std::nullopt;
    }
    const std::optional<std::string> path = container->filePath(folder, *name);
    if (!path || path->empty()) {
        return std::nullopt;
    }
    std::lock_guard<std::recursive_mutex> lock(cacheLock_);
    pathCache_[key] = *path;
    return path;
}

bool OrvanePCMFileManager::removeSharedPCM(std::uint64_t index) {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    if (container == nullptr) {
        return false;
    }
    const std::string folder = relativePCMDirectory(index);
    if (OrvanePCMFileNames::GetPCMName(index).empty() || folder.empty()) {
        return false;
    }
    bool result = true;
    // Files are removed one by one only from a folder reached without links; a linked folder goes
    // as a whole below (the link itself, never what it points at).
    const std::optional<std::string> root = container->rootDirectory();
    if (root && ReachableWithoutLinks(*root, folder)) {
        for (const std::string& name : OrvanePCMFileNames::GetAllFileName(index)) {
            if (container->hasFile(folder, name)) {
                // The call stands left of && so that it runs even after an earlier removal failed;
                // one failure still makes the final answer false.
                result = container->removeFile(folder, name) && result;
            }
        }
    }
    if (container->hasDirectory(folder)) {
        result = container->removeDirectory(folder) && result;
    }
    return result;
}

void OrvanePCMFileManager::removeSharedPreset() {
    (void)removeSharedPCM(0);
}

bool OrvanePCMFileManager::removeTundrelPCM(std::uint64_t index) {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    const std::optional<std::string> folder = getTundrelPCMFolder(index);
    if (container == nullptr || !folder) {
        return false;
    }
    const std::optional<std::string> root = container->rootDirectory();
    if (!root) {
        return false;
    }
    // Both paths are split into components to get the container-relative form that removeDirectory
    // is given. For root "/c/g", 3 parts, and "/c/g/Expansion/TundrelSamples/3 Pads", 6 parts, the
    // last 3 become the relative path.
    const fs::path folderPath(*folder), rootPath(*root);
    const std::vector<fs::path> folderParts(folderPath.begin(), folderPath.end());
    const std::vector<fs::path> rootParts(rootPath.begin(), rootPath.end());
    // At least one part must be left over, or the relative path would be empty and no longer name
    // a folder below the root.
    if (folderParts.size() <= rootParts.size()) {
        return false;
    }
    const std::size_t keep = rootParts.size();
    fs::path relative, remaining;
    for (std::size_t i = 0; i < folderParts.size(); ++i) {
        (i < keep ? remaining : relative) /= folderParts[i];
    }
    // The cut is by count alone, so the leading parts must prove equal to the root; otherwise the
    // rest would name some other folder inside the container.
    if (remaining.string() != rootPath.string()) {
        return false;
    }
    return container->removeDirectory(relative.string());
}

void OrvanePCMFileManager::excludeAllFilesFromBackup() {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    if (container == nullptr) {
        return;
    }
    for (std::uint64_t index = 0; index < vesk::bramel::PCM::kPackageCount; ++index) {
        // A package with even one file missing is passed over, including the files it does have.
        if (!isSharedPCMInstalled(index, container) || OrvanePCMFileNames::GetPCMName(index).empty()) {
            continue;
        }
        const std::string folder = relativePCMDirectory(index);
        if (!container->hasDirectory(folder)) {
            continue;
        }
        for (const std::string& name : OrvanePCMFileNames::GetAllFileName(index)) {
            (void)container->backupFile(folder, name, false);
        }
    }
}

bool OrvanePCMFileManager::replaceOrvaneStandardFiles() {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    const std::optional<std::string> root = container ? container->rootDirectory() : std::nullopt;
    if (!root) {
        return false;
    }
    for (std::uint64_t index = 0; index < vesk::bramel::PCM::kPackageCount; ++index) {
        const std::string folder = relativePCMDirectory(index);
        const fs::path current(folder);
        fs::path older;
        for (auto part = current.begin(); part != current.end(); ++part) {
            // Only the first component changes: "Expansion/Strings" becomes
            // "Expansion_iPhone/Strings", and the title is kept.
            if (part == current.begin()) {
                if (*part == orvane::container::kPresetFolder) {
                    older = orvane::container::kLegacyPresetFolder;
                } else if (*part == orvane::container::kExpansionFolder) {
                    older = orvane::container::kLegacyExpansionFolder;
                } else {
                    break;
                }
            } else {
                older /= *part;
            }
        }
        if (older.empty()) {
            continue;
        }
        for (const std::string& name : OrvanePCMFileNames::GetAllFileName(index)) {
            (void)container->moveFile(folder, (fs::path(*root) / older / name).string());
        }
    }
    // Says that a container root was found; the results of the single moves do not enter into it.
    return true;
}

float OrvanePCMFileManager::FreeBytesOf(const std::string& path) {
    struct statvfs info {};
    if (path.empty() || ::statvfs(path.c_str(), &info) != 0) {
        return 0.0f;
    }
    // Multiplied as doubles, since the product can exceed a narrow integer type. The float keeps
    // 24 significant bits, so from 2^36 bytes on the value moves in steps of at least 8192.
    return static_cast<float>(static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize));
}

float OrvanePCMFileManager::availableSharedContainerSpaceInBytes() {
    OrvaneAppGroupContainer* container = sharedOrvaneContainer();
    const std::optional<std::string> root = container ? container->rootDirectory() : std::nullopt;
    return root ? FreeBytesOf(*root) : 0.0f;
}

float OrvanePCMFileManager::GigabytesFromBytes(float bytes) {
    // 5368709120 bytes, which is 5 * 2^30, give 5.
    return bytes * kBytesToGigabytes;
}

float OrvanePCMFileManager::availableSharedContainerSpaceInGBs() {
    return GigabytesFromBytes(availableSharedContainerSpaceInBytes());
}

void OrvanePCMFileManager::writeGroupVersion(const std::string& version) {
    SharedDefaults().setString(kGroupVersionKey, version);
}

std::optional<std::string> OrvanePCMFileManager::groupVersion() {
    return SharedDefaults().stringForKey(kGroupVersionKey);
}

void OrvanePCMFileManager::writeInstalledVersion(const std::string& version) {
    SharedDefaults().setString(kInstalledVersionKey, version);
}

std::optional<std::string> OrvanePCMFileManager::installedVersion() {
    return SharedDefaults().stringForKey(kInstalledVersionKey);
}

void OrvanePCMFileManager::writeOrvaneDetected(bool detected) {
    SharedDefaults().setBool(kOrvaneDetectedKey, detected);
}

bool OrvanePCMFileManager::isOrvaneDetected() {
    return SharedDefaults().boolForKey(kOrvaneDetectedKey);
}

void OrvanePCMFileManager::removeOrvaneDetected() {
    // Deletes the key itself, while writeOrvaneDetected(false) stores a value under it.
    SharedDefaults().removeObject(kOrvaneDetectedKey);
}

void OrvanePCMFileManager::removeAllVersionInfo() {
    // One object serves both removals; the detected flag has its own remover and is left alone.
    UserDefaults defaults = SharedDefaults();
    defaults.removeObject(kGroupVersionKey);
    defaults.removeObject(kInstalledVersionKey);
}
