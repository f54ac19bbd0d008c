/*
 * Folds each sample, in the order added, into a running hash and raises the peak to its magnitude.
 */
#include "tests/support/SampleHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvane::testing {

void SampleHash::Add(float sample) {
    peak_ = std::max(peak_, std::fabs(sample));
    std::uint32_t bits = 0;
    // Copies the bits, so 0.0 and -0.0 hash differently though they compare equal.
    std::memcpy(&bits, &sample, sizeof bits);
    hash_ = (hash_ ^ bits) * 0x100000001B3ull;
}

std::string SampleHash::Literal(std::uint64_t hash) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace orvane::testing
