// Bit set chosen when a slot is built: which effect types get their real unit (all others a bypass).
#pragma once

namespace vesk::bramel::effect {

enum MultiEffectMask : unsigned {
    kMaskInstrumentEffects = 0x1,  // types 1..4
    kMaskModulationEffects = 0x2,  // types 5..16 and 18..27
    kMaskAmbienceEffects = 0x4,    // types 28..35
    kMaskTestTone = 0x8,           // type 45
    kMaskAmpSimulatorAndDI = 0x10, // type 17 (amplifier mode 0) and type 36
    kMaskAmpSimulatorOnly = 0x20,  // type 17 (amplifier mode 1) when 0x10 is absent
};

// The masks the owners of this system build their slots with.
inline constexpr MultiEffectMask kInsertSlotMask = MultiEffectMask(0x3);
inline constexpr MultiEffectMask kModFxSlotMask = kMaskModulationEffects;
inline constexpr MultiEffectMask kAmbiFxSlotMask = kMaskAmbienceEffects;

} // namespace vesk::bramel::effect
