// One multisound of a package: the 12-byte record of a package's multisample parameter file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/pcm/PCMConstants.h"

namespace vesk::bramel {

// Bytes 0-7 are not read by the engine (our generator stores a short ASCII name there); the word at
// byte 8 holds the zone count in bits 0-7 and the index of the first zone record in bits 16-31.
struct MultiSoundInfo {
    char name[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::uint32_t zoneWord = 0;

    std::uint32_t ZoneCount() const { return zoneWord & 0xFFu; }
    std::uint32_t FirstZone() const { return zoneWord >> 16; }

    static std::uint32_t MakeZoneWord(std::uint32_t zoneCount, std::uint32_t firstZone) {
        return (zoneCount & 0xFFu) | ((firstZone & 0xFFFFu) << 16);
    }
};

static_assert(sizeof(MultiSoundInfo) == PCM::kMultiSoundInfoSize);
static_assert(offsetof(MultiSoundInfo, zoneWord) == 8);

} // namespace vesk::bramel
