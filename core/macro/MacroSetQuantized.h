// Macro curve that picks one of a list of parameter values: the macro value is rounded to the nearest
// of the list's positions.
#pragma once

#include <vector>

#include "core/macro/MacroSetBase.h"

namespace vesk::morv {

class MacroSetQuantized : public MacroSetBase {
public:
    MacroSetQuantized(std::int32_t index, std::vector<float> values);
    // From a stored form: an empty list, then load().
    MacroSetQuantized(const std::uint8_t* data, std::size_t size);

    float getValue(float x) const override;
    void store(std::uint8_t* destination) const override;
    // Reads the index, then appends (size - 4) / 4 values; a form under 4 bytes reads nothing.
    void load(const std::uint8_t* data, std::size_t size) override;
    std::int32_t getIndex() const override { return index_; }
    // Replaces the list by a copy of the list the holder points to (a const std::vector<float>*).
    void setParameter(const any& shape) override;
    // A holder of a pointer to this curve's own list.
    any getParameter() const override;
    std::int32_t getType() const override;
    std::string getTypeName() const override;
    std::uint32_t getChunkSize() const override;

    const std::vector<float>& values() const { return values_; }

private:
    std::int32_t index_ = 0;
    std::vector<float> values_;
};

} // namespace vesk::morv
