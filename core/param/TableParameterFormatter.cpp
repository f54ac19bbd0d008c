/*
 * Looks up the text for a normalised value by quantizing it over the full count, so lowering the
 * visible limit does not shift the other entries.
 */
#include "core/param/TableParameterFormatter.h"

#include <algorithm>

#include "core/param/CParameter.h"
#include "core/param/ParamConstants.h"

namespace vesk {

TableParameterFormatter::TableParameterFormatter(const char* const* table_, std::int32_t count_)
    : table(table_), count(count_), maximum(count_) {}

void TableParameterFormatter::setMaximum(std::int32_t m) {
    maximum = std::min(count, m);
}

std::string TableParameterFormatter::FormatValue(float value) const {
    const std::int32_t i = CParameter::QuantizeToInt(value, count, 0);
    // A count of 0 yields index 0, which a maximum of 0 turns away.
    if (table == nullptr || i >= maximum) {
        return param::kNotAvailableText;
    }
    const char* entry = table[i];
    return entry != nullptr ? entry : "";
}

} // namespace vesk
