/*
 * Checks a macro chunk's header and sizes and works out where its sections lie: definitions, bank,
 * control values and, for version 0x300, the texts. Results gather in a local layout that reaches
 * the caller only after every check has passed. The section pointers lead into the caller's chunk,
 * so its bytes must outlive them.
 */
#include "core/macro/MacroChunkLayout.h"

#include "core/macro/MacroFormat.h"

namespace vesk::morv {

using namespace macroformat;

bool MacroChunkLayout::parse(const std::uint8_t* chunk, std::size_t size, bool withDefinitions,
                             MacroChunkLayout& out) {
    out = MacroChunkLayout{};
    if (chunk == nullptr || size < kWordBytes) {
        return false;
    }
    const std::uint32_t version = readU32(chunk);
    std::size_t headerBytes;
    if (version == kChunkVersion300) {
        headerBytes = kChunkHeaderBytes300;
    } else if (version == kChunkVersion200) {
        headerBytes = kChunkHeaderBytes200;
        withDefinitions = true;
    } else {
        return false;
    }
    if (size < headerBytes) {
        return false;
    }
    MacroChunkLayout layout;
    layout.version = version;
    layout.controls = readU32(chunk + kChunkCountOffset);
    layout.definitionSize = readU32(chunk + kChunkDefinitionSizeOffset);
    layout.bankSize = readU32(chunk + kChunkBankSizeOffset);
    // Summed in 64 bits because the sizes come from the chunk: in 32 bits, sizes of 4294967295 and
    // 2 would wrap to 1.
    const std::uint64_t valuesOffset = std::uint64_t{headerBytes} + layout.definitionSize + layout.bankSize;
    const std::uint64_t valuesBytes = std::uint64_t{kWordBytes} * layout.controls;
    // The first test guards the subtraction in the second, which would wrap if the offset exceeded
    // the size.
    if (valuesOffset > size || valuesBytes > size - valuesOffset) {
        return false;
    }
    layout.definitionBlock = chunk + headerBytes;
    layout.bank = layout.definitionBlock + layout.definitionSize;
    layout.values = chunk + valuesOffset;
    layout.valuesAvailable = size - static_cast<std::size_t>(valuesOffset);
    if (version == kChunkVersion300) {
        layout.stringOffset = readU32(chunk + kChunkStringOffsetOffset);
        layout.nameLength = readU32(chunk + kChunkNameLengthOffset);
        layout.creatorLength = readU32(chunk + kChunkCreatorLengthOffset);
        layout.modTime = readI32(chunk + kChunkTimeOffset);
        layout.programIndex = readU32(chunk + kChunkProgramIndexOffset);
        layout.programBank = readU32(chunk + kChunkProgramBankOffset);
        // Offsets count from the values: 32 with lengths 5 and 3 needs 40 bytes available there.
        const std::uint64_t textEnd =
            std::uint64_t{layout.stringOffset} + layout.nameLength + layout.creatorLength;
        if (textEnd > layout.valuesAvailable) {
            return false;
        }
    }
    if (withDefinitions &&
        !MacroDefinitionBlock::parse(layout.definitionBlock, layout.definitionSize, layout.definitions)) {
        return false;
    }
    out = std::move(layout);
    return true;
}

} // namespace vesk::morv
