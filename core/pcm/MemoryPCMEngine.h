// The read side of memory-resident multisamples for one sample storage: per slot, the memory of the
// multisound it holds and a cached "buffer exists" bit. Read runs on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/pcm/MultiSample.h"
#include "core/pcm/PCMReadResult.h"

namespace vesk::bramel::PCM {

class MemoryPCMEngine {
public:
    explicit MemoryPCMEngine(int slots);

    // Stores the memory for the slot (null clears it) and clears the slot's ready bit.
    void Register(int slot, MultiSampleMemory* memory);

    // The run of samples from `index` (absolute within the multisound's memory) to the end of its
    // recording, guard slot included. Null with count 0 while the buffer does not exist yet, while that
    // recording has not been read, for an index outside the memory, or for an empty slot.
    PCMReadResult Read(int slot, std::uint32_t index);

    int Slots() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<MultiSampleMemory*> entries_;
    std::vector<std::uint8_t> ready_; // 1 once the slot's buffer was seen allocated
};

} // namespace vesk::bramel::PCM
