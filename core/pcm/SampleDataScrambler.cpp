#include "core/pcm/SampleDataScrambler.h"

namespace vesk::bramel::PCM {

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
        const std::uint16_t key = WordKey(word);
        bytes[i] ^= static_cast<std::uint8_t>(key);
        bytes[i + 1] ^= static_cast<std::uint8_t>(key >> 8);
    }
    // A trailing byte takes the low byte of its word's key.
    if (i < length) {
        bytes[i] ^= static_cast<std::uint8_t>(WordKey(word));
    }
}

} // namespace vesk::bramel::PCM
