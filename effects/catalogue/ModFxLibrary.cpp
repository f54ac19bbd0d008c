/*
 * Binds the modulation names to the knob-label rows that start at 0.
 */
#include "effects/catalogue/ModFxLibrary.h"

#include "effects/catalogue/FxCatalogueTables.h"

namespace vesk::morv {

ModFxLibrary::ModFxLibrary()
    : FxCatalogueLibrary(FxCatalogueTables::sm_modFxNames, FxCatalogueTables::kModFxCount, 0) {}

} // namespace vesk::morv
