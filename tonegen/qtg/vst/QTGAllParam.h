// The whole editable state of the sample-based instrument's host wrapper as one byte record (the 0x0701
// all-data record), with its layout written once as offsets, and the 0x0700 record the older chunks carry.
// Values are read and written through memcpy, little-endian as stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk::bramel::plugin::QTG {

namespace AllParamLayout {
// Chunk header (first 32 bytes of every chunk and of both records).
inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kSizeWordOffset = 4; // bytes after the first 8
inline constexpr std::size_t kFlagsOffset = 12;   // bit 0: zlib body
inline constexpr std::size_t kVersionOffset = 24;
inline constexpr std::uint32_t kFlagCompressed = 0x1;
inline constexpr std::uint32_t kVersion0700 = 0x0700;
inline constexpr std::uint32_t kVersion0701 = 0x0701;

// Blocks of a record.
inline constexpr std::size_t kGlobalSize = 5248;
inline constexpr std::size_t kProgramAreaSize = 6980;
inline constexpr std::size_t kGeneralSize = 64;

// The 0x0701 record.
inline constexpr std::size_t kRecordSize = 12324;
inline constexpr std::size_t kGlobalOffset = 32;
inline constexpr std::size_t kProgramAreaOffset = 5280;
inline constexpr std::size_t kGeneralOffset = 12260;

// The 0x0700 record.
inline constexpr std::size_t kRecord0700Size = 2384420;
inline constexpr std::size_t kGlobal0700Offset = 2372128;
inline constexpr std::size_t kProgramArea0700Offset = 2377376;
inline constexpr std::size_t kGeneral0700Offset = 2384356;

// Global record (offsets within it).
inline constexpr std::size_t kGlobalParamsInGlobal = 3264;
inline constexpr std::size_t kMicroTunesInGlobal = 3356;
inline constexpr std::size_t kHostBytesInGlobal = 3548;
inline constexpr std::size_t kEditorBytesInGlobal = 3556;
inline constexpr std::size_t kCategoryNamesInGlobal = 3660;
inline constexpr std::size_t kNameFieldsInGlobal = 4172;
inline constexpr std::size_t kZeroTailInGlobal = 4940;
inline constexpr std::size_t kMicroTuneRows = 16;
inline constexpr std::size_t kCategoryNameSize = 32;
inline constexpr std::size_t kCategoryCount = 16;
inline constexpr std::size_t kNameFieldCount = 24;

// Program area: three program records, then 32 bytes.
inline constexpr std::size_t kProgramSize = 2316;
inline constexpr std::size_t kProgramCount = 3;
inline constexpr std::size_t kProgramAreaTail = 6948;
inline constexpr std::size_t kProgramAreaTailSize = 32;
inline constexpr std::size_t kProgramAreaTailKeptFrom = 12; // bytes 12..19 of the tail survive init
inline constexpr std::size_t kProgramAreaTailKeptTo = 20;

// Program record (offsets within it).
inline constexpr std::size_t kClearedInProgram = 224;
inline constexpr std::size_t kClearedInProgramSize = 128;
inline constexpr std::size_t kInsertInProgram = 392;
inline constexpr std::size_t kModFxInProgram = 688;
inline constexpr std::size_t kAmbiFxInProgram = 984;
inline constexpr std::size_t kTimbreAInProgram = 1240;
inline constexpr std::size_t kTimbreBInProgram = 1568;
inline constexpr std::size_t kMiscInProgram = 1896;

// Absolute offsets in the 0x0701 record of element 0 of each parameter group.
inline constexpr std::size_t kGlobalParams = kGlobalOffset + kGlobalParamsInGlobal; // 3,296
inline constexpr std::size_t kMicroTunes = kGlobalOffset + kMicroTunesInGlobal;
inline constexpr std::size_t kHostBytes = kGlobalOffset + kHostBytesInGlobal;
inline constexpr std::size_t kEditorBytes = kGlobalOffset + kEditorBytesInGlobal;
inline constexpr std::size_t kCategoryNames = kGlobalOffset + kCategoryNamesInGlobal;
inline constexpr std::size_t kNameFields = kGlobalOffset + kNameFieldsInGlobal;
inline constexpr std::size_t kGlobalZeroTail = kGlobalOffset + kZeroTailInGlobal;
inline constexpr std::size_t kCurrentProgram = kProgramAreaOffset;                 // 5,280
inline constexpr std::size_t kInsertParams = kCurrentProgram + kInsertInProgram;   // 5,672
inline constexpr std::size_t kModFxParams = kCurrentProgram + kModFxInProgram;     // 5,968
inline constexpr std::size_t kAmbiFxParams = kCurrentProgram + kAmbiFxInProgram;   // 6,264
inline constexpr std::size_t kTimbreAParams = kCurrentProgram + kTimbreAInProgram; // 6,520
inline constexpr std::size_t kTimbreBParams = kCurrentProgram + kTimbreBInProgram; // 6,848
inline constexpr std::size_t kMiscParams = kCurrentProgram + kMiscInProgram;       // 7,176

static_assert(kGlobalParams == 3296 && kInsertParams == 5672 && kModFxParams == 5968);
static_assert(kAmbiFxParams == 6264 && kTimbreAParams == 6520 && kTimbreBParams == 6848);
static_assert(kMiscParams == 7176);
static_assert(kGeneralOffset + kGeneralSize == kRecordSize);
static_assert(kGeneral0700Offset + kGeneralSize == kRecord0700Size);
} // namespace AllParamLayout

// The 0x0701 record: header, global record, program area, general bytes.
struct tagQR7AllParam {
    std::array<std::uint8_t, AllParamLayout::kRecordSize> bytes{};

    float Float(std::size_t offset) const {
        float v;
        std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
    void SetFloat(std::size_t offset, float v) { std::memcpy(bytes.data() + offset, &v, sizeof v); }
    std::uint32_t Word(std::size_t offset) const {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
    void SetWord(std::size_t offset, std::uint32_t v) { std::memcpy(bytes.data() + offset, &v, sizeof v); }
};
static_assert(sizeof(tagQR7AllParam) == AllParamLayout::kRecordSize);

} // namespace vesk::bramel::plugin::QTG
