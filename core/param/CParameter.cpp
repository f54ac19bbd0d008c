/*
 * Stateless conversions between normalised values, ranges and steps. Both quantizers scale in
 * float, saturate through Truncate, limit the step with ClampStep and add the offset last, so
 * extreme input still ends on a valid step.
 */
#include "core/param/CParameter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Needs a count of at least 1, because std::clamp requires ordered bounds; both callers return
// early otherwise.
std::int32_t ClampStep(std::int32_t step, std::int32_t count) {
    return std::clamp(step, std::int32_t{0}, count - 1);
}

// offset + step without signed overflow; the sum is clamped to the 32-bit range.
std::int32_t AddOffset(std::int32_t offset, std::int32_t step) {
    const std::int64_t sum = std::int64_t{offset} + step;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::int32_t CParameter::Truncate(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^31 is exactly representable as a float; everything at or above it saturates.
    constexpr float kLimit = 2147483648.0f;
    if (value >= kLimit) {
        return std::numeric_limits<std::int32_t>::max();
    }
    // Strictly less, since -2^31 itself fits in 32 bits.
    if (value < -kLimit) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// The bounds must differ, or the division by zero gives infinity or NaN.
float CParameter::Regulate(float value, float minimum, float maximum) {
    return (value - minimum) / (maximum - minimum);
}

float CParameter::Convert(float normalised, float minimum, float maximum) {
    return std::fma(maximum - minimum, normalised, minimum);
}

std::int32_t CParameter::Quantize(float normalised, std::int32_t count, std::int32_t offset) {
    if (count < 1) {
        return offset;
    }
    // With 4 bins, 0.5 gives 2, while 1.0 gives 4 and is clamped to 3.
    const float product = static_cast<float>(count) * normalised;
    return AddOffset(offset, ClampStep(Truncate(product), count));
}

std::int32_t CParameter::QuantizeToInt(float normalised, std::int32_t count, std::int32_t offset) {
    if (count < 1) {
        return offset;
    }
    // With 3 steps the result changes at 0.25 and 0.75, so the end steps cover half the width of
    // the middle one.
    const float scaled = std::fma(static_cast<float>(count - 1), normalised, 0.5f);
    return AddOffset(offset, ClampStep(Truncate(scaled), count));
}

float CParameter::RegulateFromInt(std::int32_t value, std::int32_t count, std::int32_t offset) {
    // A single position has no span to divide; it reads as 0.
    if (count <= 1) {
        return 0.0f;
    }
    // Subtracted in 64 bits to avoid overflow. Value 7 with count 5 and offset 5 gives 2 / 4 =
    // 0.5.
    const std::int64_t step = std::clamp<std::int64_t>(std::int64_t{value} - offset, 0, count - 1);
    return static_cast<float>(step) / static_cast<float>(count - 1);
}

bool CParameter::SwitchOn(float normalised) {
    return normalised >= 0.5f;
}
