/*
 * Works out the user's language list from a process-wide override or, when that is empty, from the
 * environment. Both sources pass through languageTag, so results are hyphenated and names that
 * mean no language drop out. A mutex guards the override; the environment is read without it.
 */
#include "platform/foundation/Locale.h"

#include <cstdlib>
#include <mutex>

namespace orvane::platform::foundation {

namespace {

constexpr const char* kLanguageListVariable = "LANGUAGE";
constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

std::string_view env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

std::mutex g_overrideMutex;
std::vector<std::string> g_override;

} // namespace

// Names are converted before the lock is taken, and a list that converts to nothing, such as
// {"C"}, also clears the override.
void Locale::setPreferredLanguages(const std::vector<std::string>& languages) {
    std::vector<std::string> tags;
    for (const std::string& name : languages) {
        std::string tag = languageTag(name);
        if (!tag.empty()) {
            tags.push_back(std::move(tag));
        }
    }
    const std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_override = std::move(tags);
}

std::string Locale::languageTag(std::string_view localeName) {
    const auto end = localeName.find_first_of(".@");
    std::string tag(localeName.substr(0, end));
    if (tag.empty() || tag == "C" || tag == "POSIX") {
        return {};
    }
    for (char& c : tag) {
        if (c == '_') {
            c = '-';
        }
    }
    return tag;
}

std::vector<std::string> Locale::preferredLanguages() {
    {
        const std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (!g_override.empty()) {
            return g_override;
        }
    }
    std::vector<std::string> languages;
    std::string_view list = env(kLanguageListVariable);
    while (!list.empty()) {
        const auto colon = list.find(':');
        std::string tag = languageTag(list.substr(0, colon));
        if (!tag.empty()) {
            languages.push_back(std::move(tag));
        }
        // For "ja_JP:en" the first pass takes "ja_JP" and leaves "en"; the second finds no colon
        // and empties the list, which ends the loop.
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    if (!languages.empty()) {
        return languages;
    }
    for (const char* variable : kLocaleVariables) {
        const std::string_view value = env(variable);
        if (value.empty()) {
            continue;
        }
        std::string tag = languageTag(value);
        if (!tag.empty()) {
            languages.push_back(std::move(tag));
        }
        // The first variable with a value decides even when it yields no tag: LC_ALL=C hides
        // LANG=ja_JP and the result is empty.
        break;
    }
    return languages;
}

} // namespace orvane::platform::foundation
