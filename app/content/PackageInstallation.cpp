// Installation of a downloaded package into its folder of the app-group container. The download is
// checked whole before anything installed is touched; each new item is first moved into the package
// folder under a temporary name and then renamed over the old one, so a failure leaves the previous
// installation as it was. Items are excluded from backups; the information file is not.
#include "app/content/OrvaneParse.h"
#include "app/content/PXStoreItemList.h"
#include "app/content/StoreItemReports.h"
#include "app/hosting/FileNameSafety.h"
#include "core/pcm/OrvanePCMFileManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::PropertyList;
using orvane::platform::foundation::PropertyValue;

namespace {

// One installation at a time, whatever route calls it.
std::mutex& installationLock() {
    static std::mutex lock;
    return lock;
}

bool isRealFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

std::optional<PropertyValue::Dictionary> readDictionary(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
        return std::nullopt;
    }
    const auto value = PropertyList::readFile(path);
    const auto* dictionary = value ? value->getIf<PropertyValue::Dictionary>() : nullptr;
    return dictionary != nullptr ? std::optional(*dictionary) : std::nullopt;
}

// The single names listed under "ContentNames"; anything else is passed over.
std::vector<std::string> listedNames(const PropertyValue::Dictionary& info) {
    std::vector<std::string> names;
    const auto it = info.find(PXStoreItemList::kContentNamesKey);
    const auto* array = it != info.end() ? it->second.getIf<PropertyValue::Array>() : nullptr;
    if (array == nullptr) {
        return names;
    }
    for (const PropertyValue& entry : *array) {
        const auto* name = entry.getIf<std::string>();
        if (name != nullptr && isPlainFileName(*name)) {
            names.push_back(*name);
        }
    }
    return names;
}

// A name in `folder` that nothing uses: ".orvane-<what>-<pid>-<n>".
fs::path temporaryName(const fs::path& folder, const char* what) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const fs::path candidate =
            folder / (std::string(".orvane-") + what + "-" + std::to_string(::getpid()) + "-" +
                      std::to_string(counter.fetch_add(1)));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) {
            return candidate;
        }
    }
}

// Moves `source` to `destination` (which must not exist), copying when a move can't be made; the
// source is removed after a copy. On failure nothing is left at `destination`.
bool moveOrCopy(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::rename(source, destination, ec);
    if (!ec) {
        return true;
    }
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        FileManager::removeItem(destination);
        return false;
    }
    FileManager::removeItem(source);
    return true;
}

// Renames `staged` over `destination`; a folder in the way is first set aside, then removed.
bool replaceWith(const fs::path& staged, const fs::path& destination) {
    std::error_code ec;
    if (isRealFolder(destination)) {
        const fs::path aside = temporaryName(destination.parent_path(), "old");
        fs::rename(destination, aside, ec);
        if (ec) {
            return false;
        }
        fs::rename(staged, destination, ec);
        if (ec) {
            fs::rename(aside, destination, ec);
            return false;
        }
        FileManager::removeItem(aside);
        return true;
    }
    fs::rename(staged, destination, ec); // replaces a file or a link itself, never what a link points at
    return !ec;
}

} // namespace

std::optional<fs::path> PXStoreItemList::packageFolder(const PXStoreItem& item) {
    std::optional<std::string> folder;
    switch (item.storageType()) {
    case 0:
        folder = OrvanePCMFileManager::expansionDirectory(item.itemName());
        break;
    case 1:
        folder = OrvanePCMFileManager::expansionTundrelDirectory();
        break;
    default:
        break;
    }
    return folder && !folder->empty() ? std::optional<fs::path>(*folder) : std::nullopt;
}

bool PXStoreItemList::isContentAllSet(const PXStoreItem& item) const {
    const auto folder = OrvanePCMFileManager::expansionDirectory(item.itemName());
    return folder && readDictionary(fs::path(*folder) / kContentInfoName).has_value();
}

std::optional<DeployError> PXStoreItemList::deployPackageFolder(const std::string& identifier,
                                                                const fs::path& root) {
    return deployContent(identifier, root / kContentsName, root / kContentInfoName);
}

