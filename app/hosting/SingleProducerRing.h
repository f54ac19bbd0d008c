// Lock-free ring with one producer thread and one consumer thread (the render thread), of fixed
// capacity, allocated with its owner. Each index names the slot last written or last read; the ring
// holds at most Capacity - 1 entries and a push into a full ring is refused (the caller learns it).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vesk::morv {

template <class Entry, std::size_t Capacity> class SingleProducerRing {
    static_assert(Capacity >= 2, "a ring needs one free slot besides its entries");

public:
    static constexpr std::size_t kCapacity = Capacity;

    SingleProducerRing() = default;
    SingleProducerRing(const SingleProducerRing&) = delete;
    SingleProducerRing& operator=(const SingleProducerRing&) = delete;

    // Producer: copies the entry into the next slot; false (entry dropped) when the ring is full.
    bool push(const Entry& entry) {
        const std::int32_t write = write_.load(std::memory_order_relaxed);
        const std::int32_t slot = next_(write);
        if (slot == read_.load(std::memory_order_acquire)) {
            return false;
        }
        slots_[static_cast<std::size_t>(slot)] = entry;
        write_.store(slot, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest entry, or null when the ring is empty. Stays valid until pop().
    const Entry* peek() const {
        const std::int32_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire)) {
            return nullptr;
        }
        return &slots_[static_cast<std::size_t>(next_(read))];
    }

    // Consumer: releases the oldest entry; false when the ring is empty.
    bool pop() {
        std::int32_t read = read_.load(std::memory_order_relaxed);
        while (read != write_.load(std::memory_order_acquire)) {
            if (read_.compare_exchange_weak(read, next_(read), std::memory_order_acq_rel,
                                            std::memory_order_relaxed)) {
                return true;
            }
        }
        return false;
    }

    // Consumer: copies out and releases the oldest entry; false when the ring is empty.
    bool pop(Entry& out) {
        const Entry* front = peek();
        if (front == nullptr) {
            return false;
        }
        out = *front;
        return pop();
    }

    bool empty() const {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

    std::int32_t writeIndex() const { return write_.load(std::memory_order_acquire); }
    std::int32_t readIndex() const { return read_.load(std::memory_order_acquire); }

private:
    static std::int32_t next_(std::int32_t index) {
        return static_cast<std::int32_t>((static_cast<std::size_t>(index) + 1) % Capacity);
    }

    std::array<Entry, Capacity> slots_{};
    std::atomic<std::int32_t> write_{0};
    std::atomic<std::int32_t> read_{0};
};

} // namespace vesk::morv
