/*
 * Cleans a name first and judges the result afterwards.
 */
#include "app/hosting/FileNameSafety.h"

namespace vesk::morv {

std::string replaceIllegalPathCharacters(std::string_view name, std::string_view replacement) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\0' || kIllegalPathCharacters.find(c) != std::string_view::npos) {
            out += replacement;
        } else {
            out += c;
        }
    }
    return out;
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The check runs on the replaced text: "a/b" has become "a_b" and is accepted, while dots are not
// illegal characters, so ".." comes through unchanged and must be refused here.
std::optional<std::string> safeFileName(std::string_view name) {
    std::string replaced = replaceIllegalPathCharacters(name);
    if (!isPlainFileName(replaced)) {
        return std::nullopt;
    }
    return replaced;
}

} // namespace vesk::morv
