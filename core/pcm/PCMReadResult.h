// What a sample read gives a voice: a run of contiguous 16-bit samples (null reads as silence).
#pragma once

#include <cstdint>

namespace vesk::bramel::PCM {

struct PCMReadResult {
    const std::int16_t* samples = nullptr;
    std::uint32_t count = 0; // samples readable from `samples` on, the asked one included
};

} // namespace vesk::bramel::PCM
