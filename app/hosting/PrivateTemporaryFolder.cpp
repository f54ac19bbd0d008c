/*
 * Makes uniquely named folders with mkdtemp; the owning class deletes its folder when it goes out
 * of scope.
 */
#include "app/hosting/PrivateTemporaryFolder.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

namespace vesk::morv {

namespace fs = std::filesystem;
using orvane::platform::foundation::FileManager;
using orvane::platform::foundation::Paths;

std::optional<std::string> makePrivateTemporaryFolder(const std::string& prefix) {
    const fs::path base = Paths::runtimeDirectory();
    std::error_code ec;
    fs::create_directories(base, ec);
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer.data());
}

PrivateTemporaryFolder::PrivateTemporaryFolder(const std::string& prefix)
    : path_(makePrivateTemporaryFolder(prefix).value_or(std::string())) {}

PrivateTemporaryFolder::~PrivateTemporaryFolder() {
    // An empty path marks a folder that could not be made, so there is nothing to remove.
    if (!path_.empty()) {
        FileManager::removeItem(path_);
    }
}

} // namespace vesk::morv
