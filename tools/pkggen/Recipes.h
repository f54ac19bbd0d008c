// Synthesis recipes: each fills a buffer with one zone's recording at the plan's pitch, holding its
// envelopes steady from the plan's freeze time on so the loop that follows is steady.
#pragma once

#include <vector>

#include "tools/pkggen/Recording.h"

namespace orvane::tools::pkggen {

enum class Recipe {
    AcousticPiano, // layers 0..2: soft, medium, hard
    TinePiano,     // layers 0..1
    ReedPiano,     // layers 0..1 (1 barks)
    Clavinet,      // layer 0 open, 1 muted
    Organ,         // layer = registration index (see OrganRegistration)
    Strings,
    Pad,
    FingerBass,
    SynthBass,
    Brass,
};

// Drawbar levels (0..8) of the organ registrations, in the order 16', 5 1/3', 8', 4', 2 2/3', 2',
// 1 3/5', 1 1/3', 1'.
const char* OrganRegistration(int index);

void Render(Recipe recipe, const ZonePlan& plan, std::vector<double>& out);

} // namespace orvane::tools::pkggen
