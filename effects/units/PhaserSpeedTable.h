// The 206 sweep rates of the electric-piano phasers (also the EP chorus's schedule): phase increments per
// sample of 0.10 .. 2.00 Hz in steps of 0.02, 2.05 .. 5.00 Hz in steps of 0.05 and 5.1 .. 10.0 Hz in
// steps of 0.1, truncated.
#pragma once

#include <array>
#include <cstdint>

namespace vesk::bramel::effect {

class PhaserSpeedTable {
public:
    static constexpr int kSize = 206;
    // Edit values 0..127 spread over the speed indexes 0..205.
    static constexpr float kEditSpread = 1.6141732f;

    // Rate of an index in Hz.
    static constexpr double RateHz(int index) {
        if (index < 96) {
            return 0.10 + 0.02 * index;
        }
        if (index < 156) {
            return 2.05 + 0.05 * (index - 96);
        }
        return 5.1 + 0.1 * (index - 156);
    }

    // truncate(rate * 2^32 / 44100).
    static constexpr std::array<std::int32_t, kSize> Make() {
        std::array<std::int32_t, kSize> table{};
        for (int i = 0; i < kSize; ++i) {
            table[static_cast<std::size_t>(i)] =
                static_cast<std::int32_t>(RateHz(i) * 4294967296.0 / 44100.0);
        }
        return table;
    }

    // The speed index of an edit value: truncate(value * 1.6141732 + 0.5) modulo 206.
    static int IndexForEdit(int value);
};

} // namespace vesk::bramel::effect
