// Reads and writes property lists in their XML form, or the binary form (libplist). Readers check sizes and
// nesting and report a clear error; file writes go to a temporary file renamed into place.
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
    // Strings and keys must be UTF-8 without NUL characters (the only text both forms hold whole, and
    // the only text the readers accept): a value with any other text gives an empty result and `error`.
    // Whether a text is UTF-8 without a NUL character: what strings and keys may hold.
    static bool isText(std::string_view text);
    // Whether every string and key of the value is such text (and its nesting is within the limit).
    static bool isWritable(const PropertyValue& value);
    static std::string toXml(const PropertyValue& value, std::string* error = nullptr);
    // The binary form ("bplist00"); the only form that holds UIDs.
    static std::string toBinary(const PropertyValue& value, std::string* error = nullptr);
    // Parses XML (a binary property list is accepted too). Dates become real numbers (seconds since
    // 2001-01-01); UIDs are kept.
    static std::optional<PropertyValue> fromXml(std::string_view bytes, std::string* error = nullptr);

    static std::optional<PropertyValue> readFile(const std::filesystem::path& path,
                                                 std::string* error = nullptr);
    // Refuses (illegal_byte_sequence, nothing written) a value whose text toXml refuses.
    static std::error_code writeFile(const std::filesystem::path& path, const PropertyValue& value);
};

} // namespace orvane::platform::foundation
