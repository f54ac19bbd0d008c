// The one place that says which unit a slot builds for each effect type. A type whose factory is null
// gets an OrvaneFxBypass; a unit joins the slot by filling its row in EffectUnitFactoryTable.cpp with
// BuildUnit<ItsClass> (or BuildWith<createX> for the adapted blocks).
#pragma once

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"

#include <concepts>
#include <string>

namespace vesk::bramel::effect {

// What a factory gets: the slot's delay-memory pool and the type's constructor argument (filter mode,
// delay kind, amplifier mode ...; see OrvaneEffectTypeTable::ConstructorArgument).
struct EffectUnitBuild {
    FxMemoryAllocator& allocator;
    int argument;
};

// Builds a new unit, owned by the caller.
using EffectUnitFactory = OrvaneEffect* (*)(const EffectUnitBuild& build);

// Builds a Unit from whichever constructor it has: (allocator, argument), (allocator), (argument) or (),
// the allocator taken by reference or by pointer.
template <class Unit> OrvaneEffect* BuildUnit(const EffectUnitBuild& build) {
    static_assert(std::derived_from<Unit, OrvaneEffect>, "an effect unit derives from OrvaneEffect");
    if constexpr (std::constructible_from<Unit, FxMemoryAllocator&, int>) {
        return new Unit(build.allocator, build.argument);
    } else if constexpr (std::constructible_from<Unit, FxMemoryAllocator*, int>) {
        return new Unit(&build.allocator, build.argument);
    } else if constexpr (std::constructible_from<Unit, FxMemoryAllocator&>) {
        return new Unit(build.allocator);
    } else if constexpr (std::constructible_from<Unit, FxMemoryAllocator*>) {
        return new Unit(&build.allocator);
    } else if constexpr (std::constructible_from<Unit, int>) {
        return new Unit(build.argument);
    } else {
        static_assert(std::default_initializable<Unit>, "no constructor the slot can call");
        return new Unit();
    }
}

// Adapts a factory function without arguments (createPeakingEq, createTremolo ...).
template <OrvaneEffect* (*Create)()> OrvaneEffect* BuildWith(const EffectUnitBuild&) {
    return Create();
}

class EffectUnitFactoryTable {
public:
    // Text of an amplifier edit (position = slot parameter - 2, value); null until that unit exists.
    using ValueTextFunction = std::string (*)(int position, int value);

    // The factory of a type, null when the type holds a bypass (also outside 0..45).
    static EffectUnitFactory FactoryFor(int type);
    // The amplifier unit's value-text operation for the "Amp Simulator" edits; null until it exists.
    static ValueTextFunction AmpSimulatorValueText();
};

} // namespace vesk::bramel::effect
