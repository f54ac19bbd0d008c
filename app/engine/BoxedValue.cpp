/*
 * Prints an assertion-style message to stderr and aborts, so get() never dereferences a null
 * holder.
 */
#include "app/engine/BoxedValue.h"

#include <cstdio>
#include <cstdlib>

namespace vesk::nubix::core::boxed {

void failTypedHolder() {
    std::fprintf(stderr, "BoxedValue:150: get: Assertion `typed_holder' failed.\n");
    std::abort();
}

} // namespace vesk::nubix::core::boxed
