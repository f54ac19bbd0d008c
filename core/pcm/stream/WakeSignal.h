// A sequence word that one thread bumps and another can sleep on with a bounded wait. Notifying
// takes no lock and makes a system call only when somebody sleeps, so the audio thread may notify;
// waiting never misses a notification made after the waiter read the sequence.
#pragma once

#include <atomic>
#include <cstdint>

namespace vesk::bramel::PCM::VirtualPCM {

class WakeSignal {
public:
    // The current sequence; pass it to Wait after checking the condition being waited for.
    std::uint32_t Sequence() const { return sequence_.load(std::memory_order_seq_cst); }
    // Bumps the sequence and wakes every sleeper.
    void Notify();
    // Sleeps until the sequence differs from `seen` or `timeoutNanoseconds` have passed (a negative
    // timeout: until the sequence differs).
    void Wait(std::uint32_t seen, long timeoutNanoseconds);

private:
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::uint32_t> sleepers_{0};
};

} // namespace vesk::bramel::PCM::VirtualPCM
