// The pictures of the flat panels' keyboard strip: the eight nine-slice keys (white and black, up and
// down, in the synthesizer's family and the others') and the scale and chord buttons of each
// instrument. Drawn at scale 2, deterministically.
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

namespace orvane::tools::uiassets {

struct NamedPicture {
    std::string name; // as Image::named asks for it
    std::function<QImage()> draw;
};

std::vector<NamedPicture> scaledKeyboardPictures();

} // namespace orvane::tools::uiassets
