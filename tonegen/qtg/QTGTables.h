// Read-only tables of the sample-based tone generator: pitch increments, filter coefficients, velocity
// amplitudes and the built-in tuning scales. Built once, on first use.
#pragma once

#include <array>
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
    std::uint32_t Increment(float semitones) const;
    // Linear interpolation of vcfFcTable_ at a cutoff index 0..127.
    float CutoffCoefficient(float index) const;

private:
    QTGTables();
};

} // namespace vesk::bramel::plugin::QTG
