/*
 * Passes the name on to the platform layer, which does the naming.
 */
#include "core/threads/SetThreadName.h"

#include "platform/dispatch/ThreadName.h"

namespace vesk::nubix {

void set_thread_name(const std::string& name) {
    orvane::platform::dispatch::ThreadName::setCurrent(name);
}

} // namespace vesk::nubix
