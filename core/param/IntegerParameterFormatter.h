// vesk::IntegerParameterFormatter: shows a normalised value as one of the integers
// minimum, minimum + step, ... maximum (with an explicit sign when the range goes below zero).
#pragma once

#include <cstdint>

#include "core/param/ParameterFormatter.h"

namespace vesk {

class IntegerParameterFormatter : public ParameterFormatter {
public:
    IntegerParameterFormatter(std::int32_t minimum, std::int32_t maximum, std::int32_t step);
    std::string FormatValue(float value) const override;

    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;
};

} // namespace vesk
