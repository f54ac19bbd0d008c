#include "core/param/BinaryParameterFormatter.h"

#include <utility>

#include "core/param/CParameter.h"

namespace vesk {

BinaryParameterFormatter::BinaryParameterFormatter(std::string offText_, std::string onText_)
    : offText(std::move(offText_)), onText(std::move(onText_)) {}

std::string BinaryParameterFormatter::FormatValue(float value) const {
    // A NaN compares false and so shows the off text.
    return CParameter::SwitchOn(value) ? onText : offText;
}

} // namespace vesk
