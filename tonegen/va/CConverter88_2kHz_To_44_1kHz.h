// Output converter of the synthesizer's double-rate mode: a Kaiser-windowed half-band FIR that takes
// 88.2 kHz blocks to 44.1 kHz, computing only every second output.
#pragma once

#include "tonegen/va/CConverterPcmOutput1xStageDspBase.h"

namespace vesk::bramel::plugin::va {

class CConverter88_2kHz_To_44_1kHz : public CConverterPcmOutput1xStageDspBase {
public:
    // Quality 0: 120 dB, 193 taps; quality 1: 144 dB, 481 taps.
    CConverter88_2kHz_To_44_1kHz(int channels, ConverterQuality quality);
    ~CConverter88_2kHz_To_44_1kHz() override = default;
};

} // namespace vesk::bramel::plugin::va
