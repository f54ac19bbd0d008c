// Fresh random UUIDs (version 4) for program records, from the system's random source.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::morv {

class ProgramUuid {
public:
    static constexpr int kBytes = 16;
    // Writes 16 random bytes with the version and variant bits of a random UUID.
    static void generate(std::uint8_t* destination);
    // A fresh random UUID in its usual text form (upper-case hex, 8-4-4-4-12).
    static std::string generateText();
};

} // namespace vesk::morv
