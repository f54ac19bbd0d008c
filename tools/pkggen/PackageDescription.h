// What the generator builds: per package, its multisounds with recipe, layer, zone spacing and
// recording lengths. Multisound numbers are the order of the list (programs select them by number).
#pragma once

#include <string>
#include <vector>

#include "tools/pkggen/Recipes.h"

namespace orvane::tools::pkggen {

struct MultiSoundSpec {
    std::string name; // up to 8 ASCII characters, stored in the multisound record
    Recipe recipe = Recipe::AcousticPiano;
    int layer = 0;
    int lowestRoot = 36;
    int highestRoot = 96;
    int stepSemitones = 4;
    double secondsAtLowest = 1.0;  // recording length (attack plus loop) of the lowest zone
    double secondsAtHighest = 1.0; // and of the highest; lengths in between follow the key linearly
    double loopSeconds = 0.3;      // target loop length
    double periodDivisor = 1.0;    // 2 when the sound holds a sub-octave (the loop then holds its periods)
    bool mustStream = false;       // the multisound must be large enough for the sample storage to stream it
    int number = 0;                // multisound number in the full package (seeds the synthesis)
};

struct PackageSpec {
    int pcmIndex = 0;
    std::vector<MultiSoundSpec> multiSounds;
};

// The packages the generator writes, by package index.
std::vector<PackageSpec> FactoryPackages();

// The package with only the listed multisounds (by number, in the given order); each renders exactly as
// in the full package.
PackageSpec SelectMultiSounds(const PackageSpec& spec, const std::vector<int>& numbers);

} // namespace orvane::tools::pkggen
