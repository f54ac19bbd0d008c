// Fresh random UUIDs (version 4) for program records, from the system's random source.
#pragma once

#include <cstdint>

namespace vesk::morv {

class ProgramUuid {
public:
    static constexpr int kBytes = 16;
    // Writes 16 random bytes with the version and variant bits of a random UUID.
    static void generate(std::uint8_t* destination);
};

} // namespace vesk::morv
