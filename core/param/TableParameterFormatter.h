// vesk::TableParameterFormatter: shows a normalised value as one entry of a borrowed table of texts,
// spread over `count` positions; positions at or above `maximum` show "N/A".
#pragma once

#include <cstdint>

#include "core/param/ParameterFormatter.h"

namespace vesk {

class TableParameterFormatter : public ParameterFormatter {
public:
    // The table is borrowed, not copied: it must outlive the formatter.
    TableParameterFormatter(const char* const* table, std::int32_t count);
    std::string FormatValue(float value) const override;
    // Limits the visible entries to the first m (never more than `count`).
    void setMaximum(std::int32_t m);

    const char* const* table;
    std::int32_t count;
    std::int32_t maximum;
};

} // namespace vesk
