// Base of the macro curves: each names one processor parameter and maps a macro control's normalised
// value onto that parameter's normalised value.
#pragma once

#include <cstdint>
#include <string>

#include "core/macro/Any.h"

namespace vesk::morv {

class MacroSetBase {
public:
    virtual ~MacroSetBase() = default;

    virtual float getValue(float macroValue) const = 0;
    // Writes the stored form into a buffer of getChunkSize() bytes.
    virtual void store(std::uint8_t* destination) const = 0;
    // Reads a stored form of the given byte size; never reads past it.
    virtual void load(const std::uint8_t* data, std::size_t size) = 0;
    virtual std::int32_t getIndex() const = 0;
    // Takes the shape from the holder; a holder of another shape kind is ignored.
    virtual void setParameter(const any& shape) = 0;
    virtual any getParameter() const = 0;
    virtual std::int32_t getType() const = 0;
    virtual std::string getTypeName() const = 0;
    virtual std::uint32_t getChunkSize() const = 0;
};

} // namespace vesk::morv
