// What one slot of a sample storage holds: a multisound (package, number) in memory or streamed.
#pragma once

#include <cstdint>

namespace vesk::bramel::PCM {

struct MultiSample;

struct MultiSampleState {
    std::uint8_t engaged = 0;
    std::uint8_t loaded = 0;
    int package = 0;
    int multisound = 0;
    int kind = 0; // 1 memory, 2 virtual
    MultiSample* multiSample = nullptr;

    bool Holds(int p, int m) const { return engaged != 0 && loaded != 0 && package == p && multisound == m; }
    bool HoldsAny() const { return engaged != 0 && loaded != 0; }
};

} // namespace vesk::bramel::PCM
