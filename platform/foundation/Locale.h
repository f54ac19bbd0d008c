// The user's preferred languages, most preferred first, as language tags ("ja-JP", "en"). Read anew on
// every call from LANGUAGE (a colon-separated list), or else the first set of LC_ALL, LC_MESSAGES and
// LANG ("ja_JP.UTF-8" gives "ja-JP"); "C" and "POSIX" name no language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform::foundation {

class Locale {
public:
    static std::vector<std::string> preferredLanguages();
    // "ja_JP.UTF-8@x" -> "ja-JP"; empty for "C", "POSIX" and empty values.
    static std::string languageTag(std::string_view localeName);
};

} // namespace orvane::platform::foundation
