// The pictures of the 3D organ, acoustic piano and clav panels: bodies with their printed legends,
// knob and fader film strips (128 steps), switch positions, push buttons and the makers' plates.
// Drawn at scale 2, deterministically.
#pragma once

#include "tools/uiassets/ScaledKeyboardArt.h"

#include <vector>

namespace orvane::tools::uiassets {

std::vector<NamedPicture> panelPictures();

}  // namespace orvane::tools::uiassets
