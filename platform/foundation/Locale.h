// The user's preferred languages, most preferred first, as language tags ("ja-JP", "en"). Read anew on
// every call from LANGUAGE (a colon-separated list), or else the first set of LC_ALL, LC_MESSAGES and
// LANG ("ja_JP.UTF-8" gives "ja-JP"); "C" and "POSIX" name no language. A program (a test, the screenshot
// tool) may set the list instead, for every thread at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform::foundation {

class Locale {
public:
    static std::vector<std::string> preferredLanguages();
    // Replaces what the environment says by `languages` (locale names or tags); empty: the environment
    // again.
    static void setPreferredLanguages(const std::vector<std::string>& languages);
    // "ja_JP.UTF-8@x" -> "ja-JP"; empty for "C", "POSIX" and empty values.
    static std::string languageTag(std::string_view localeName);
};

} // namespace orvane::platform::foundation
