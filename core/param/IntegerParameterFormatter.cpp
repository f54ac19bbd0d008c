#include "core/param/IntegerParameterFormatter.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/param/CParameter.h"
#include "core/param/ParamConstants.h"

namespace vesk {

IntegerParameterFormatter::IntegerParameterFormatter(std::int32_t minimum_, std::int32_t maximum_,
                                                     std::int32_t step_)
    : minimum(minimum_), maximum(maximum_), step(step_) {}

std::string IntegerParameterFormatter::FormatValue(float value) const {
    // A step of 0 counts as a quotient of 0: one single position. 64-bit arithmetic keeps extreme
    // ranges from overflowing.
    const std::int64_t quotient = step == 0 ? 0 : (std::int64_t{maximum} - minimum) / step;
    const std::int64_t steps = std::clamp<std::int64_t>(
        quotient + 1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    const std::int32_t k = CParameter::QuantizeToInt(value, static_cast<std::int32_t>(steps), 0);
    // The shown value lies between minimum and maximum; the clamp only keeps a degenerate step (negative
    // or one that overshoots) inside 32 bits, so the text always fits the buffer.
    const auto shown = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{minimum} + std::int64_t{step} * k, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));

    char text[param::kFormatBufferSize];
    if (minimum < 0) {
        if (shown == 0) {
            return "0";
        }
        std::snprintf(text, sizeof text, "%+d", shown);
    } else {
        std::snprintf(text, sizeof text, "%d", shown);
    }
    return text;
}

} // namespace vesk
