// The pictures of the 3D organ, acoustic piano, clav, electric piano and synthesizer panels: bodies with
// their printed legends, knob and fader film strips (128 steps), switch positions, push buttons and the
// makers' plates. Drawn at scale 2, deterministically.
#pragma once

#include "tools/uiassets/FlatPanelArt.h"
#include "tools/uiassets/ScaledKeyboardArt.h"

#include <vector>

namespace orvane::tools::uiassets {

std::vector<NamedPicture> panelPictures();
// The 3D electric piano and synthesizer panels and the flat panels' octave buttons (film strips carry
// 128 frames and are drawn at scale 1).
std::vector<NamedStrip> electricAndSynthPanelPictures();

} // namespace orvane::tools::uiassets
