// Abstract converter of PCM output blocks: adds the block operation to the converter queries.
#pragma once

#include "tonegen/va/CConverterDspBase.h"

#include <cstdint>

namespace vesk::bramel::plugin::va {

class CConverterPcmOutputDspBase : public CConverterDspBase {
public:
    using CConverterDspBase::CConverterDspBase;

    // Reads n input frames per channel and returns the number of output frames written per channel.
    virtual std::uint32_t Process(const float* const* input, float* const* output, std::uint32_t frames) = 0;
};

} // namespace vesk::bramel::plugin::va
