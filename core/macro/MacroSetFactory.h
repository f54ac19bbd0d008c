// Builds a macro curve of a stored type code (0 to 7) from its stored form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/macro/MacroSetBase.h"

namespace vesk::morv {

class MacroSetFactory {
public:
    // Null for a type code above 7 or a form too short for its type (12 bytes for the linear family,
    // 4 for the quantized curve).
    static std::unique_ptr<MacroSetBase> create(std::uint32_t type, const std::uint8_t* data,
                                                std::size_t size);
    // Whether create() accepts this type code and size.
    static bool isValidForm(std::uint32_t type, std::size_t size);
};

} // namespace vesk::morv
