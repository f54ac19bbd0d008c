// The lock policy of the threads library's pools: a standard mutex and its locks.
#pragma once

#include <mutex>

namespace vesk::nubix::core {

struct mutex_lock_policy {
    using mutex_type = std::mutex;
    using lock_guard = std::lock_guard<std::mutex>;
    using unique_lock = std::unique_lock<std::mutex>;
};

} // namespace vesk::nubix::core
