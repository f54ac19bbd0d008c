// The screens' named pictures, drawn with QPainter: deterministic (the same bytes on every run). The
// registry maps every image name the screens ask for (Image::named) onto a generator of its kind:
// film strips (one frame per step), backgrounds, wood floors, logos drawn as text, icons, and symbols
// drawn from their text fallback. A check lists names the code uses that nothing generates.
#pragma once

#include <string>
#include <vector>

namespace orvane::tools::uiassets {

enum class AssetKind { FilmStrip, Background, WoodFloor, Logo, Icon, Symbol, Picture };

struct AssetInfo {
    std::string name; // file name without extension (with "@2x" for scale-2 pictures)
    int frames;       // frames of a film strip (1 for a plain picture)
    AssetKind kind = AssetKind::Picture;
};

// The pictures the tool writes.
const std::vector<AssetInfo>& assetList();
// True when the registry draws `name` (as Image::named looks it up: without "@2x" or extension).
bool generates(const std::string& name);
// Draws every picture into `folder` (created when missing); false with a message on failure.
bool writeAssets(const std::string& folder, std::string& error);

// The image names the code under `sourceRoot` uses: every string literal passed to Image::named( in
// the C++ sources of the app, the plug-in, the controls, the platform layer and the tools, plus the
// names listed one a line in tools/uiassets/image-names.txt (names the code puts together at run time;
// '#' starts a comment). Sorted, without duplicates.
std::vector<std::string> imageNamesInUse(const std::string& sourceRoot, std::string& error);
// The names in use that nothing generates.
std::vector<std::string> missingImageNames(const std::vector<std::string>& inUse);

} // namespace orvane::tools::uiassets
