// The catalogue of the 23 modulation effects the "Mod Fx" master slot offers.
#pragma once

#include "effects/catalogue/FxCatalogueLibrary.h"

namespace vesk::morv {

class ModFxLibrary final : public FxCatalogueLibrary {
public:
    ModFxLibrary();
};

} // namespace vesk::morv
