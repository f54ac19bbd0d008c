/*
 * Resolves each root folder through a chain of environment variables that ends in a fixed or
 * derived default. An override names the folder itself, while the XDG data and config variables
 * are bases to which folder names are appended. Only containerForAppGroup and
 * makeProcessScratchDirectory create folders; the latter also keeps a process-wide list of them
 * for removal at exit.
 */
#include "platform/foundation/Paths.h"

#include "platform/foundation/FoundationConstants.h"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#ifndef ORVANE_DEFAULT_BUNDLE_DIR
#define ORVANE_DEFAULT_BUNDLE_DIR "/usr/share/orvane"
#endif

namespace orvane::platform::foundation {

namespace fs = std::filesystem;

namespace {

// An environment variable's value when it is set to an absolute path (relative values are ignored, as
// the XDG rules ask).
std::optional<fs::path> envPath(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails this test too, since its first character is the terminator, so it
    // counts as unset.
    if (!value || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

} // namespace

fs::path Paths::homeDirectory() {
    if (auto home = envPath(kEnvHome)) {
        return *home;
    }
    // getpwuid_r puts the strings of pw in this buffer, so the path must be built from pw_dir
    // before the buffer goes out of scope. A zero return with a null result means the user has no
    // entry.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir) {
        return fs::path(result->pw_dir);
    }
    // temporaryDirectory does not call back here, so this last resort can't loop.
    return temporaryDirectory();
}

fs::path Paths::dataHome() {
    if (auto p = envPath(kEnvXdgDataHome)) {
        return *p;
    }
    return homeDirectory() / ".local" / "share";
}

fs::path Paths::appGroupContainerDirectory() {
    if (auto p = envPath(kEnvAppGroupDir)) {
        return *p;
    }
    return dataHome() / kOrvaneFolderName / kAppGroupFolderName;
}

std::optional<fs::path> Paths::containerForAppGroup(std::string_view groupName) {
    if (groupName.empty()) {
        return std::nullopt;
    }
    // The name is only checked for being non-empty; all groups share this one root.
    const fs::path root = appGroupContainerDirectory();
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec || !fs::is_directory(root, ec)) {
        return std::nullopt;
    }
    return root;
}

fs::path Paths::documentsDirectory() {
    if (auto p = envPath(kEnvDocumentsDir)) {
        return *p;
    }
    return dataHome() / kOrvaneFolderName / kDocumentsFolderName;
}

fs::path Paths::libraryDirectory() {
    if (auto p = envPath(kEnvLibraryDir)) {
        return *p;
    }
    return dataHome() / kOrvaneFolderName / kLibraryFolderName;
}

fs::path Paths::extensionBundleDirectory() {
    if (auto p = envPath(kEnvExtensionBundleDir)) {
        return *p;
    }
    return bundleResourceDirectory();
}

fs::path Paths::runtimeDirectory() {
    if (auto p = envPath(kEnvTemporaryDir)) {
        return *p;
    }
    std::error_code ec;
    // The folder must exist to be chosen; the error_code overload turns a failed check into false
    // instead of an exception.
    if (auto p = envPath(kEnvXdgRuntimeDir); p && fs::is_directory(*p, ec)) {
        return *p;
    }
    return temporaryDirectory();
}

fs::path Paths::bundleResourceDirectory() {
    if (auto p = envPath(kEnvBundleDir)) {
        return *p;
    }
    return fs::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

fs::path Paths::configDirectory() {
    if (auto p = envPath(kEnvConfigDir)) {
        return *p;
    }
    if (auto p = envPath(kEnvXdgConfigHome)) {
        return *p / kOrvaneFolderName;
    }
    return homeDirectory() / ".config" / kOrvaneFolderName;
}

fs::path Paths::temporaryDirectory() {
    if (auto p = envPath(kEnvTemporaryDir)) {
        return *p;
    }
    if (auto p = envPath(kEnvTmpDir)) {
        return *p;
    }
    return fs::path("/tmp");
}

fs::path Paths::makeProcessScratchDirectory(const std::string& prefix) {
    struct Scratch {
        std::mutex mutex;
        std::vector<fs::path> folders;
        pid_t owner = ::getpid();
    };
    // Never destroyed: the removal at exit still reads it.
    static Scratch* const scratch = [] {
        auto* s = new Scratch;
        // Registered inside the static's initializer, so one handler is installed however many
        // folders are made.
        std::atexit([] {
            if (::getpid() != scratch->owner)
                return;
            std::lock_guard lock(scratch->mutex);
            for (const fs::path& folder : scratch->folders) {
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        });
        return s;
    }();
    // Prefix "draw" in process 412 gives "draw-412", and a repeated call with the same prefix
    // gives the same folder.
    const fs::path folder = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::lock_guard lock(scratch->mutex);
    scratch->folders.push_back(folder);
    return folder;
}

} // namespace orvane::platform::foundation
