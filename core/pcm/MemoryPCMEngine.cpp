/*
 * Gives voices direct pointers into sample memory that it neither owns nor copies. Register
 * assigns memory to a slot, and Read checks in turn the slot, the buffer and the recording before
 * it returns a pointer, so one null result covers every state that is not ready.
 */
#include "core/pcm/MemoryPCMEngine.h"

namespace vesk::bramel::PCM {

MemoryPCMEngine::MemoryPCMEngine(int slots)
    : entries_(static_cast<std::size_t>(slots > 0 ? slots : 0), nullptr),
      ready_(static_cast<std::size_t>(slots > 0 ? slots : 0), 0) {}

void MemoryPCMEngine::Register(int slot, MultiSampleMemory* memory) {
    if (slot < 0 || slot >= Slots()) {
        return;
    }
    entries_[static_cast<std::size_t>(slot)] = memory;
    ready_[static_cast<std::size_t>(slot)] = 0;
}

PCMReadResult MemoryPCMEngine::Read(int slot, std::uint32_t index) {
    if (slot < 0 || slot >= Slots()) {
        return {};
    }
    const std::size_t s = static_cast<std::size_t>(slot);
    MultiSampleMemory* memory = entries_[s];
    if (memory == nullptr) {
        return {};
    }
    if (ready_[s] == 0) {
        if (!memory->allocated.load(std::memory_order_acquire)) {
            return {};
        }
        // The buffer is never reallocated, so one sighting is enough until Register clears the
        // bit.
        ready_[s] = 1;
    }
    if (index >= memory->sampleCount) {
        return {};
    }
    const int recording = memory->RecordingAt(index);
    if (recording < 0 ||
        !memory->recordingReady[static_cast<std::size_t>(recording)].load(std::memory_order_acquire)) {
        return {};
    }
    // With guard 100, index 97 yields 4 samples: 97, 98, 99 and the guard.
    const std::uint32_t guard = memory->recordings[static_cast<std::size_t>(recording)].guard;
    return {memory->sampleData.data() + index, guard - index + 1};
}

} // namespace vesk::bramel::PCM
