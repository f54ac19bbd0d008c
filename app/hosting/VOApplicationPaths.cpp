/*
 * Builds the app's folder and file paths from the platform's Documents and Library roots, as plain
 * strings. Folders that must exist pass through one helper that creates them on demand, whereas
 * the edit buffer folder is made once, remembered and shared by later calls.
 */
#include "app/hosting/VOApplicationPaths.h"

#include <mutex>
#include <system_error>

#include "app/hosting/AppFolderConstants.h"
#include "app/hosting/FileNameSafety.h"
#include "app/hosting/PrivateTemporaryFolder.h"
#include "platform/foundation/Paths.h"

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::foundation::Paths;

namespace {

// Makes the folder with its parents when nothing (not even a dangling link) is at the path.
std::string ensured(const fs::path& path) {
    // The error code overloads report failure without throwing. The code is then dropped and the
    // path returned regardless, so a caller learns of a failed creation only when it uses the
    // folder.
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        fs::create_directories(path, ec);
    }
    return path.string();
}

} // namespace

std::string VOApplicationPaths::applicationDocumentsDirectory() {
    return Paths::documentsDirectory().string();
}

std::string VOApplicationPaths::applicationVoicingBackupDirectory() {
    return ensured(Paths::documentsDirectory() / appfolders::kVoicingBackupFolder);
}

std::string VOApplicationPaths::applicationHiddenDataDirectory() {
    return Paths::libraryDirectory().string();
}

std::string VOApplicationPaths::applicationUserProgramsDirectory() {
    return ensured(Paths::libraryDirectory() / appfolders::kUserProgramsFolder);
}

std::string VOApplicationPaths::applicationEditBufferDirectory() {
    static std::mutex mutex;
    static std::string folder;
    // Checking and making the folder happen under one lock, so two threads asking at once get the
    // same folder.
    std::lock_guard lock(mutex);
    std::error_code ec;
    // symlink_status does not follow links, so a link now standing at the remembered path is not
    // accepted as the folder and a new one is made.
    if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec))) {
        // A failure leaves the string empty, which makes the next call try again.
        folder = makePrivateTemporaryFolder(appfolders::kEditBufferFolder).value_or(std::string());
    }
    return folder;
}

std::string VOApplicationPaths::userProgramFilePath(const std::string& pluginName) {
    const std::string fileName = pluginName + appfolders::kUserProgramFileSuffix;
    // The names are tested before the folder is asked for, so a refused name creates nothing on
    // disk.
    if (!isPlainFileName(pluginName) || !isPlainFileName(fileName)) {
        return {};
    }
    return (fs::path(applicationUserProgramsDirectory()) / fileName).string();
}

std::string OrvaneApplicationPaths::documentsDirectory() {
    return Paths::documentsDirectory().string();
}

std::string OrvaneApplicationPaths::hiddenDataDirectory() {
    return Paths::libraryDirectory().string();
}

std::string OrvaneApplicationPaths::hiddenResourceDirectory(bool create) {
    const fs::path path = Paths::libraryDirectory() / appfolders::kResourceFolder;
    return create ? ensured(path) : path.string();
}

void OrvaneApplicationPaths::ensureDirectory(const std::string& path) {
    ensured(path);
}

} // namespace vesk::morv
