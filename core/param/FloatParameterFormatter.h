// vesk::FloatParameterFormatter: shows a normalised value as a decimal number between two fractions,
// rounded to 1/stepDenominator and printed with one to three decimals.
#pragma once

#include <cstdint>

#include "core/param/ParameterFormatter.h"

namespace vesk {

class FloatParameterFormatter : public ParameterFormatter {
public:
    FloatParameterFormatter(std::int32_t minimumNumerator, std::int32_t minimumDenominator,
                            std::int32_t maximumNumerator, std::int32_t maximumDenominator,
                            std::int32_t stepNumerator, std::int32_t stepDenominator);
    std::string FormatValue(float value) const override;

    std::int32_t minimumNumerator;
    std::int32_t minimumDenominator;
    std::int32_t maximumNumerator;
    std::int32_t maximumDenominator;
    std::int32_t stepNumerator; // carried, not read by the formatting
    std::int32_t stepDenominator;
};

} // namespace vesk
