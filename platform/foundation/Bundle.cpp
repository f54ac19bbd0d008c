/*
 * Resolves resource names against the bundle folder and looks up keys in its information
 * dictionary. Both lookups first check that the relative parts cannot climb out of the folder,
 * then ask the file system. Nothing is cached, so each call sees the files as they are now.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>

namespace orvane::platform::foundation {

namespace fs = std::filesystem;

namespace {

// True when a relative path stays inside its base: no root, no "..".
bool staysInside(const fs::path& relative) {
    // Joining an absolute path with operator/ would replace the resource folder altogether.
    if (relative.has_root_path()) {
        return false;
    }
    for (const auto& part : relative) {
        // Whole components are compared, so a name such as "a..b" is still accepted.
        if (part == "..") {
            return false;
        }
    }
    return true;
}

} // namespace

fs::path Bundle::resourceDirectory() {
    return Paths::bundleResourceDirectory();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view extension,
                                                std::string_view subdirectory) {
    if (name.empty()) {
        return std::nullopt;
    }
    std::string file(name);
    if (!extension.empty()) {
        file += ".";
        file += extension;
    }
    const fs::path sub(subdirectory);
    const fs::path leaf(file);
    if (!staysInside(sub) || !staysInside(leaf)) {
        return std::nullopt;
    }
    const fs::path path = resourceDirectory() / sub / leaf;
    // With an error code the check does not throw; a missing file simply counts as not regular.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    return path;
}

std::vector<fs::path> Bundle::pathsForResources(std::string_view extension, std::string_view subdirectory) {
    std::vector<fs::path> out;
    const fs::path sub(subdirectory);
    if (!staysInside(sub)) {
        return out;
    }
    std::error_code ec;
    fs::directory_iterator it(resourceDirectory() / sub, ec);
    if (ec) {
        return out;
    }
    // extension() returns the dot and only the last part: "a.tar.gz" is found under "gz", not
    // under "tar.gz".
    const std::string wanted = extension.empty() ? std::string() : "." + std::string(extension);
    for (const auto& entry : it) {
        std::error_code entryEc;
        if (!entry.is_regular_file(entryEc)) {
            continue;
        }
        if (wanted.empty() || entry.path().extension() == wanted) {
            out.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<PropertyValue> Bundle::infoDictionaryValue(const std::string& key) {
    auto info = PropertyList::readFile(resourceDirectory() / kInfoDictionaryFileName);
    // A file that cannot be read and one whose top level is not a dictionary are treated alike.
    const auto* dict = info ? info->getIf<PropertyValue::Dictionary>() : nullptr;
    if (!dict) {
        return std::nullopt;
    }
    if (auto it = dict->find(key); it != dict->end()) {
        // Returned as a copy, since the dictionary belongs to the local `info`.
        return it->second;
    }
    return std::nullopt;
}

} // namespace orvane::platform::foundation
