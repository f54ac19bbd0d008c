/*
 * Builds a catalogue whose names start at index 0 while its knob labels start at row 23.
 */
#include "effects/catalogue/AmbiFxLibrary.h"

#include "effects/catalogue/FxCatalogueTables.h"

namespace vesk::morv {

AmbiFxLibrary::AmbiFxLibrary()
    : FxCatalogueLibrary(FxCatalogueTables::sm_ambiFxNames, FxCatalogueTables::kAmbiFxCount,
                         FxCatalogueTables::kAmbiFxFirstLabelRow) {}

} // namespace vesk::morv
