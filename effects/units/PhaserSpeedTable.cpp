/*
 * Folds edit values onto speed indexes and pins three table entries at compile time: 0.10 Hz, 1.00
 * Hz (index 45) and 10.0 Hz.
 */
#include "effects/units/PhaserSpeedTable.h"

#include "effects/units/ModulationFxConstants.h"

namespace vesk::bramel::effect {

int PhaserSpeedTable::IndexForEdit(int value) {
    return modfx::FoldValue(static_cast<int>(static_cast<float>(value) * kEditSpread + 0.5f), kSize - 1);
}

static_assert(PhaserSpeedTable::Make()[0] == 9739);
static_assert(PhaserSpeedTable::Make()[45] == 97391);
static_assert(PhaserSpeedTable::Make()[205] == 973915);

} // namespace vesk::bramel::effect
