// Builders of all-data chunks for the chunk tests: records with marked bytes, deflated bodies of any
// length, and the header words.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tonegen/qtg/vst/QTGAllParam.h"

namespace qtgvst_test {

namespace L = vesk::bramel::plugin::QTG::AllParamLayout;

inline void PutWord(std::vector<std::uint8_t>& b, std::size_t offset, std::uint32_t v) {
    std::memcpy(b.data() + offset, &v, 4);
}

inline std::uint32_t GetWord(const std::uint8_t* b, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, b + offset, 4);
    return v;
}

// A plain chunk of `length` bytes with the given version; body bytes follow a deterministic pattern.
inline std::vector<std::uint8_t> PlainChunk(std::size_t length, std::uint32_t version) {
    std::vector<std::uint8_t> b(length, 0);
    for (std::size_t i = L::kHeaderSize; i < length; ++i) {
        b[i] = static_cast<std::uint8_t>((i * 131u + 7u) >> 3);
    }
    PutWord(b, L::kSizeWordOffset, static_cast<std::uint32_t>(length - 8));
    PutWord(b, L::kVersionOffset, version);
    return b;
}

// A compressed chunk whose body inflates to `body` (header copied from `header`).
inline std::vector<std::uint8_t> DeflatedChunk(const std::vector<std::uint8_t>& header,
                                               const std::vector<std::uint8_t>& body) {
    uLongf packed = compressBound(static_cast<uLong>(body.size()));
    std::vector<std::uint8_t> out(L::kHeaderSize + packed);
    compress2(out.data() + L::kHeaderSize, &packed, body.data(), static_cast<uLong>(body.size()), 6);
    out.resize(L::kHeaderSize + packed);
    std::memcpy(out.data(), header.data(), L::kHeaderSize);
    PutWord(out, L::kFlagsOffset, GetWord(header.data(), L::kFlagsOffset) | L::kFlagCompressed);
    PutWord(out, L::kSizeWordOffset, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// A deflated chunk of the given version whose body inflates to `bodyLength` pattern bytes.
inline std::vector<std::uint8_t> DeflatedChunkOf(std::size_t bodyLength, std::uint32_t version) {
    const std::vector<std::uint8_t> plain = PlainChunk(L::kHeaderSize + bodyLength, version);
    const std::vector<std::uint8_t> body(plain.begin() + L::kHeaderSize, plain.end());
    return DeflatedChunk(plain, body);
}

} // namespace qtgvst_test
