// The scrambling of a package's sample data file: each byte is XOR-ed with a key byte that depends only
// on the byte's offset in the file, so any range can be (un)scrambled in place on its own, and doing it
// twice gives the input back. Used by the package generator, the memory loader and the streaming engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk::bramel::PCM {

class SampleDataScrambler {
public:
    // Key of the 16-bit word that starts at byte offset 2 × wordIndex (low byte first).
    static std::uint16_t WordKey(std::uint64_t wordIndex) {
        std::uint32_t x = static_cast<std::uint32_t>(wordIndex) ^ static_cast<std::uint32_t>(wordIndex >> 32);
        x = (x ^ 0x5A17C3E1u) * 0x9E3779B1u;
        x ^= x >> 15;
        x *= 0x2C1B3C6Du;
        x ^= x >> 13;
        return static_cast<std::uint16_t>(x);
    }

    // Scrambles or unscrambles (the same operation) `length` bytes that sit at `fileOffset` in the file.
    static void Apply(void* data, std::size_t length, std::uint64_t fileOffset);

    static void Scramble(void* data, std::size_t length, std::uint64_t fileOffset) {
        Apply(data, length, fileOffset);
    }
    static void Unscramble(void* data, std::size_t length, std::uint64_t fileOffset) {
        Apply(data, length, fileOffset);
    }
};

} // namespace vesk::bramel::PCM
