/*
 * Lists the factory package's multisounds as plain data and cuts smaller packages out of it. A
 * multisound's position in the list becomes its number, which seeds its synthesis, so inserting or
 * moving an entry renumbers others and changes their random details. BuildPackage later turns the
 * entries into zones.
 */
#include "tools/pkggen/PackageDescription.h"

namespace orvane::tools::pkggen {

std::vector<PackageSpec> FactoryPackages() {
    PackageSpec factory;
    factory.pcmIndex = 0;
    auto add = [&](const char* name, Recipe recipe, int layer, int lowest, int highest, int step,
                   double atLowest, double atHighest, double loop, double divisor = 1.0,
                   bool mustStream = false) {
        MultiSoundSpec m;
        m.name = name;
        m.recipe = recipe;
        m.layer = layer;
        m.lowestRoot = lowest;
        m.highestRoot = highest;
        m.stepSemitones = step;
        m.secondsAtLowest = atLowest;
        m.secondsAtHighest = atHighest;
        m.loopSeconds = loop;
        m.periodDivisor = divisor;
        m.mustStream = mustStream;
        m.number = static_cast<int>(factory.multiSounds.size());
        factory.multiSounds.push_back(m);
    };
    // 0..2: acoustic piano, soft, medium and hard layers; the hard layer is long enough to stream.
    add("PianoP", Recipe::AcousticPiano, 0, 21, 105, 4, 2.0, 1.1, 0.5);
    add("PianoM", Recipe::AcousticPiano, 1, 21, 105, 4, 2.0, 1.1, 0.5);
    // Roots 21 to 108 in steps of 3 make 30 zones averaging 3.4 s, about 102 s in total. Fewer
    // zones or shorter times can drop the total below the streaming threshold, and BuildPackage
    // then throws.
    add("PianoF", Recipe::AcousticPiano, 2, 21, 108, 3, 4.6, 2.2, 0.9, 1.0, true);
    // 3..6: electric pianos, tine (soft, hard) and reed (soft, hard with bark).
    add("TineP", Recipe::TinePiano, 0, 28, 100, 4, 1.4, 1.0, 0.4);
    add("TineF", Recipe::TinePiano, 1, 28, 100, 4, 1.4, 1.0, 0.4);
    add("ReedP", Recipe::ReedPiano, 0, 28, 100, 4, 1.1, 0.8, 0.35);
    add("ReedF", Recipe::ReedPiano, 1, 28, 100, 4, 1.1, 0.8, 0.35);
    // 7..8: clavinet, open and muted.
    add("Clav", Recipe::Clavinet, 0, 36, 96, 4, 0.9, 0.6, 0.25);
    add("ClavMute", Recipe::Clavinet, 1, 36, 96, 4, 0.6, 0.45, 0.2);
    // 9..12: organ registrations, one layer, looped exactly.
    add("OrgJazz", Recipe::Organ, 0, 36, 96, 4, 0.4, 0.3, 0.2, 2.0);
    // The divisor is 2 because registrations may use the drawbar ratios 0.5 and 1.5, whose common
    // period is twice the fundamental's.
    add("OrgFull", Recipe::Organ, 1, 36, 96, 4, 0.4, 0.3, 0.2, 2.0);
    add("OrgSoft", Recipe::Organ, 2, 36, 96, 4, 0.4, 0.3, 0.2, 2.0);
    add("OrgBrite", Recipe::Organ, 3, 36, 96, 4, 0.4, 0.3, 0.2, 2.0);
    // 13..17: sounds of the multi instrument; the pad holds a square an octave down.
    add("Strings", Recipe::Strings, 0, 36, 96, 4, 1.6, 1.4, 0.8);
    add("Pad", Recipe::Pad, 0, 36, 96, 4, 1.6, 1.4, 0.8, 2.0);
    add("FngrBass", Recipe::FingerBass, 0, 28, 72, 4, 1.2, 0.8, 0.3);
    add("SynBass", Recipe::SynthBass, 0, 28, 72, 4, 0.7, 0.5, 0.2);
    add("Brass", Recipe::Brass, 0, 40, 92, 4, 1.0, 0.8, 0.3);
    return {factory};
}

// Numbers outside the list are skipped, and a repeated number yields a repeated entry. For {5, 2}
// from the factory package, ReedP comes first but still carries number 5. Lookup goes by position,
// so spec should be a full package, not an earlier selection.
PackageSpec SelectMultiSounds(const PackageSpec& spec, const std::vector<int>& numbers) {
    PackageSpec selected;
    selected.pcmIndex = spec.pcmIndex;
    for (int number : numbers) {
        if (number >= 0 && static_cast<std::size_t>(number) < spec.multiSounds.size()) {
            selected.multiSounds.push_back(spec.multiSounds[static_cast<std::size_t>(number)]);
        }
    }
    return selected;
}

} // namespace orvane::tools::pkggen
