// The box art of every package of the catalogue, named after the package's title: one picture whose
// left part (the title's box ratio of its width) is the spine and whose rest is the cover. Drawn at
// scale 2, deterministically from the title.
#pragma once

#include "tools/uiassets/ScaledKeyboardArt.h"

#include <vector>

namespace orvane::tools::uiassets {

std::vector<NamedPicture> packageBoxPictures();

} // namespace orvane::tools::uiassets
