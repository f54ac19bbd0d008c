/*
 * Turns a saved chunk into the current record layout. Read checks the header, picks the record
 * form by version word, and fills a private buffer by inflating or copying the chunk. Only then
 * does it write the caller's record, whole for the 0x0701 form or block by block for the 0x0700
 * form, so a rejected chunk leaves the caller's state as it was.
 */
#include "tonegen/qtg/vst/AllDataChunk.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace vesk::bramel::plugin::QTG {

namespace L = AllParamLayout;

namespace {

// Spare room behind the body in the work buffer, so a stream longer than the body is seen as such.
constexpr std::size_t kWorkSpare = 288;

// The record a version word selects and where its three blocks lie.
struct RecordForm {
    std::size_t size;
    std::size_t global;
    std::size_t programArea;
    std::size_t general;
};

constexpr RecordForm kForm0701{L::kRecordSize, L::kGlobalOffset, L::kProgramAreaOffset, L::kGeneralOffset};
constexpr RecordForm kForm0700{L::kRecord0700Size, L::kGlobal0700Offset, L::kProgramArea0700Offset,
                               L::kGeneral0700Offset};

} // namespace

// Goes through memcpy because the chunk may not be aligned for a 32-bit read. There is no bounds
// check: the callers make sure of a full 32-byte header first.
std::uint32_t AllDataChunk::HeaderWord(const std::uint8_t* data, std::size_t offset) {
    std::uint32_t v;
    std::memcpy(&v, data + offset, sizeof v);
    return v;
}

bool AllDataChunk::Decompress(const std::uint8_t* data, std::size_t length, std::uint8_t* record,
                              std::size_t recordSize) {
    if (data == nullptr || record == nullptr || length < L::kHeaderSize || recordSize < L::kHeaderSize) {
        return false;
    }
    const std::size_t body = recordSize - L::kHeaderSize;
    const std::size_t input = length - L::kHeaderSize;
    const std::size_t workSize = body + kWorkSpare;
    // zlib counts its input and output in uInt, so larger sizes would be cut by the casts below.
    if (input > UINT_MAX || workSize > UINT_MAX) {
        return false;
    }
    std::vector<std::uint8_t> work(workSize, 0);

    z_stream z{};
    z.zalloc = Z_NULL;
    z.zfree = Z_NULL;
    z.opaque = Z_NULL;
    z.next_in = const_cast<Bytef*>(data + L::kHeaderSize);
    z.avail_in = static_cast<uInt>(input);
    z.next_out = work.data();
    z.avail_out = static_cast<uInt>(workSize);
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = workSize - z.avail_out;
    inflateEnd(&z);
    // The stream must end within this one call and fill the body exactly. A stream up to 288 bytes
    // too long ends with produced above body; a longer one runs out of room and does not reach
    // Z_STREAM_END.
    if (rc != Z_STREAM_END || produced != body) {
        return false;
    }
    std::memcpy(record, data, L::kHeaderSize);
    std::memcpy(record + L::kHeaderSize, work.data(), produced);
    // The size word leaves out the first 8 bytes of the 32-byte header, hence body + 24. For the
    // 0x0701 record that is 12292 + 24 = 12316, which is 12324 - 8.
    const std::uint32_t sizeWord = static_cast<std::uint32_t>(produced + 24);
    std::memcpy(record + L::kSizeWordOffset, &sizeWord, sizeof sizeWord);
    const std::uint32_t flags = HeaderWord(record, L::kFlagsOffset) & ~L::kFlagCompressed;
    std::memcpy(record + L::kFlagsOffset, &flags, sizeof flags);
    return true;
}

AllDataChunk::Result AllDataChunk::Read(const std::uint8_t* data, std::size_t length, tagQR7AllParam& out) {
    if (data == nullptr || length < L::kHeaderSize) {
        return Result::kIgnored;
    }
    const std::uint32_t version = HeaderWord(data, L::kVersionOffset);
    const RecordForm* form = version == L::kVersion0701   ? &kForm0701
                             : version == L::kVersion0700 ? &kForm0700
                                                          : nullptr;
    if (form == nullptr) {
        return Result::kIgnored;
    }
    // The size word counts the bytes after the first 8; a chunk that disagrees is cut or padded.
    if (static_cast<std::size_t>(HeaderWord(data, L::kSizeWordOffset)) + 8 != length) {
        return Result::kBadSize;
    }

    // The 0x0701 record is read in place into a temporary; the 0x0700 one needs its own large buffer.
    std::unique_ptr<std::uint8_t[]> large;
    tagQR7AllParam temp;
    std::uint8_t* record = temp.bytes.data();
    if (form != &kForm0701) {
        large = std::make_unique<std::uint8_t[]>(form->size); // zeroed
        record = large.get();
    }
    if ((HeaderWord(data, L::kFlagsOffset) & L::kFlagCompressed) != 0) {
        if (!Decompress(data, length, record, form->size)) {
            return Result::kBadStream;
        }
    } else {
        // A plain chunk shorter than the record is accepted and the rest stays zero, as both
        // buffers start zeroed; bytes beyond the record are dropped.
        std::memcpy(record, data, std::min(length, form->size));
    }

    if (form == &kForm0701) {
        out = temp;
        return Result::kLoaded;
    }
    // The four copies fill the output without a gap, 32 + 5248 + 6980 + 64 = 12324 bytes, so none
    // of its former content is left. What the larger record holds between header and global block
    // is not carried over.
    std::memcpy(out.bytes.data(), record, L::kHeaderSize);
    std::memcpy(out.bytes.data() + L::kGlobalOffset, record + form->global, L::kGlobalSize);
    std::memcpy(out.bytes.data() + L::kProgramAreaOffset, record + form->programArea, L::kProgramAreaSize);
    std::memcpy(out.bytes.data() + L::kGeneralOffset, record + form->general, L::kGeneralSize);
    return Result::kLoaded;
}

} // namespace vesk::bramel::plugin::QTG
