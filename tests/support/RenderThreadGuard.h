// Render-thread guard for tests: while a guard lives on a thread, that thread is a render thread, and
// every allocation or free, every waiting lock and every file open, stat, read or close made on it is counted
// as a violation. Tests arm a guard around each render call and expect no violations.
//
// How calls are seen: the allocation calls are interposed (malloc and its family) in the plain build;
// under a sanitizer, which owns the allocator, its malloc and free hooks count instead (they see every
// allocation, operator new included). Lock, condition-wait and file calls are interposed in every
// build and forward to the next definition (the sanitizer's interceptor or the C library).
//
// Set ORVANE_RENDER_GUARD_ABORT=1 to stop the process at the first violation (for a debugger's stack).
#pragma once

#include <string>

namespace orvane::testing {

class RenderThreadGuard {
public:
    RenderThreadGuard();  // arms the calling thread (guards nest)
    ~RenderThreadGuard(); // disarms it
    RenderThreadGuard(const RenderThreadGuard&) = delete;
    RenderThreadGuard& operator=(const RenderThreadGuard&) = delete;
};

struct RenderThreadViolations {
    long allocations = 0;
    long frees = 0;
    long waitingLocks = 0;
    long fileAccesses = 0;
    long total() const;
};

// Totals since the last reset, over all threads.
RenderThreadViolations renderThreadViolations();
void resetRenderThreadViolations();
// A short description of the last violation (for failure messages), "none" when there was none.
const char* lastRenderThreadViolation();
// The totals and the last violation as one line, for failure messages.
std::string renderThreadViolationSummary();

} // namespace orvane::testing
