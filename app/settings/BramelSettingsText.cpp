/*
 * Finds a text by scanning a small compile-time table, and returns a copy, so the result does not
 * depend on the key's lifetime.
 */
#include "app/settings/BramelSettingsText.h"

#include <array>
#include <utility>

namespace vesk::bramel {

std::string BramelSettingsText(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kTexts{{
        {"midi_learn_prompt", "Tap a row, then move a control on your MIDI device"},
    }};
    for (const auto& [k, text] : kTexts)
        if (k == key)
            return std::string(text);
    return std::string(key);
}

} // namespace vesk::bramel
