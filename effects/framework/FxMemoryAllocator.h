// Delay-memory pool of one slot: two equal blocks. Delay-based units reserve their block size when built
// and take the next block, in turn, at every Reset; only the current unit and, during a cross-fade, the
// previous one run, so two blocks of the largest need serve the whole slot. Used from unit constructors
// (building thread) and unit resets (audio thread); it does not lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::bramel::effect {

class FxMemoryAllocator {
public:
    FxMemoryAllocator() = default;
    ~FxMemoryAllocator();

    FxMemoryAllocator(const FxMemoryAllocator&) = delete;
    FxMemoryAllocator& operator=(const FxMemoryAllocator&) = delete;

    // Raises the block size to `bytes` while the pool does not exist yet; ignored afterwards.
    void Reserve(std::uint64_t bytes);
    // Allocates the zero-filled pool (block size x block count bytes) once.
    void EnsureMemory();
    // The next block in turn (allocating the pool on first use). The caller zero-fills what it uses.
    std::uint8_t* TakeBlock();

    bool IsAllocated() const { return allocated_; }
    std::uint64_t BlockCount() const { return blockCount_; }
    std::uint64_t BlockSize() const { return blockSize_; }
    std::uint64_t NextBlock() const { return nextBlock_; }
    const std::uint8_t* Memory() const { return memory_; }

private:
    bool allocated_ = false;
    std::uint64_t blockCount_ = 2;
    std::uint64_t nextBlock_ = 0;
    std::uint64_t blockSize_ = 0;
    std::uint8_t* memory_ = nullptr;
};

} // namespace vesk::bramel::effect
