// The fixed user-facing texts of the system, each in English and Japanese, addressed by a small id
// (0..78). Japanese is chosen when the user's first preferred language begins with "ja"; the question is
// asked anew on every call. Constant data: callable from any thread.
#pragma once

#include <cstdint>
#include <string_view>

class OrvaneLocalizedMessage {
public:
    static constexpr std::uint32_t kMessageCount = 79;

    // The text of the id in the current language; empty for an id outside the table.
    static std::string_view getText(std::uint32_t id);
    // The English and Japanese texts of an id, whatever the language.
    static std::string_view englishText(std::uint32_t id);
    static std::string_view japaneseText(std::uint32_t id);

    static bool isPreferredLanguageJapanese();
};
