#include "core/pcm/stream/WakeSignal.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::bramel::PCM::VirtualPCM {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the futex word must be a plain 32-bit word");

void WakeSignal::Notify() {
    sequence_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) {
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&sequence_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
                nullptr, 0);
    }
}

void WakeSignal::Wait(std::uint32_t seen, long timeoutNanoseconds) {
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (sequence_.load(std::memory_order_seq_cst) == seen) {
        timespec timeout{timeoutNanoseconds / 1'000'000'000L, timeoutNanoseconds % 1'000'000'000L};
        // The kernel sleeps only while the word still holds `seen`, so a Notify between the load
        // above and this call is never lost.
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&sequence_), FUTEX_WAIT_PRIVATE, seen,
                timeoutNanoseconds < 0 ? nullptr : &timeout, nullptr, 0);
    }
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
}

} // namespace vesk::bramel::PCM::VirtualPCM
