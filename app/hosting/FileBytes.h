// Whole-file reads with a size limit, for the app's small data files (bundle chunks, user programs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::morv {

// The bytes of the regular file at `path`; none when it is not a regular file, can't be read or is
// larger than `maxBytes`.
std::optional<std::string> readFileBytes(const std::string& path, std::uintmax_t maxBytes);

} // namespace vesk::morv
