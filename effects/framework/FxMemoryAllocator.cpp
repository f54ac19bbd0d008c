#include "effects/framework/FxMemoryAllocator.h"

#include "effects/framework/EffectConstants.h"

#include <cstdlib>

namespace vesk::bramel::effect {

static_assert(kFxMemoryBlockCount == 2);

FxMemoryAllocator::~FxMemoryAllocator() {
    if (allocated_) {
        std::free(memory_);
    }
}

void FxMemoryAllocator::Reserve(std::uint64_t bytes) {
    if (!allocated_ && blockSize_ < bytes) {
        blockSize_ = bytes;
    }
}

void FxMemoryAllocator::EnsureMemory() {
    if (allocated_) {
        return;
    }
    allocated_ = true;
    const std::uint64_t total = blockSize_ * blockCount_;
    // A zero-byte pool still gets a distinct address so the blocks handed out are never null.
    memory_ = static_cast<std::uint8_t*>(std::calloc(total == 0 ? 1 : total, 1));
}

std::uint8_t* FxMemoryAllocator::TakeBlock() {
    EnsureMemory();
    std::uint8_t* block = memory_ + blockSize_ * nextBlock_;
    nextBlock_ = (nextBlock_ + 1) % blockCount_;
    return block;
}

} // namespace vesk::bramel::effect
