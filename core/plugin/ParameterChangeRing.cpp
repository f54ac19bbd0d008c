/*
 * Passes parameter changes from one thread to another through two indices that advance modulo the
 * capacity. push fills the entry before it publishes the write index, and pop copies the entry
 * before it moves the read index on, which frees the slot for reuse.
 */
#include "core/plugin/ParameterChangeRing.h"

namespace vesk::morv {

ParameterChangeRing::ParameterChangeRing(std::uint64_t capacity)
    : capacity_(capacity), entries_(capacity > 0 ? new ParameterChangeEntry[capacity] : nullptr) {}

std::uint64_t ParameterChangeRing::next_(std::uint64_t position) const {
    return capacity_ == 0 ? position + 1 : (position + 1) % capacity_;
}

bool ParameterChangeRing::push(std::int32_t index, float value) {
    if (capacity_ == 0) {
        return false;
    }
    const std::uint64_t write = writeIndex_.load(std::memory_order_relaxed);
    // One slot stays free so that equal indices can only mean empty. With capacity 512 and both
    // indices at 0, 511 pushes fit; the next one finds slot 0 equal to the read index.
    const std::uint64_t slot = next_(write);
    if (slot == readIndex_.load(std::memory_order_acquire)) {
        return false; // full: the slot is the one the consumer reads last
    }
    entries_[slot].index = index;
    entries_[slot].value = value;
    writeIndex_.store(slot, std::memory_order_release);
    return true;
}

bool ParameterChangeRing::pop(ParameterChangeEntry& out) {
    if (capacity_ == 0) {
        return false;
    }
    std::uint64_t read = readIndex_.load(std::memory_order_relaxed);
    for (;;) {
        if (read == writeIndex_.load(std::memory_order_acquire)) {
            return false;
        }
        const std::uint64_t slot = next_(read);
        out = entries_[slot];
        // A weak exchange may fail without cause; read is then reloaded and the entry copied
        // again.
        if (readIndex_.compare_exchange_weak(read, slot, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
            return true;
        }
    }
}

bool ParameterChangeRing::empty() const {
    return readIndex_.load(std::memory_order_acquire) == writeIndex_.load(std::memory_order_acquire);
}

} // namespace vesk::morv
