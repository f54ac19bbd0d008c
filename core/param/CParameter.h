// CParameter: the one place where a normalised parameter value (0..1) is turned into a real range,
// an integer step or a switch state and back. Its rounding rules are the rounding rules of the system.
#pragma once

#include <cstdint>

class CParameter {
public:
    CParameter() = delete;

    // (value - minimum) / (maximum - minimum); no clamping.
    static float Regulate(float value, float minimum, float maximum);
    // minimum + normalised * (maximum - minimum) as one fused multiply-add; no clamping.
    static float Convert(float normalised, float minimum, float maximum);
    // Splits 0..1 into `count` equal bins: offset + clamp(trunc(count * normalised), 0, count - 1).
    static std::int32_t Quantize(float normalised, std::int32_t count, std::int32_t offset);
    // Nearest of `count` evenly spaced steps: offset + clamp(trunc((count - 1) * normalised + 0.5),
    // 0, count - 1) with the multiply-add fused.
    static std::int32_t QuantizeToInt(float normalised, std::int32_t count, std::int32_t offset);
    // Inverse of QuantizeToInt: clamp(value - offset, 0, count - 1) / (count - 1).
    static float RegulateFromInt(std::int32_t value, std::int32_t count, std::int32_t offset);
    // True from 0.5 upwards.
    static bool SwitchOn(float normalised);

    // Conversion toward zero that saturates: NaN gives 0, values beyond the 32-bit range give its ends.
    static std::int32_t Truncate(float value);
};
