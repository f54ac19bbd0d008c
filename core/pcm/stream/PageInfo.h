// One 4 KB page of the streaming engine's page pool: 2048 samples of one wave page, filled line by
// line (1 KB each) on the streaming thread and read on the audio thread up to `linesLoaded`.
#pragma once

#include <atomic>
#include <cstdint>

namespace vesk::bramel::PCM::VirtualPCM {

struct PageInfo {
    // Holders: waves (head pages), voices and pending tasks. Changed on the audio thread; the
    // streaming thread reads it to stop filling a page nobody else wants.
    std::atomic<int> referenceCount{0};
    int poolIndex = 0;               // 0..12287, also its bit in the free bitmap
    std::uint8_t* data = nullptr;    // 4096 bytes inside the engine's page block
    std::atomic<int> linesLoaded{0}; // lines 0..linesLoaded-1 hold valid samples
    int waveId = -1;                 // -1 when never used
    int pageNumber = -1;             // -1 when never used

    const std::int16_t* Samples() const { return reinterpret_cast<const std::int16_t*>(data); }
};

} // namespace vesk::bramel::PCM::VirtualPCM
