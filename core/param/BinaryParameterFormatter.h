// vesk::BinaryParameterFormatter: shows a switch parameter as its off text below 0.5, else its on text.
#pragma once

#include <string>

#include "core/param/ParameterFormatter.h"

namespace vesk {

class BinaryParameterFormatter : public ParameterFormatter {
public:
    BinaryParameterFormatter(std::string offText, std::string onText);
    std::string FormatValue(float value) const override;

    std::string offText;
    std::string onText;
};

} // namespace vesk
