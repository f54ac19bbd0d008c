/*
 * Converts between a macro chunk's definition block and a list of control descriptions. Parsing
 * walks the size table and the packed entries in step, sends each entry to the reader for its
 * form, and hands over the result only when the whole block has passed. The curves it returns
 * point into the caller's block, so that block must outlive them. Writing takes two stages: each
 * control is encoded as a separate entry, then the entries are joined behind a count and a size
 * table.
 */
#include "core/macro/MacroDefinitionBlock.h"

#include <algorithm>
#include <cstring>

#include "core/macro/MacroSetFactory.h"

namespace vesk::morv {

using namespace macroformat;

namespace {

// False here makes parse reject the whole block, so an entry cut short before byte 44 fails
// everything instead of yielding an empty control.
bool parseCurrentEntry(const std::uint8_t* entry, std::size_t size, MacroControlDefinition& definition) {
    if (size < kEntryCurvesOffset) {
        return false;
    }
    definition.form = MacroControlDefinition::Form::Current;
    std::memcpy(definition.header.data(), entry + kEntryHeaderOffset, kControlHeaderBytes);
    const std::uint32_t curveCount = readU32(entry + kEntryCurveCountOffset);
    std::size_t position = kEntryCurvesOffset;
    for (std::uint32_t c = 0; c < curveCount; ++c) {
        // position never passes size, so the unsigned subtraction cannot wrap, whereas adding a
        // huge stored size to position could.
        if (size - position < kCurveEntryHeadBytes) {
            return false;
        }
        const std::uint32_t type = readU32(entry + position);
        const std::uint32_t formSize = readU32(entry + position + kWordBytes);
        position += kCurveEntryHeadBytes;
        if (size - position < formSize) {
            return false;
        }
        // A type above 7 is stepped over by its stored size, so the curves after it are still
        // read.
        if (type <= kLastCurveType) {
            if (!MacroSetFactory::isValidForm(type, formSize)) {
                return false;
            }
            definition.curves.push_back({type, entry + position, formSize});
        }
        position += formSize;
    }
    return true;
}

void parseOlderEntry(const std::uint8_t* entry, std::size_t size, MacroControlDefinition& definition) {
    if (size < kOldEntryCurvesOffset) {
        return; // nothing is read: the control stays empty
    }
    definition.form = MacroControlDefinition::Form::Older;
    // Bytes 16 to 31 of an older entry are not read; the header takes its defaults there,
    // including the 1.0.
    definition.header = MacroDefinitionBlock::newControlHeader();
    std::memcpy(definition.header.data(), entry, kControlNameBytes);
    const std::size_t curveBytes = size - kOldEntryCurvesOffset;
    // A tail that is not made of whole curves keeps the name but gives no curves: 56 bytes hold 24
    // / 12 = 2 curves, while 50 bytes leave 18 and none is taken.
    if (curveBytes % kLinearCurveBytes != 0) {
        return;
    }
    for (std::size_t p = kOldEntryCurvesOffset; p < size; p += kLinearCurveBytes) {
        definition.curves.push_back({static_cast<std::uint32_t>(kCurveLinear), entry + p, kLinearCurveBytes});
    }
}

} // namespace

bool MacroDefinitionBlock::parse(const std::uint8_t* block, std::size_t size,
                                 std::vector<MacroControlDefinition>& out) {
    out.clear();
    if (block == nullptr || size < kWordBytes) {
        return false;
    }
    const std::uint32_t count = readU32(block);
    // Dividing keeps a huge count from overflowing; a 20-byte block allows at most (20 - 4) / 4 =
    // 4 controls. The check also bounds the allocation below and keeps position within size.
    if (count > (size - kWordBytes) / kWordBytes) {
        return false;
    }
    std::size_t position = kWordBytes + kWordBytes * static_cast<std::size_t>(count);
    std::vector<MacroControlDefinition> definitions(count);
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t entrySize = readU32(block + kWordBytes + kWordBytes * j);
        if (size - position < entrySize) {
            return false;
        }
        const std::uint8_t* entry = block + position;
        MacroControlDefinition& definition = definitions[j];
        if (entrySize >= sizeof kEntryMagic && std::memcmp(entry, kEntryMagic, sizeof kEntryMagic) == 0) {
            // Current form; an entry of another version leaves its control empty.
            if (entrySize >= kEntryHeaderOffset && readU32(entry + kEntryVersionOffset) == kEntryVersion &&
                !parseCurrentEntry(entry, entrySize, definition)) {
                return false;
            }
        } else if (entrySize > 0) {
            parseOlderEntry(entry, entrySize, definition);
        }
        position += entrySize;
    }
    out = std::move(definitions);
    return true;
}

std::array<std::uint8_t, kControlHeaderBytes> MacroDefinitionBlock::newControlHeader() {
    std::array<std::uint8_t, kControlHeaderBytes> header{};
    writeF32(header.data() + kControlHeaderOneOffset, 1.0f);
    return header;
}

std::vector<std::uint8_t>
MacroDefinitionBlock::encodeEntry(const std::array<std::uint8_t, kControlHeaderBytes>& header,
                                  const std::vector<const MacroSetBase*>& curves) {
    // Each curve adds an 8-byte head to its form, so one curve with a 12-byte form gives 44 + 8 +
    // 12 = 64 bytes. The second loop relies on getChunkSize returning the same values again.
    std::size_t size = kEntryCurvesOffset;
    for (const MacroSetBase* curve : curves) {
        size += kCurveEntryHeadBytes + curve->getChunkSize();
    }
    std::vector<std::uint8_t> entry(size);
    std::memcpy(entry.data(), kEntryMagic, sizeof kEntryMagic);
    writeU32(entry.data() + kEntryVersionOffset, kEntryVersion);
    std::memcpy(entry.data() + kEntryHeaderOffset, header.data(), kControlHeaderBytes);
    writeU32(entry.data() + kEntryCurveCountOffset, static_cast<std::uint32_t>(curves.size()));
    std::size_t position = kEntryCurvesOffset;
    for (const MacroSetBase* curve : curves) {
        writeU32(entry.data() + position, static_cast<std::uint32_t>(curve->getType()));
        writeU32(entry.data() + position + kWordBytes, curve->getChunkSize());
        position += kCurveEntryHeadBytes;
        curve->store(entry.data() + position);
        position += curve->getChunkSize();
    }
    return entry;
}

std::vector<std::uint8_t>
MacroDefinitionBlock::encode(const std::vector<std::vector<std::uint8_t>>& entries) {
    std::size_t size = kWordBytes + kWordBytes * entries.size();
    for (const auto& entry : entries) {
        size += entry.size();
    }
    std::vector<std::uint8_t> block(size);
    writeU32(block.data(), static_cast<std::uint32_t>(entries.size()));
    std::size_t position = kWordBytes + kWordBytes * entries.size();
    for (std::size_t j = 0; j < entries.size(); ++j) {
        writeU32(block.data() + kWordBytes + kWordBytes * j, static_cast<std::uint32_t>(entries[j].size()));
        // An empty entry keeps its slot in the size table as 0 and parses back as an empty
        // control; the test avoids calling memcpy with the null pointer an empty vector may
        // return.
        if (!entries[j].empty()) {
            std::memcpy(block.data() + position, entries[j].data(), entries[j].size());
        }
        position += entries[j].size();
    }
    return block;
}

} // namespace vesk::morv
