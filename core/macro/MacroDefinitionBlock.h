// The definition block of a macro chunk: the control count, each control entry's size, then the
// entries (current form ".rev" 0x100 with a 32-byte header and typed curves, or the older form with a
// name and 12-byte linear curves). Parsing checks every size against the block before anything is
// built, so a malformed block is rejected as a whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetBase.h"

namespace vesk::morv {

// One stored curve: its type code and stored form (pointing into the parsed block).
struct MacroCurveForm {
    std::uint32_t type = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// One control as a definition block describes it.
struct MacroControlDefinition {
    enum class Form { Empty, Current, Older };
    Form form = Form::Empty;
    // Current form: the whole header; older form: the name in the first 16 bytes.
    std::array<std::uint8_t, macroformat::kControlHeaderBytes> header{};
    // Current form: curves of type 0 to 7 in order (higher types are skipped); older form: type 0.
    std::vector<MacroCurveForm> curves;
};

class MacroDefinitionBlock {
public:
    // Parses a block of `size` bytes. False, with `out` cleared, when a count or size runs past the
    // block or a curve form is too short for its type.
    static bool parse(const std::uint8_t* block, std::size_t size, std::vector<MacroControlDefinition>& out);

    // The header of a new control: all zero except 1.0 at offset 20.
    static std::array<std::uint8_t, macroformat::kControlHeaderBytes> newControlHeader();

    // One control entry in the current form.
    static std::vector<std::uint8_t>
    encodeEntry(const std::array<std::uint8_t, macroformat::kControlHeaderBytes>& header,
                const std::vector<const MacroSetBase*>& curves);
    // A whole block from its entries.
    static std::vector<std::uint8_t> encode(const std::vector<std::vector<std::uint8_t>>& entries);
};

} // namespace vesk::morv
