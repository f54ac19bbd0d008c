// The screens' named pictures, drawn with QPainter: deterministic (the same bytes on every run).
#pragma once

#include <string>
#include <vector>

namespace orvane::tools::uiassets {

struct AssetInfo {
    std::string name;  // file name without extension (with "@2x" for scale-2 pictures)
    int frames;        // frames of a film strip (1 for a plain picture)
};

// The pictures the tool writes.
const std::vector<AssetInfo>& assetList();
// Draws every picture into `folder` (created when missing); false with a message on failure.
bool writeAssets(const std::string& folder, std::string& error);

}  // namespace orvane::tools::uiassets
