// vesk::morv::MemoryBlock: an owned, resizable byte buffer from the C allocator (null while empty).
#pragma once

#include <cstdint>

namespace vesk::morv {

class MemoryBlock {
public:
    // A block of `size` bytes, zero-filled when `clear` is set; size 0 gives a null buffer.
    explicit MemoryBlock(std::uint64_t size = 0, bool clear = false);
    MemoryBlock(const MemoryBlock& other);
    MemoryBlock(MemoryBlock&& other) noexcept;
    MemoryBlock& operator=(const MemoryBlock& other);
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    ~MemoryBlock();

    // Resizes keeping the contents up to the smaller size; with `clear`, bytes added by growing are zeroed.
    void setSize(std::uint64_t newSize, bool clear);
    // Copies `count` bytes from `source` to `destOffset`, clipped at the block's end. Offsets outside
    // 0..size copy nothing.
    void copyFrom(const void* source, std::int64_t destOffset, std::uint64_t count);
    // Copies `count` bytes starting at `sourceOffset` to `destination`; bytes of the section that lie
    // before the block's start or past its end come out as zeros.
    void copyTo(void* destination, std::int64_t sourceOffset, std::uint64_t count) const;
    // Removes `length` bytes at `offset`: the tail moves down and the block shrinks (released when it
    // becomes empty); a section reaching past the end cuts the block at `offset`. An offset outside
    // 0..size removes nothing.
    void removeSection(std::uint64_t offset, std::uint64_t length);

    void* data = nullptr;
    std::uint64_t size = 0;
};

} // namespace vesk::morv
