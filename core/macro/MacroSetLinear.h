// The linear family of macro curves: a parameter index with the values `low` and `high` and a shape
// between them (straight, squared, logarithmic-like, S-curve, each also flipped).
#pragma once

#include "core/macro/MacroSetBase.h"

namespace vesk::morv {

// Shape of a linear-family curve.
struct tmm {
    float low;
    float high;
};

class MacroSetLinear : public MacroSetBase {
public:
    MacroSetLinear(std::int32_t index, float low, float high);
    // From a stored form: index 0, low 0, high 1, then the stored values.
    MacroSetLinear(const std::uint8_t* data, std::size_t size);

    float getValue(float x) const override;
    void store(std::uint8_t* destination) const override;
    // Reads index, low and high; a form shorter than 12 bytes leaves the curve unchanged.
    void load(const std::uint8_t* data, std::size_t size) override;
    std::int32_t getIndex() const override { return index_; }
    void setParameter(const any& shape) override;
    any getParameter() const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
    std::uint32_t getChunkSize() const override;

protected:
    std::int32_t index_ = 0;
    float low_ = 0.0f;
    float high_ = 1.0f;
};

class MacroSetLinearFlipped : public MacroSetLinear {
public:
    using MacroSetLinear::MacroSetLinear;
    float getValue(float x) const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
};

class MacroSetSquared : public MacroSetLinear {
public:
    using MacroSetLinear::MacroSetLinear;
    float getValue(float x) const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
};

class MacroSetSquaredFlipped : public MacroSetLinear {
public:
    using MacroSetLinear::MacroSetLinear;
    float getValue(float x) const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
};

class MacroSetLogCurved : public MacroSetLinear {
public:
    using MacroSetLinear::MacroSetLinear;
    float getValue(float x) const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
};

class MacroSetLogCurvedFlipped : public MacroSetLinear {
public:
    using MacroSetLinear::MacroSetLinear;
    float getValue(float x) const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
};

class MacroSetCubicCurve : public MacroSetLinear {
public:
    using MacroSetLinear::MacroSetLinear;
    float getValue(float x) const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
};

} // namespace vesk::morv
