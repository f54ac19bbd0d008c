/*
 * Manages a heap buffer that one block owns, together with its size in bytes. These functions keep
 * the pointer null whenever the size is 0. Memory comes from the malloc family throughout, which
 * is what lets setSize use realloc and free release the buffer. Copies in and out are clipped to
 * the block's bounds, while a failed allocation throws std::bad_alloc.
 */
#include "core/midi/MemoryBlock.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace vesk::morv {

namespace {

// Callers pass a nonzero size: malloc may return null for 0 bytes, which would be taken here for a
// failure.
void* Allocate(std::uint64_t size, bool clear) {
    void* block =
        clear ? std::calloc(static_cast<std::size_t>(size), 1) : std::malloc(static_cast<std::size_t>(size));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

MemoryBlock::MemoryBlock(std::uint64_t size_, bool clear) {
    if (size_ != 0) {
        data = Allocate(size_, clear);
        size = size_;
    }
}

MemoryBlock::MemoryBlock(const MemoryBlock& other) {
    if (other.size != 0) {
        data = Allocate(other.size, false);
        size = other.size;
        std::memcpy(data, other.data, static_cast<std::size_t>(size));
    }
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

MemoryBlock& MemoryBlock::operator=(const MemoryBlock& other) {
    if (this != &other) {
        // The copy is made first, so a failed allocation throws while this block still has its old
        // contents.
        MemoryBlock copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    // Without this check a self-move would free the buffer and then keep the dangling pointer.
    if (this != &other) {
        std::free(data);
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

MemoryBlock::~MemoryBlock() {
    std::free(data);
}

void MemoryBlock::setSize(std::uint64_t newSize, bool clear) {
    if (newSize == size) {
        return;
    }
    if (newSize == 0) {
        std::free(data);
        data = nullptr;
        size = 0;
        return;
    }
    if (data == nullptr) {
        data = Allocate(newSize, clear);
        size = newSize;
        return;
    }
    // The contents are kept up to the smaller of both sizes. The buffer may move, so pointers into
    // the old one must not be used afterwards.
    void* grown = std::realloc(data, static_cast<std::size_t>(newSize));
    if (grown == nullptr) {
        throw std::bad_alloc(); // the old buffer stays valid and owned
    }
    data = grown;
    // Needs the old size, so it runs before size is updated: growing from 8 to 12 clears bytes 8
    // to 11. Without clear the added bytes are left unset.
    if (clear && newSize > size) {
        std::memset(static_cast<std::uint8_t*>(data) + size, 0, static_cast<std::size_t>(newSize - size));
    }
    size = newSize;
}

void MemoryBlock::copyFrom(const void* source, std::int64_t destOffset, std::uint64_t count) {
    if (source == nullptr || destOffset < 0 || static_cast<std::uint64_t>(destOffset) >= size) {
        return;
    }
    // The offset is below size here, so this cannot wrap. With size 10, offset 6 and count 8, only
    // 4 bytes are copied.
    const std::uint64_t room = size - static_cast<std::uint64_t>(destOffset);
    const std::uint64_t n = count < room ? count : room;
    if (n == 0) {
        return;
    }
    std::memcpy(static_cast<std::uint8_t*>(data) + destOffset, source, static_cast<std::size_t>(n));
}

void MemoryBlock::copyTo(void* destination, std::int64_t sourceOffset, std::uint64_t count) const {
    if (destination == nullptr || count == 0) {
        return;
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    // Zeroing everything first means that positions outside the block come out as zeros.
    std::memset(out, 0, static_cast<std::size_t>(count));
    // The part of [sourceOffset, sourceOffset + count) that lies inside [0, size).
    const std::uint64_t ubegin = sourceOffset < 0 ? 0 : static_cast<std::uint64_t>(sourceOffset);
    // Negating after the cast to unsigned gives the right magnitude even for the lowest 64-bit
    // value. With size 10, offset -3 and count 8, the output is 3 zeros followed by the block's
    // bytes 0 to 4.
    const std::uint64_t skipped = sourceOffset < 0 ? 0 - static_cast<std::uint64_t>(sourceOffset) : 0;
    if (skipped >= count || ubegin >= size) {
        return;
    }
    const std::uint64_t wanted = count - skipped;
    const std::uint64_t n = wanted < size - ubegin ? wanted : size - ubegin;
    std::memcpy(out + skipped, static_cast<const std::uint8_t*>(data) + ubegin, static_cast<std::size_t>(n));
}

void MemoryBlock::removeSection(std::uint64_t offset, std::uint64_t length) {
    if (offset >= size || length == 0) {
        return;
    }
    // Comparing with the remaining bytes avoids an overflow in offset + length. A section that
    // reaches the end is simply cut off, and from offset 0 this empties the block.
    if (length >= size - offset) {
        setSize(offset, false);
        return;
    }
    auto* bytes = static_cast<std::uint8_t*>(data);
    // The tail moves down before the block shrinks, or its last bytes would be lost; memmove is
    // needed because the ranges can overlap. With size 10, offset 2 and length 3, bytes 5 to 9
    // move to 2 and the size becomes 7.
    std::memmove(bytes + offset, bytes + offset + length, static_cast<std::size_t>(size - offset - length));
    setSize(size - length, false);
}

} // namespace vesk::morv
