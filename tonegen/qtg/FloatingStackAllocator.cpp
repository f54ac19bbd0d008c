/*
 * Lays the registered arrays end to end in one aligned, zero-filled block, in two passes that must
 * round alike: the first sums the sizes, the second hands out the offsets.
 */
#include "tonegen/qtg/FloatingStackAllocator.h"

#include <cstring>
#include <new>

namespace vesk::bramel::plugin::QTG {

FloatingStackAllocator::~FloatingStackAllocator() {
    Release();
}

void FloatingStackAllocator::Allocate() {
    Release();
    std::size_t total = 0;
    for (const Request& r : requests_) {
        // Rounds up to a multiple of 64: 100 bytes take 128, 0 bytes take none.
        total += (r.bytes + kAlignment - 1) / kAlignment * kAlignment;
    }
    size_ = total;
    block_ = ::operator new (total == 0 ? kAlignment : total, std::align_val_t{kAlignment});
    std::memset(block_, 0, total);
    std::size_t offset = 0;
    for (const Request& r : requests_) {
        *r.pointer = static_cast<char*>(block_) + offset;
        offset += (r.bytes + kAlignment - 1) / kAlignment * kAlignment;
    }
}

void FloatingStackAllocator::Release() {
    if (block_ != nullptr) {
        ::operator delete (block_, std::align_val_t{kAlignment});
        block_ = nullptr;
    }
    size_ = 0;
}

} // namespace vesk::bramel::plugin::QTG
