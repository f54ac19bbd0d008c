// The pictures of the flat instrument panels (acoustic piano, electric piano, clavinet, organ, sample
// instrument, synthesizer): each panel's background with its printed legends, its knob film strips (128
// frames), faders, wheels, switches, LEDs and variation buttons. Drawn at scale 2, deterministically.
#pragma once

#include "tools/uiassets/ScaledKeyboardArt.h"

#include <vector>

namespace orvane::tools::uiassets {

struct NamedStrip {
    NamedPicture picture;
    int frames; // 1 for a plain picture
};

std::vector<NamedStrip> flatPanelPictures();

} // namespace orvane::tools::uiassets
