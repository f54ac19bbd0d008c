/*
 * Draws UUID bytes from one shared random device and can format them as text.
 */
#include "core/macro/ProgramUuid.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace vesk::morv {

void ProgramUuid::generate(std::uint8_t* destination) {
    static std::mutex mutex;
    static std::random_device device; // the system's entropy source, not a seeded generator
    // The device is shared by all callers, and simultaneous calls on one random_device are not
    // synchronised by the library.
    std::lock_guard<std::mutex> lock(mutex);
    for (int word = 0; word < kBytes / 4; ++word) {
        const std::uint32_t bits = device();
        for (int b = 0; b < 4; ++b) {
            destination[word * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    // Only the upper four bits are replaced, so 0xAB becomes 0x4B.
    destination[6] = static_cast<std::uint8_t>((destination[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed, so 0xFF becomes 0xBF.
    destination[8] = static_cast<std::uint8_t>((destination[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::string ProgramUuid::generateText() {
    std::uint8_t bytes[kBytes];
    generate(bytes);
    // 32 hex digits, 4 hyphens and the closing zero make 37.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

} // namespace vesk::morv
