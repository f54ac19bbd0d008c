// The sections of a macro chunk (version 0x300 or 0x200) located and checked against the chunk's real
// length: every reader of a macro chunk goes through parse() before it changes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/macro/MacroDefinitionBlock.h"

namespace vesk::morv {

struct MacroChunkLayout {
    std::uint32_t version = 0;
    std::uint32_t controls = 0; // n: macro controls, stored control values, floats per bank record
    const std::uint8_t* definitionBlock = nullptr;
    std::uint32_t definitionSize = 0;
    std::vector<MacroControlDefinition> definitions; // parsed when asked for
    const std::uint8_t* bank = nullptr;
    std::uint32_t bankSize = 0;
    const std::uint8_t* values = nullptr; // the n control values
    std::size_t valuesAvailable = 0;      // bytes from `values` to the chunk's end
    // Version 0x300 only.
    std::uint32_t stringOffset = 0; // from `values` to the program name
    std::uint32_t nameLength = 0;
    std::uint32_t creatorLength = 0;
    std::int32_t modTime = 0;
    std::uint32_t programIndex = 0;
    std::uint32_t programBank = 0;

    // False when the version is neither 0x300 nor 0x200, or when a section, the n control values or
    // the name and creator run past `size`, or (with `withDefinitions`, and always for version 0x200)
    // when the definition block is malformed.
    static bool parse(const std::uint8_t* chunk, std::size_t size, bool withDefinitions,
                      MacroChunkLayout& out);
};

} // namespace vesk::morv
