/*
 * Implements the curves that run between a low and a high value. The base class holds the index
 * and both values and does all storing and loading; the derived shapes change only the formula,
 * the type code and the type name. The stored form does not contain the type code, so it has to be
 * kept beside the form to rebuild the same shape.
 */
#include "core/macro/MacroSetLinear.h"

#include <cmath>

#include "core/macro/MacroFormat.h"

namespace vesk::morv {

using namespace macroformat;

MacroSetLinear::MacroSetLinear(std::int32_t index, float low, float high)
    : index_(index), low_(low), high_(high) {}

MacroSetLinear::MacroSetLinear(const std::uint8_t* data, std::size_t size) {
    // During construction this call resolves to MacroSetLinear::load even for a derived shape,
    // which works because none of them overrides it.
    load(data, size);
}

// Products are single precision; the final multiply-add of every shape is fused (one rounding).
float MacroSetLinear::getValue(float x) const {
    // x is not clamped, so values outside 0 to 1 run past low or high. With low 0.2 and high 0.8,
    // x = 0.5 gives 0.5 * 0.6 + 0.2 = 0.5.
    return std::fma(x, high_ - low_, low_);
}

void MacroSetLinear::store(std::uint8_t* destination) const {
    writeI32(destination, index_);
    writeF32(destination + kWordBytes, low_);
    writeF32(destination + 2 * kWordBytes, high_);
}

void MacroSetLinear::load(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kLinearCurveBytes) {
        return;
    }
    index_ = readI32(data);
    low_ = readF32(data + kWordBytes);
    high_ = readF32(data + 2 * kWordBytes);
}

void MacroSetLinear::setParameter(const any& shape) {
    if (const tmm* values = shape.get<tmm>()) {
        low_ = values->low;
        high_ = values->high;
    }
}

any MacroSetLinear::getParameter() const {
    return any(tmm{low_, high_});
}
std::int32_t MacroSetLinear::getType() const {
    return kCurveLinear;
}
std::string MacroSetLinear::getTypeName() const {
    return "Linear";
}
std::uint32_t MacroSetLinear::getChunkSize() const {
    return kLinearCurveBytes;
}

// Runs from high at x = 0 down to low at x = 1: with low 0.2 and high 0.8, x = 0.25 gives 0.25 *
// -0.6 + 0.8 = 0.65.
float MacroSetLinearFlipped::getValue(float x) const {
    return std::fma(x, low_ - high_, high_);
}
std::int32_t MacroSetLinearFlipped::getType() const {
    return kCurveLinearFlipped;
}
std::string MacroSetLinearFlipped::getTypeName() const {
    return "Invert";
}

// Rises slowly at first: with low 0 and high 1, x = 0.5 gives 0.25.
float MacroSetSquared::getValue(float x) const {
    return std::fma(x * x, high_ - low_, low_);
}
std::int32_t MacroSetSquared::getType() const {
    return kCurveSquared;
}
std::string MacroSetSquared::getTypeName() const {
    return "EXP";
}

// The squared shape with its ends swapped: for low 0 and high 1, x = 0.5 gives 0.75.
float MacroSetSquaredFlipped::getValue(float x) const {
    return std::fma(x * x, low_ - high_, high_);
}
std::int32_t MacroSetSquaredFlipped::getType() const {
    return kCurveSquaredFlipped;
}
std::string MacroSetSquaredFlipped::getTypeName() const {
    return "EXP Inv";
}

float MacroSetLogCurved::getValue(float x) const {
    // The distance from the right end is squared, so the curve starts at low, climbs fast and
    // flattens towards high. For low 0 and high 1, x = 0.5 gives 1 - 0.25 = 0.75.
    const float d = x - 1.0f;
    return std::fma(d * d, low_ - high_, high_);
}
std::int32_t MacroSetLogCurved::getType() const {
    return kCurveLogCurved;
}
std::string MacroSetLogCurved::getTypeName() const {
    return "LOG";
}

float MacroSetLogCurvedFlipped::getValue(float x) const {
    const float d = x - 1.0f;
    // Here d * d falls from 1 to 0, taking the result from high to low; for low 0 and high 1, x =
    // 0.5 gives 0.25.
    return std::fma(d * d, high_ - low_, low_);
}
std::int32_t MacroSetLogCurvedFlipped::getType() const {
    return kCurveLogCurvedFlipped;
}
std::string MacroSetLogCurvedFlipped::getTypeName() const {
    return "LOG Inv";
}

float MacroSetCubicCurve::getValue(float x) const {
    const float d = x - 0.5f;
    // Squaring loses the sign of d, so the lower half is negated to keep the curve rising. s runs
    // from -0.25 to 0.25, and doubling it spans half the range on either side of the midpoint. For
    // low 0 and high 1, x = 0.75 gives 0.125 + 0.5 = 0.625.
    const float s = x > 0.5f ? d * d : -(d * d);
    return std::fma(s * 2.0f, high_ - low_, (low_ + high_) * 0.5f);
}
std::int32_t MacroSetCubicCurve::getType() const {
    return kCurveCubic;
}
std::string MacroSetCubicCurve::getTypeName() const {
    return "EXP Mid";
}

} // namespace vesk::morv
