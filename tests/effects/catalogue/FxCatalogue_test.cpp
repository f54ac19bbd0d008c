// The master-effect catalogues: names, knob labels, type maps.
#include "effects/catalogue/AmbiFxLibrary.h"
#include "effects/catalogue/FxCatalogueTables.h"
#include "effects/catalogue/ModFxLibrary.h"
#include "effects/framework/OrvaneEffectTypeTable.h"

#include <gtest/gtest.h>

namespace {

using vesk::morv::AmbiFxLibrary;
using vesk::morv::FxCatalogueTables;
using vesk::morv::ModFxLibrary;

TEST(FxCatalogue, SizesAndNumbering) {
    ModFxLibrary mod;
    AmbiFxLibrary ambi;
    EXPECT_EQ(mod.numberOfSamples(), 23);
    // The category argument makes no difference: there is a single category, and asking for 7
    // still gives the full count.
    EXPECT_EQ(mod.numberOfSamples(7), 23);
    EXPECT_EQ(ambi.numberOfSamples(), 8);
    EXPECT_EQ(mod.numberOfSampleCategories(), 1);
    EXPECT_EQ(ambi.getSampleCategory(5), 1);
    // Sample numbers and indices coincide in these libraries, so neither lookup shifts the value
    // it is given.
    EXPECT_EQ(mod.getSampleNumber(9), 9);
    EXPECT_EQ(ambi.getIndexForSample(3), 3);
    EXPECT_EQ(mod.import("anything"), 0);
}

TEST(FxCatalogue, NamesAndLabels) {
    ModFxLibrary mod;
    AmbiFxLibrary ambi;
    EXPECT_EQ(mod.getSampleName(0), "Bypass");
    EXPECT_EQ(mod.getSampleName(1), "Compressor");
    EXPECT_EQ(mod.getSampleName(13), "Flanger");
    EXPECT_EQ(mod.getSampleName(22), "Ring Mod");
    // 23 is one past the last entry and gives an empty name instead of an error.
    EXPECT_EQ(mod.getSampleName(23), "");
    EXPECT_EQ(ambi.getSampleName(2), "Ping Pong Delay");
    EXPECT_EQ(ambi.getSampleName(7), "Hall Reverb");

    // One row per label lookup. The base-class pointer lets a single table cover both libraries;
    // `kind` selects the knob, where 0 is the first and 1 the second.
    struct Case {
        vesk::morv::SampleLibrary* library;
        int index;
        int kind;
        const char* label;
    };
    // Unlike names, labels do not turn empty past the end: index 40 of 23 entries and index 9 of 8
    // still give text. The rows with index 0 are empty for both knobs.
    const Case cases[] = {
        {&mod, 40, 1, "BALANCE"},   {&ambi, 9, 0, "TIME"},   {&mod, 3, 2, ""},       {&mod, 0, 0, ""},
        {&mod, 0, 1, ""},           {&ambi, 0, 0, ""},       {&ambi, 0, 1, ""},      {&mod, 1, 0, "SENS"},
        {&mod, 12, 0, "TUBE GAIN"}, {&mod, 17, 0, "SPREAD"}, {&ambi, 5, 1, "LEVEL"}, {&ambi, 4, 1, "DEPTH"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.library->getSampleInfo(c.index, c.kind), c.label) << c.index << "/" << c.kind;
    }
}

TEST(FxCatalogue, TypeMapsPointAtTheirTypes) {
    // The maps lead from catalogue position to effect type number, and the two differ: entry 1 is
    // type 5 and entry 13 is type 18.
    EXPECT_EQ(FxCatalogueTables::sm_modFxTypes[1], 5);
    EXPECT_EQ(FxCatalogueTables::sm_modFxTypes[13], 18);
    EXPECT_EQ(FxCatalogueTables::sm_ambiFxTypes[7], 34);
    // Every non-bypass entry selects a type its slot offers.
    using vesk::bramel::effect::OrvaneEffectTypeTable;
    // Starts at 1 because entry 0 is the bypass, which is not checked against the mask.
    for (int i = 1; i < FxCatalogueTables::kModFxCount; ++i) {
        EXPECT_TRUE(OrvaneEffectTypeTable::EnabledByMask(FxCatalogueTables::sm_modFxTypes[i],
                                                         vesk::bramel::effect::kModFxSlotMask));
    }
    // Checked against the other slot's mask, since each slot offers its own set of types; a new
    // catalogue entry must map to a type enabled there.
    for (int i = 1; i < FxCatalogueTables::kAmbiFxCount; ++i) {
        EXPECT_TRUE(OrvaneEffectTypeTable::EnabledByMask(FxCatalogueTables::sm_ambiFxTypes[i],
                                                         vesk::bramel::effect::kAmbiFxSlotMask));
    }
}

} // namespace
