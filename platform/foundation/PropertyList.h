// Reads and writes property lists in their XML form, or the binary form (libplist). Readers check sizes and nesting and
// report a clear error; file writes go to a temporary file renamed into place.
#pragma once

#include "platform/foundation/PropertyValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::platform::foundation {

class PropertyList {
public:
    static std::string toXml(const PropertyValue& value);
    // The binary form ("bplist00"); the only form that holds UIDs.
    static std::string toBinary(const PropertyValue& value);
    // Parses XML (a binary property list is accepted too). Dates become real numbers (seconds since
    // 2001-01-01); UIDs are kept.
    static std::optional<PropertyValue> fromXml(std::string_view bytes, std::string* error = nullptr);

    static std::optional<PropertyValue> readFile(const std::filesystem::path& path,
                                                 std::string* error = nullptr);
    static std::error_code writeFile(const std::filesystem::path& path, const PropertyValue& value);
};

} // namespace orvane::platform::foundation
