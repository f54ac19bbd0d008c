// Layouts of the macro framework's binary forms (curve forms, program bank chunk, macro program file,
// macro chunk) and the little-endian word access that every reader and writer of them uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk::morv::macroformat {

// Little-endian 32-bit words and floats, at any alignment.
inline std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::int32_t readI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(readU32(p));
}
inline float readF32(const std::uint8_t* p) {
    const std::uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline void writeU32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}
inline void writeI32(std::uint8_t* p, std::int32_t value) {
    writeU32(p, static_cast<std::uint32_t>(value));
}
inline void writeF32(std::uint8_t* p, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeU32(p, bits);
}

constexpr std::size_t kWordBytes = 4;

// Curve forms: parameter index, then low and high (linear family) or the value list (quantized).
constexpr std::int32_t kCurveLinear = 0;
constexpr std::int32_t kCurveLinearFlipped = 1;
constexpr std::int32_t kCurveQuantized = 2;
constexpr std::int32_t kCurveSquared = 3;
constexpr std::int32_t kCurveSquaredFlipped = 4;
constexpr std::int32_t kCurveLogCurved = 5;
constexpr std::int32_t kCurveLogCurvedFlipped = 6;
constexpr std::int32_t kCurveCubic = 7;
constexpr std::uint32_t kLastCurveType = 7;
constexpr std::size_t kLinearCurveBytes = 12;
constexpr std::size_t kQuantizedHeadBytes = 4;

// Program bank chunk: version and record count, then the records.
constexpr std::uint32_t kBankVersion300 = 0x300;
constexpr std::uint32_t kBankVersion200 = 0x200;
constexpr std::uint32_t kBankVersion100 = 0x100;
constexpr std::size_t kBankHeaderBytes = 8;
constexpr std::size_t kBankCountOffset = 4;

// Program record (memory and version 0x300).
constexpr std::size_t kRecordKindOffset = 0;
constexpr std::size_t kRecordNameOffset = 4;
constexpr std::size_t kRecordCreatorOffset = 100;
constexpr std::size_t kRecordTimeOffset = 196;
constexpr std::size_t kRecordUuidOffset = 208;
constexpr std::size_t kRecordValuesOffset = 224;
constexpr std::size_t kRecordTextBytes = 96;
constexpr std::size_t kRecordTextMaxLength = 95; // the field keeps a terminating zero
constexpr std::size_t kRecordUuidBytes = 16;
constexpr std::uint32_t kRecordKindConverted = 2;
constexpr std::uint32_t kRecordKindCreated = 0;

// Version 0x200 record: kind, name, creator, time, 8 unread bytes, then the values.
constexpr std::size_t kRecord200NameOffset = 4;
constexpr std::size_t kRecord200CreatorOffset = 100;
constexpr std::size_t kRecord200TimeOffset = 196;
constexpr std::size_t kRecord200ValuesOffset = 208;

// Macro program file: version, control count, bank size, 4, then the version 0x300 bank chunk.
constexpr std::size_t kProgramFileHeaderBytes = 16;
constexpr std::uint32_t kProgramFileVersion = 0x300;
constexpr std::uint32_t kProgramFileFourthWord = 4;

// Macro chunk, version 0x300.
constexpr std::uint32_t kChunkVersion300 = 0x300;
constexpr std::uint32_t kChunkVersion200 = 0x200;
constexpr std::size_t kChunkCountOffset = 4;
constexpr std::size_t kChunkDefinitionSizeOffset = 8;
constexpr std::size_t kChunkBankSizeOffset = 12;
constexpr std::size_t kChunkFourOffset = 16;
constexpr std::size_t kChunkStringOffsetOffset = 20;
constexpr std::size_t kChunkNameLengthOffset = 24;
constexpr std::size_t kChunkCreatorLengthOffset = 28;
constexpr std::size_t kChunkTimeOffset = 32;
constexpr std::size_t kChunkProgramIndexOffset = 36;
constexpr std::size_t kChunkProgramBankOffset = 40;
constexpr std::size_t kChunkHeaderBytes300 = 44;
constexpr std::uint32_t kChunkFourthWord = 4;
// Macro chunk, version 0x200: the definition block starts at 24.
constexpr std::size_t kChunkHeaderBytes200 = 24;

// Control entry of a definition block, current form.
constexpr std::uint8_t kEntryMagic[4] = {'.', 'r', 'e', 'v'};
constexpr std::uint32_t kEntryVersion = 0x100;
constexpr std::size_t kEntryVersionOffset = 4;
constexpr std::size_t kEntryHeaderOffset = 8;
constexpr std::size_t kControlHeaderBytes = 32;
constexpr std::size_t kControlNameBytes = 16;
constexpr std::size_t kEntryCurveCountOffset = 40;
constexpr std::size_t kEntryCurvesOffset = 44;
constexpr std::size_t kCurveEntryHeadBytes = 8;
// Older form: name, 16 unread bytes, then 12-byte linear curves.
constexpr std::size_t kOldEntryCurvesOffset = 32;
// A new control's header holds 1.0 at this offset.
constexpr std::size_t kControlHeaderOneOffset = 20;

} // namespace vesk::morv::macroformat
