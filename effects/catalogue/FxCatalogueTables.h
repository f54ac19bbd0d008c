// The static tables behind the master-effect catalogues: knob labels of both catalogues (rows 0..22 the
// modulation catalogue, 23..30 the ambience catalogue) and the maps from catalogue index to effect type.
#pragma once

#include <array>
#include <cstdint>

namespace vesk::morv {

struct FxCatalogueTables {
    static constexpr int kModFxCount = 23;
    static constexpr int kAmbiFxCount = 8;
    static constexpr int kLabelRowCount = kModFxCount + kAmbiFxCount;
    static constexpr int kAmbiFxFirstLabelRow = kModFxCount;

    // Knob 1 and knob 2 labels of each catalogue entry.
    static const char* const sm_knobLabels[kLabelRowCount][2];
    // Entry i: the effect type that catalogue index i selects.
    static const std::array<std::int32_t, kModFxCount> sm_modFxTypes;
    static const std::array<std::int32_t, kAmbiFxCount> sm_ambiFxTypes;
    // Display names of the entries.
    static const char* const sm_modFxNames[kModFxCount];
    static const char* const sm_ambiFxNames[kAmbiFxCount];
};

} // namespace vesk::morv
