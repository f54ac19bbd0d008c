/*
 * Counts main run loop wake-ups in a non-blocking eventfd: the hook adds one per wake, and clear()
 * takes the whole count back to zero in one read.
 */
#include "app/shell/RunLoopWakeFd.h"

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vesk::morv {

RunLoopWakeFd::RunLoopWakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0)
        return;
    orvane::platform::foundation::RunLoop::main().setWakeHook([fd = fd_] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written =
            ::write(fd, &one, sizeof one); // a full counter already says enough
    });
}

RunLoopWakeFd::~RunLoopWakeFd() {
    if (fd_ < 0)
        return;
    // The hook goes before the descriptor is closed, so later wakes cannot write to a closed or
    // reused number.
    orvane::platform::foundation::RunLoop::main().setWakeHook({});
    ::close(fd_);
}

void RunLoopWakeFd::clear() {
    std::uint64_t count = 0;
    if (fd_ >= 0) [[maybe_unused]]
        const ssize_t read = ::read(fd_, &count, sizeof count);
}

} // namespace vesk::morv
