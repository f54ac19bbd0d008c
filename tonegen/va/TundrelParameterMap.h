// How the virtual-analogue synthesizer's 899 normalised parameters are laid out and applied: the index
// ranges, the tone generator's conversions, the output level and oversampling rules, the effect-slot
// addressing, the assignable-knob rule and every index's display text.
#pragma once

#include "tonegen/va/TundrelParameterTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace vesk::bramel::effect {
class IParameter;
}

namespace vesk::bramel::plugin::va {

// Index ranges.
inline constexpr int kToneGeneratorParameterCount = 654; // 0..653
inline constexpr int kInstLevelIndex = 654;
inline constexpr int kOversamplingIndex = 655;
inline constexpr int kEffectSlotFirstIndex = 662;
inline constexpr int kEffectSlotCount = 3; // insert, "Mod Fx", "Ambi Fx"
inline constexpr int kEffectSlotParameterCount = 12;
inline constexpr int kEffectSlotLastIndex =
    kEffectSlotFirstIndex + kEffectSlotCount * kEffectSlotParameterCount - 1;
inline constexpr int kAssignFirstIndex = 734;
inline constexpr int kAssignCount = 30;
inline constexpr int kAssignRowCount = 5; // UI Src, Dest, Min, Mid, Max
inline constexpr int kAssignLastIndex = kAssignFirstIndex + kAssignCount * kAssignRowCount - 1;
inline constexpr int kKnobFirstIndex = 884;
inline constexpr int kKnobCount = 15;
// Positions of the assignment rows' selectors.
inline constexpr int kAssignSourcePositions = 129;      // 0 none, 1..15 knobs, above: never fires
inline constexpr int kAssignDestinationPositions = 735; // 0 none, d targets parameter d − 1
inline constexpr int kOversamplingPositions = 65;
inline constexpr int kPitchBendPositions = 16384;
inline constexpr int kPitchBendCentre = 8192;
inline constexpr int kDamperSteps = 128;
inline constexpr const char* kNoDisplayText = "----";
inline constexpr const char* kNoAssignText = "No Assign";

enum class TundrelParameterRange {
    ToneGenerator, // 0..653
    InstLevel,     // 654
    Oversampling,  // 655
    Unused,        // 656..661, 698..733
    EffectSlot,    // 662..697
    Assignment,    // 734..883
    Knob,          // 884..898
    OutOfRange,
};

class TundrelParameterMap {
public:
    struct EffectSlotAddress {
        int slot;      // 0 insert, 1 "Mod Fx", 2 "Ambi Fx"
        int parameter; // 0 "Effect Type", 1 "Effect Switch", 2..11 edit values
    };
    struct KnobTarget {
        int index;   // 0..733
        float value; // unclamped
    };
    using KnobTargets = std::array<KnobTarget, kAssignCount>;
    // Display text of a tone-generator parameter (index 0..653, stored value).
    using ToneGeneratorText = std::function<std::string(int, float)>;

    TundrelParameterMap() = delete;

    static int numParameters() { return kTundrelParameterCount; }
    // The row of an index, or null outside 0..898.
    static const TundrelParameterDescriptor* GetDescriptor(int index);
    // The stored default clamped to 0..1: what a fresh parameter set starts from.
    static float GetPublishedDefault(int index);
    static TundrelParameterRange GetRange(int index);

    // The tone generator's converted value of index 0..653 for a value x (clamped to 0..1 first):
    // bins, bipolar values, switches (0 or 1) and the special rules; stored-only rows give x.
    static float ConvertToneGeneratorValue(int index, float x);
    // "MIDI: Pitchbend": position 0..16383 and the bend amount −1..+1 it gives.
    static int PitchBendPosition(float x);
    static float PitchBendAmount(int position);

    // "Inst Level": x clamped to 0..1 and squared.
    static float InstLevelGain(float x);
    // "Oversampling": the bin of 65 the value falls in, and the rate it selects (2 for bin 1, else 1).
    static int OversamplingStep(float x);
    static float OversamplingRate(int step);

    // Slot and slot parameter of an index 662..697.
    static EffectSlotAddress GetEffectSlotAddress(int index);
    // Passes a normalised value to the slot parameter as the integer of its described range; nothing
    // without a slot.
    static void ApplyEffectSlotValue(effect::IParameter* slot, int parameter, float x);

    // Knob k (1..15) moved to b: fills the targets of its assignments in assignment order, read from the
    // stored values (899 entries), and returns their number.
    static int CollectKnobTargets(int knob, float b, std::span<const float> values, KnobTargets& targets);

    // Display text of index i from the stored values; `toneGenerator` may be empty (no tone generator),
    // and each slot pointer may be null (missing slot).
    static std::string GetDisplayText(int index, std::span<const float> values,
                                      const ToneGeneratorText& toneGenerator,
                                      std::span<effect::IParameter* const, kEffectSlotCount> slots);

private:
    static std::string FormatTenths_(float x);
    static std::string FormatAssignDestination_(float x);
    static std::string FormatOversampling_(float x);
    static std::string FormatEffectSlot_(effect::IParameter* slot, int parameter, float x);
};

} // namespace vesk::bramel::plugin::va
