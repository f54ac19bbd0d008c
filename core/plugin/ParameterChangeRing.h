// Lock-free single-producer single-consumer ring of parameter changes that travels with a process
// record from the thread that sets parameters to the render thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vesk::morv {

// One ring entry (24 bytes): the parameter index (-1 while unused), the normalised value, then
// bytes that no consumer reads.
struct ParameterChangeEntry {
    std::int32_t index = -1;
    float value = 0.0f;
    std::uint8_t reserved[16] = {};
};
static_assert(sizeof(ParameterChangeEntry) == 24);

class ParameterChangeRing {
public:
    static constexpr std::uint64_t kProcessorCapacity = 512; // the parameter ring of a process record
    static constexpr std::uint64_t kSecondCapacity = 128;    // the second ring of a process record

    explicit ParameterChangeRing(std::uint64_t capacity);

    ParameterChangeRing(const ParameterChangeRing&) = delete;
    ParameterChangeRing& operator=(const ParameterChangeRing&) = delete;

    std::uint64_t capacity() const { return capacity_; }
    const ParameterChangeEntry* entries() const { return entries_.get(); }

    // Producer side: false when the ring is full (it holds at most capacity - 1 changes).
    bool push(std::int32_t index, float value);
    // Consumer side: takes the entry after the read index; false when the ring is empty.
    bool pop(ParameterChangeEntry& out);
    bool empty() const;

    // The read index names the last consumed entry, the write index the last written one.
    std::uint64_t writeIndex() const { return writeIndex_.load(std::memory_order_acquire); }
    std::uint64_t readIndex() const { return readIndex_.load(std::memory_order_acquire); }

private:
    std::uint64_t next_(std::uint64_t position) const;

    std::uint64_t capacity_;
    std::unique_ptr<ParameterChangeEntry[]> entries_;
    std::atomic<std::uint64_t> writeIndex_{0};
    std::atomic<std::uint64_t> readIndex_{0};
};

} // namespace vesk::morv
