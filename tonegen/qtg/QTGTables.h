// Read-only tables of the sample-based tone generator: pitch increments, filter coefficients, velocity
// amplitudes and the built-in tuning scales. Built once, on first use.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "tonegen/qtg/QTGConstants.h"

namespace vesk::bramel::plugin::QTG {

struct QTGTables {
    // floor(8192 * 2^(s/12)) for semitones s = -88..127 (entry s + 88).
    std::array<std::int32_t, kPitchTableSize> pcmPitchTable_{};
    // 32768 * (2^(k/3072) - 1) toward zero for k = -256..513 in 1/256 semitone (entry k + 256).
    std::array<std::int32_t, kCentTableSize> pcmCentTable_{};
    // Filter frequency coefficient per cutoff index 0..128 (128 is 0, the interpolation's end).
    std::array<float, kFilterTableSize + 1> vcfFcTable_{};
    // Resonance amount and input trim per resonance index 0..127.
    std::array<float, kFilterTableSize> vcfResonanceTable_{};
    std::array<float, kFilterTableSize> vcfTrimTable_{};
    // a + (1 - a) * (i/255)^3 with a = 240/65536, held to multiples of 1/65536.
    std::array<float, kVelocityAmpTableSize> veloToAmpTbl_{};
    // Semitone offsets of the pure scales by (key - scale key) mod 12, C first.
    std::array<float, kNotesPerOctave> pureMajor_{};
    std::array<float, kNotesPerOctave> pureMinor_{};

    static const QTGTables& Get();

    // Fixed-point increment (13 fraction bits) for a pitch offset of r semitones from the zone root.
    std::uint32_t Increment(float semitones) const {
        // Held far outside the table (where it reads the same ends) before the conversion to an integer;
        // a NaN plays at the root pitch. The whole semitones are the value truncated toward zero (held
        // this far, an int and a float hold them exactly).
        constexpr float kConvertible = 1.0e6f;
        semitones = std::isnan(semitones) ? 0.0f : std::clamp(semitones, -kConvertible, kConvertible);
        const int truncated = static_cast<int>(semitones);
        const float whole = static_cast<float>(truncated);
        const int s = std::clamp(truncated, kPitchTableLow, kPitchTableHigh);
        const int k = static_cast<int>((semitones - whole) * 255.0f);
        const std::int64_t a = pcmPitchTable_[static_cast<std::size_t>(s - kPitchTableLow)];
        const std::int64_t c = pcmCentTable_[static_cast<std::size_t>(k - kCentTableLow)];
        return static_cast<std::uint32_t>(a + ((c * a) >> 15));
    }
    // Linear interpolation of vcfFcTable_ at a cutoff index 0..127.
    float CutoffCoefficient(float index) const {
        // A NaN index (a corrupt parameter) reads as the lowest cutoff.
        const float x = std::isnan(index) ? 0.0f : std::clamp(index, 0.0f, 127.0f);
        const int i = static_cast<int>(x);
        const float f = x - static_cast<float>(i);
        const float a = vcfFcTable_[static_cast<std::size_t>(i)];
        const float b = vcfFcTable_[static_cast<std::size_t>(i + 1)];
        return a + (b - a) * f;
    }

private:
    QTGTables();
};

} // namespace vesk::bramel::plugin::QTG
