// Reader of the all-data chunk: a 32-byte header and a 0x0701 or 0x0700 record, the body optionally a
// zlib stream. Produces the 0x0701 record a load replaces the wrapper's state with, or nothing when the
// chunk is rejected. Every read checks sizes; nothing here touches the wrapper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tonegen/qtg/vst/QTGAllParam.h"

namespace vesk::bramel::plugin::QTG {

class AllDataChunk {
public:
    enum class Result {
        kLoaded,
        kIgnored,   // null, shorter than a header, or an unknown version word
        kBadSize,   // the header's size word disagrees with the chunk's length
        kBadStream, // a compressed body that does not inflate to exactly the record's body
    };

    // Reads the chunk into `out` (the whole 0x0701 record). `out` is written only on kLoaded.
    static Result Read(const std::uint8_t* data, std::size_t length, tagQR7AllParam& out);

    // Inflates a compressed chunk into `record` (recordSize bytes, zeroed by the caller): header copied,
    // body inflated, size word = body + 24, compressed flag cleared. Uses its own inflate stream, so
    // loads in different wrappers may run at the same time. True only when the body inflates completely
    // in one call to exactly recordSize − 32 bytes.
    static bool Decompress(const std::uint8_t* data, std::size_t length, std::uint8_t* record,
                           std::size_t recordSize);

    static std::uint32_t HeaderWord(const std::uint8_t* data, std::size_t offset);
};

} // namespace vesk::bramel::plugin::QTG
