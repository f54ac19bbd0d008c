// Names and defaults of the threads library.
#pragma once

#include <cstdint>

namespace vesk::nubix::core {

// Name of a pool whose creator gives none; worker i is named this, a blank and i.
inline constexpr const char* kUnnamedPoolName = "PriorityThreadPool [unnamed]";
// Priority of a plain post.
inline constexpr std::uint64_t kDefaultTaskPriority = 0;

} // namespace vesk::nubix::core
