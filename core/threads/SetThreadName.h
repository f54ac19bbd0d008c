// Names the calling thread (names longer than the system keeps are shortened deterministically).
#pragma once

#include <string>

namespace vesk::nubix {

void set_thread_name(const std::string& name);

} // namespace vesk::nubix
