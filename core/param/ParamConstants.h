// Sizes and texts shared by the parameter formatters.
#pragma once

#include <cstddef>

namespace vesk::param {

// The integer and float formatters print into a buffer of this size: at most 15 characters.
inline constexpr std::size_t kFormatBufferSize = 16;
// Shown by the table formatter for positions beyond its visible entries.
inline constexpr const char* kNotAvailableText = "N/A";

} // namespace vesk::param
