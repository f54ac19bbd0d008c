#include "app/shell/VeskUtil.h"

#include "app/hosting/FileNameSafety.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace vesk::morv {

namespace {

constexpr std::string_view kDocumentsComponent = "Documents";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Splits a trailing " - <digits>" off `name`. Nothing is split when the digits don't fit an int64 below
// its largest value (so that N + 1 still fits).
std::string splitNumberSuffix(std::string_view name, std::int64_t& number) {
    number = 0;
    std::size_t digits = name.size();
    while (digits > 0 && isDigit(name[digits - 1])) {
        --digits;
    }
    if (digits == name.size() || digits < VeskUtil::kNumberSeparator.size() ||
        name.substr(digits - VeskUtil::kNumberSeparator.size(), VeskUtil::kNumberSeparator.size()) !=
            VeskUtil::kNumberSeparator) {
        return std::string(name);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(name.data() + digits, name.data() + name.size(), value);
    if (error != std::errc() || end != name.data() + name.size() ||
        value == std::numeric_limits<std::int64_t>::max()) {
        return std::string(name);
    }
    number = value;
    return std::string(name.substr(0, digits - VeskUtil::kNumberSeparator.size()));
}

} // namespace

std::string VeskUtil::stringByReplacingIllegalPathCharacters(std::string_view name,
                                                             std::string_view replacement) {
    return replaceIllegalPathCharacters(name, replacement);
}

std::string VeskUtil::baseFileName(std::string_view name, std::int64_t& index) {
    return splitNumberSuffix(name, index);
}

std::string VeskUtil::coreName(std::string_view name, std::int64_t& number) {
    std::string base = splitNumberSuffix(name, number);
    number += 1;
    return base;
}

std::string VeskUtil::nextNumberedName(std::string_view fileName) {
    const fs::path path{std::string(fileName)};
    std::int64_t number = 0;
    std::string next = coreName(path.stem().string(), number);
    next += kNumberSeparator;
    next += std::to_string(number);
    next += path.extension().string(); // with its dot; empty without extension
    return next;
}

fs::path VeskUtil::getGoodPath(const fs::path& path) {
    fs::path candidate = path;
    // Each round raises the number of the same base, so the walk ends at the first free name. A folder
    // that can't be searched ends the walk at once; writing there then fails and is reported.
    for (;;) {
        std::error_code error;
        const fs::file_type type = fs::symlink_status(candidate, error).type();
        if (type == fs::file_type::not_found || type == fs::file_type::none) {
            break;
        }
        candidate = candidate.parent_path() / nextNumberedName(candidate.filename().string());
    }
    return candidate;
}

std::string VeskUtil::stringByDeletingPathToDocuments(std::string_view path) {
    const fs::path full{std::string(path)};
    fs::path below;
    bool found = false;
    for (const fs::path& component : full) {
        if (found) {
            if (!component.empty()) {
                below /= component;
            }
        } else if (component == kDocumentsComponent) {
            found = true;
        }
    }
    return "/" + below.string();
}

} // namespace vesk::morv
