#include "core/macro/ProgramUuid.h"

#include <mutex>
#include <random>

namespace vesk::morv {

void ProgramUuid::generate(std::uint8_t* destination) {
    static std::mutex mutex;
    static std::random_device device; // the system's entropy source, not a seeded generator
    std::lock_guard<std::mutex> lock(mutex);
    for (int word = 0; word < kBytes / 4; ++word) {
        const std::uint32_t bits = device();
        for (int b = 0; b < 4; ++b) {
            destination[word * 4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
    destination[6] = static_cast<std::uint8_t>((destination[6] & 0x0F) | 0x40); // version 4
    destination[8] = static_cast<std::uint8_t>((destination[8] & 0x3F) | 0x80); // RFC 4122 variant
}

} // namespace vesk::morv
