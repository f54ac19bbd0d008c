// vesk::ParameterFormatter: turns a normalised parameter value into the text a screen shows for it.
#pragma once

#include <string>

namespace vesk {

class ParameterFormatter {
public:
    virtual ~ParameterFormatter() = default;
    // Display text of the normalised value; a new string on every call.
    virtual std::string FormatValue(float value) const = 0;
};

} // namespace vesk
