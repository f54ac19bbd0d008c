#include "core/pcm/SampleDataScrambler.h"

#include <bit>
#include <cstring>

namespace vesk::bramel::PCM {

static_assert(std::endian::native == std::endian::little, "words are keyed low byte first");

void SampleDataScrambler::Apply(void* data, std::size_t length, std::uint64_t fileOffset) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t i = 0;
    // A leading odd byte takes the high byte of its word's key.
    if (length > 0 && (fileOffset & 1u) != 0) {
        bytes[0] ^= static_cast<std::uint8_t>(WordKey(fileOffset >> 1) >> 8);
        i = 1;
    }
    std::uint64_t word = (fileOffset + i) >> 1;
    for (; i + 1 < length; i += 2, ++word) {
        // Little-endian word: low key byte on the lower address.
        std::uint16_t value;
        std::memcpy(&value, bytes + i, 2);
        value ^= WordKey(word);
        std::memcpy(bytes + i, &value, 2);
    }
    // A trailing byte takes the low byte of its word's key.
    if (i < length) {
        bytes[i] ^= static_cast<std::uint8_t>(WordKey(word));
    }
}

} // namespace vesk::bramel::PCM
