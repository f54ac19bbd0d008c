/*
 * Turns a stored type code and its bytes into a curve object. The form is checked before a
 * constructor runs, because the constructors cannot report a short form: their load would return
 * early and leave a curve with default values.
 */
#include "core/macro/MacroSetFactory.h"

#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetLinear.h"
#include "core/macro/MacroSetQuantized.h"

namespace vesk::morv {

using namespace macroformat;

// The sizes are minimums. A longer linear form passes and its extra bytes go unread, while a
// quantized form of just 4 bytes passes as a curve with an empty list. The code is unsigned, so a
// stored -1 arrives as a huge number and is refused.
bool MacroSetFactory::isValidForm(std::uint32_t type, std::size_t size) {
    if (type > kLastCurveType) {
        return false;
    }
    return type == static_cast<std::uint32_t>(kCurveQuantized) ? size >= kQuantizedHeadBytes
                                                               : size >= kLinearCurveBytes;
}

std::unique_ptr<MacroSetBase> MacroSetFactory::create(std::uint32_t type, const std::uint8_t* data,
                                                      std::size_t size) {
    if (!isValidForm(type, size)) {
        return nullptr;
    }
    switch (static_cast<std::int32_t>(type)) {
    case kCurveLinear:
        return std::make_unique<MacroSetLinear>(data, size);
    case kCurveLinearFlipped:
        return std::make_unique<MacroSetLinearFlipped>(data, size);
    case kCurveQuantized:
        return std::make_unique<MacroSetQuantized>(data, size);
    case kCurveSquared:
        return std::make_unique<MacroSetSquared>(data, size);
    case kCurveSquaredFlipped:
        return std::make_unique<MacroSetSquaredFlipped>(data, size);
    case kCurveLogCurved:
        return std::make_unique<MacroSetLogCurved>(data, size);
    case kCurveLogCurvedFlipped:
        return std::make_unique<MacroSetLogCurvedFlipped>(data, size);
    case kCurveCubic:
        return std::make_unique<MacroSetCubicCurve>(data, size);
    default:
        return nullptr;
    }
}

} // namespace vesk::morv
