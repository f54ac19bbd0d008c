// The settings screens' texts that are looked up by key.
#pragma once

#include <string>
#include <string_view>

namespace vesk::bramel {

// The text of a key; the key itself when there is none.
std::string BramelSettingsText(std::string_view key);

} // namespace vesk::bramel
