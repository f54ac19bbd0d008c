// The catalogue of the 8 ambience effects the "Ambi Fx" master slot offers.
#pragma once

#include "effects/catalogue/FxCatalogueLibrary.h"

namespace vesk::morv {

class AmbiFxLibrary final : public FxCatalogueLibrary {
public:
    AmbiFxLibrary();
};

} // namespace vesk::morv
