// Audio compared bit for bit: a hash of samples by their bit patterns (FNV-1a over each float's 32 bits)
// and their peak. Two renders with the same hash are the same audio, sample for sample; the peak shows
// that there was audio at all.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::testing {

class SampleHash {
public:
    void Add(float sample);
    std::uint64_t Value() const { return hash_; }
    float Peak() const { return peak_; }
    // The value as written in a test's table of locked hashes: 0x0123456789abcdefull.
    static std::string Literal(std::uint64_t hash);

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
    float peak_ = 0.0f;
};

} // namespace orvane::testing
