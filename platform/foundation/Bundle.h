// The main bundle: the folder of the program's installed (or built) resources, its resource lookup by
// file name and its information dictionary (Info.plist in that folder).
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform::foundation {

class Bundle {
public:
    // The resource folder of the main bundle (Paths::bundleResourceDirectory, read at each call).
    static std::filesystem::path resourceDirectory();

    // The path of resource `name` with extension `extension` (without dot; empty when `name` has it
    // already), in `subdirectory` of the resource folder or its top; nothing when no regular file is
    // there. Names and subfolders that would leave the resource folder give nothing.
    static std::optional<std::filesystem::path>
    pathForResource(std::string_view name, std::string_view extension, std::string_view subdirectory = {});
    // The regular files of a resource subfolder with the given extension (all files for an empty one),
    // sorted by name.
    static std::vector<std::filesystem::path> pathsForResources(std::string_view extension,
                                                                std::string_view subdirectory);

    // A value of the information dictionary; nothing when the file or the key is missing.
    static std::optional<PropertyValue> infoDictionaryValue(const std::string& key);
};

} // namespace orvane::platform::foundation
