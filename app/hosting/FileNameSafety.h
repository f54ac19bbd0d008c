// Turning names that come from users and archives into single file names: the characters that are
// illegal in file names are replaced, and names that would not name a file of their own are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::morv {

// The nine characters that are illegal in the app's file names: " \ / < > ? : * |
inline constexpr std::string_view kIllegalPathCharacters = "\"\\/<>?:*|";

// A copy of `name` with every illegal character (and NUL) replaced by `replacement`.
std::string replaceIllegalPathCharacters(std::string_view name, std::string_view replacement = "_");

// True for a name that names one entry of a folder: not empty, not "." or "..", no "/" and no NUL.
bool isPlainFileName(std::string_view name);

// The name with illegal characters replaced, or none when the result is "", "." or "..".
std::optional<std::string> safeFileName(std::string_view name);

} // namespace vesk::morv
