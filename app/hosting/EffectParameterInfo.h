// How an app effect describes one integer parameter: name, range and default.
#pragma once

#include <cstdint>

namespace vesk::effect {

struct EffectParameterInfo {
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;
};

} // namespace vesk::effect
