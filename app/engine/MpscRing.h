// Bounded lock-free ring for many producers and one consumer. A producer reserves its slot by
// compare-and-swap on the write counter before it writes, so two producers never write one slot; the
// slot's sequence number tells the consumer when the entry is complete. Like the engine's other rings
// it keeps one slot free: a ring of N slots holds at most N - 1 entries, and a push to a full ring is
// dropped. Pushing never waits; a consumer that meets a slot still being written stops there and sees
// it at its next look. Entries are plain data, so neither side allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vesk::bramel {

template <typename T, std::size_t Capacity> class MpscRing {
    static_assert(Capacity >= 2, "a ring needs room for one entry and one free slot");
    static_assert(std::is_trivially_copyable_v<T>, "ring entries are plain data");

public:
    static constexpr std::size_t kCapacity = Capacity;
    static constexpr std::size_t kUsable = Capacity - 1;

    // Constant-initialisable, so process-wide rings exist before any code runs.
    constexpr MpscRing() = default;
    MpscRing(const MpscRing&) = delete;
    MpscRing& operator=(const MpscRing&) = delete;

    // Any thread. False (and nothing stored) when the ring is full.
    bool push(const T& value) noexcept {
        for (;;) {
            // The read counter first: the write counter loaded after it is never behind it.
            const std::uint64_t read = read_.load(std::memory_order_acquire);
            std::uint64_t position = write_.load(std::memory_order_acquire);
            if (position - read >= kUsable)
                return false;
            Slot& slot = slots_[position % Capacity];
            // The consumer frees a slot before it publishes the read counter past it, so a slot within
            // the usable window is free; a changed sequence means another producer moved on meanwhile.
            if (slot.sequence.load(std::memory_order_acquire) != freeMark_(position))
                continue;
            if (write_.compare_exchange_weak(position, position + 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
                slot.value = value;
                slot.sequence.store(freeMark_(position) + 1, std::memory_order_release);
                return true;
            }
        }
    }

    // Consumer only: the oldest complete entry, or null when there is none (yet).
    const T* front() const noexcept {
        const std::uint64_t position = read_.load(std::memory_order_relaxed);
        const Slot& slot = slots_[position % Capacity];
        if (slot.sequence.load(std::memory_order_acquire) != freeMark_(position) + 1)
            return nullptr;
        return &slot.value;
    }

    // Consumer only: drops the entry front() returned.
    void pop() noexcept {
        const std::uint64_t position = read_.load(std::memory_order_relaxed);
        slots_[position % Capacity].sequence.store(freeMark_(position) + 2, std::memory_order_release);
        read_.store(position + 1, std::memory_order_release);
    }

    // Consumer only: copies out and removes the oldest entry; false when there is none.
    bool pop(T& out) noexcept {
        const T* entry = front();
        if (entry == nullptr)
            return false;
        out = *entry;
        pop();
        return true;
    }

    // Entries pushed and not yet taken (approximate while producers run).
    std::size_t size() const noexcept {
        const std::uint64_t write = write_.load(std::memory_order_acquire);
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        return write > read ? static_cast<std::size_t>(write - read) : 0;
    }
    bool empty() const noexcept { return size() == 0; }

    // Any thread: how many entries were ever stored, and how many the consumer has taken. Pushes are
    // taken in the order their slots were reserved, so once taken() reaches a value that pushed() gave
    // after a push, that push and every one before it have been taken.
    std::uint64_t pushed() const noexcept { return write_.load(std::memory_order_acquire); }
    std::uint64_t taken() const noexcept { return read_.load(std::memory_order_acquire); }

private:
    // A slot's sequence counts its uses: 2L when free for lap L (= position / Capacity), 2L + 1 once
    // written in that lap. Every slot starts free for lap 0, so the ring needs no set-up.
    static constexpr std::uint64_t freeMark_(std::uint64_t position) noexcept {
        return 2 * (position / Capacity);
    }

    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        T value{};
    };

    std::array<Slot, Capacity> slots_;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
};

} // namespace vesk::bramel
