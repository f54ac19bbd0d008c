// Empty common base of the virtual-analogue synthesizer's signal filters.
#pragma once

namespace vesk::bramel::plugin::va {

class SignalProcessor {
public:
    virtual ~SignalProcessor() = default;
};

} // namespace vesk::bramel::plugin::va