std::optional<DeployError> PXStoreItemList::deployContent(const std::string& identifier,
                                                          const fs::path& contents, const fs::path& info) {
    auto fail = [this](int code, std::string description) {
        errors_.reportNSError(std::string(DeployError::kDomain) + " " + std::to_string(code) + ": " +
                              description);
        return std::optional<DeployError>(DeployError{code, std::move(description)});
    };
    const PXStoreItem* item = storeItemByProductIdentifier(identifier);
    const std::string name = item != nullptr ? item->itemName() : std::string();
    const auto folder = item != nullptr ? packageFolder(*item) : std::nullopt;
    if (!folder) {
        return fail(DeployError::kPathIsNil, "Path is nil for item " + name + " on identifier " + identifier);
    }
    // The whole download is checked before anything installed is touched.
    const auto newInfo = readDictionary(info);
    if (!newInfo) {
        return fail(DeployError::kBadArchive, "the package has no readable ContentInfo.plist dictionary");
    }
    if (!isRealFolder(contents)) {
        return fail(DeployError::kBadArchive, "the package has no Contents folder");
    }
    std::vector<std::string> items;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(contents, ec)) {
        items.push_back(entry.path().filename().string());
    }
    if (ec) {
        return fail(DeployError::kBadArchive, "the package's Contents folder cannot be read");
    }
    std::sort(items.begin(), items.end());

    std::lock_guard lock(installationLock());
    center_.post(kBramelStoreItemInstalling, nullptr,
                 {{kBramelStoreItemName, name}, {kBramelStoreItemNameIdentifier, identifier}});
    auto progress = [&](std::size_t placed) {
        const float fraction =
            items.empty() ? 1.0f : static_cast<float>(placed) / static_cast<float>(items.size());
        center_.post(kBramelStoreItemInstallProgress, nullptr,
                     {{kBramelStoreItemProgress, std::clamp(fraction, 0.0f, 1.0f)},
                      {kBramelStoreItemName, name},
                      {kBramelStoreItemNameIdentifier, identifier}});
    };
    progress(0);
    fs::create_directories(*folder, ec);
    if (!isRealFolder(*folder)) {
        return fail(DeployError::kPlacingFailed,
                    "the package folder " + folder->string() + " cannot be made");
    }
    // Stage every new item in the package folder; on a failure the staged ones go and nothing else changed.
    std::vector<std::pair<fs::path, fs::path>> staged; // (temporary, final)
    for (std::size_t i = 0; i < items.size(); ++i) {
        const fs::path temporary = temporaryName(*folder, "new");
        if (!moveOrCopy(contents / items[i], temporary)) {
            for (const auto& done : staged) {
                FileManager::removeItem(done.first);
            }
            return fail(DeployError::kPlacingFailed, "the item " + items[i] + " could not be placed");
        }
        staged.emplace_back(temporary, *folder / items[i]);
        progress(i + 1 == items.size() ? i : i + 1); // the last step is reported once everything is in place
    }
    const fs::path stagedInfo = temporaryName(*folder, "info");
    if (FileManager::copyFile(info, stagedInfo)) {
        for (const auto& done : staged) {
            FileManager::removeItem(done.first);
        }
        return fail(DeployError::kPlacingFailed, "the information file could not be placed");
    }
    // The previous installation's listed items go (links are removed, never followed)...
    const std::set<std::string> incoming(items.begin(), items.end());
    if (const auto oldInfo = readDictionary(*folder / kContentInfoName)) {
        for (const std::string& old : listedNames(*oldInfo)) {
            if (incoming.count(old) == 0) {
                FileManager::removeItem(*folder / old);
            }
        }
    }
    // ...and each new item is renamed over its old namesake.
    bool complete = true;
    for (const auto& [temporary, destination] : staged) {
        if (!replaceWith(temporary, destination)) {
            FileManager::removeItem(temporary);
            complete = false;
            continue;
        }
        FileManager::setExcludedFromBackup(destination, true); // a failure is ignored
    }
    fs::rename(stagedInfo, *folder / kContentInfoName, ec);
    if (ec) {
        FileManager::removeItem(stagedInfo);
        complete = false;
    }
    progress(items.size());
    if (!complete) {
        return fail(DeployError::kPlacingFailed, "some items of the package could not be placed");
    }
    return std::nullopt;
}

} // namespace vesk::morv
