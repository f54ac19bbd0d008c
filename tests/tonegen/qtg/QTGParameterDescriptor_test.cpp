/*
 * Checks how a parameter's normalised value becomes an integer, how that integer becomes display
 * text, and how a knob assignment bends its input through three points. A parameter is addressed
 * by table and index, and its descriptor supplies the range, the step count and, where there is
 * one, the list of texts. The text tests chain the two conversions, so an error in the integer
 * rule shows up there too. Most cases are rows of parameterised suites, and a new case is usually
 * one more row. The tests only read static tables and the shared content manifest, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "core/content/ContentManifest.h"
#include "core/param/CParameter.h"
#include "core/pcm/PCMConstants.h"
#include "tonegen/qtg/vst/KnobAssign.h"
#include "tonegen/qtg/vst/QTGParameterDescriptor.h"

namespace QTG = vesk::bramel::plugin::QTG;
using QTG::QTGParameterDescriptor;

namespace {

// One row of the integer conversion: normalised runs from 0 to 1, and expected is the exact
// integer in the parameter's own units, such as hundredths of Hz.
struct KindCase {
    int table;
    int index;
    float normalised;
    int expected;
};

class QTGDescriptorKinds : public ::testing::TestWithParam<KindCase> {};

// No multisound count is passed here, so the wave selects, whose range depends on it, have a test
// of their own below.
TEST_P(QTGDescriptorKinds, IntegerFollowsTheKindRule) {
    const KindCase& c = GetParam();
    EXPECT_EQ(QTGParameterDescriptor::ConvertFloatToIntValue(c.table, c.index, c.normalised), c.expected);
}

// Scaled kinds interpolate: Master Tune at 0.5 is midway between 42000 and 46000, so 44000.
// Stepped kinds add the step to their first value: 16 steps from 0 end at 15, and -1..95 starts at
// -1. Switches turn on at exactly 0.5. An unnamed entry, an index past the table and an unknown
// table all give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, QTGDescriptorKinds,
    ::testing::Values(KindCase{QTG::kParamTableGlobal, 0, 0.5f,
                               44000}, // Master Tune, kind 16: hundredths of Hz
                      KindCase{QTG::kParamTableGlobal, 0, 0.0f, 42000},
                      KindCase{QTG::kParamTableGlobal, 1, 1.0f, 15}, // Scale Type, 16 steps
                      KindCase{QTG::kParamTableGlobal, 3, 0.49f, 0}, // switches: SwitchOn
                      KindCase{QTG::kParamTableGlobal, 3, 0.5f, 1},
                      KindCase{QTG::kParamTableGlobal, 6, 0.0f, -1}, // patch CC, -1..95
                      KindCase{QTG::kParamTableGlobal, 6, 1.0f, 95},
                      KindCase{QTG::kParamTableGlobal, 15, 0.7f, 0},     // unnamed: no kind
                      KindCase{QTG::kParamTableMisc, 0, 1.0f, 1000},     // Orvane Level, 0..10 in hundredths
                      KindCase{QTG::kParamTableMisc, 1, 0.0f, -1},       // Assign1 UI Src, -1..127
                      KindCase{QTG::kParamTableMisc, 2, 1.0f, 200},      // Assign1 Dest, -1..200
                      KindCase{QTG::kParamTableTimbre, 3, 0.0f, -1},     // Hold Key Zone OFF
                      KindCase{QTG::kParamTableTimbre, 20, 1.0f, 24},    // Transpose
                      KindCase{QTG::kParamTableTimbre, 22, 0.0f, -1000}, // Filter Vel Int, kind 20
                      KindCase{QTG::kParamTableTimbre, 25, 1.0f, 200},   // Filter KeyTrk, kind 6
                      KindCase{QTG::kParamTableTimbre, 54, 0.0f, -500},  // Pitch Bend, kind 9
                      KindCase{QTG::kParamTableTimbre, 82, 0.5f, 0},     // outside the table
                      KindCase{3, 0, 1.0f, 0}));                         // another table

TEST(QTGDescriptor, WaveSelectRangeFollowsThePackagesMultisoundCount) {
    // Ten multisounds: eleven steps, -1..9.
    EXPECT_EQ(QTGParameterDescriptor::ConvertFloatToIntValue(QTG::kParamTableTimbre, 9, 0.0f, 10), -1);
    EXPECT_EQ(QTGParameterDescriptor::ConvertFloatToIntValue(QTG::kParamTableTimbre, 9, 1.0f, 10), 9);
    // With eleven steps 0.1 lands on step 1, and -1 + 1 = 0 is the first multisound.
    EXPECT_EQ(QTGParameterDescriptor::ConvertFloatToIntValue(QTG::kParamTableTimbre, 9, 0.1f, 10), 0);
    // No package: only "none".
    EXPECT_EQ(QTGParameterDescriptor::ConvertFloatToIntValue(QTG::kParamTableTimbre, 6, 1.0f, 0), -1);
}

TEST(QTGDescriptor, DefaultsGiveTheStatedValues) {
    // Defaults are kept in the parameter's own units, so they are first normalised over minimum
    // and maximum and then sent through the usual integer rule. The descriptor is used without a
    // check, so pass only indices that have one.
    const auto defaultInt = [](int table, int index) {
        const QTG::QTGParamDesc* d = QTGParameterDescriptor::Find(table, index);
        return QTGParameterDescriptor::ConvertFloatToIntValue(
            table, index, CParameter::Regulate(d->defaultValue, d->minimum, d->maximum));
    };
    EXPECT_EQ(defaultInt(QTG::kParamTableTimbre, 1), 1);   // Key Assign Mode POLY
    EXPECT_EQ(defaultInt(QTG::kParamTableTimbre, 10), 30); // MS2 Bottom Velo
    EXPECT_EQ(defaultInt(QTG::kParamTableTimbre, 34), 64); // Amp Vel Sens
    EXPECT_EQ(defaultInt(QTG::kParamTableTimbre, 51), 5);  // MG Base Note 1/8
    EXPECT_EQ(defaultInt(QTG::kParamTableGlobal, 8), 16);  // Virtual Patch Src MIDI 3 CC
    EXPECT_EQ(defaultInt(QTG::kParamTableGlobal, 12), 1);  // Virtual Patch 3 Polarity "+-"
    EXPECT_EQ(defaultInt(QTG::kParamTableGlobal, 14), 2);  // Output Gain 0dB
    // Index 0 is the level and each assignment takes five entries, so the fifteenth ends at 15 * 5
    // = 75. Knob 15 at index 90 then ends a run of fifteen knobs.
    EXPECT_STREQ(QTGParameterDescriptor::sm_amProgMiscParamDesc[75].name, "Assign15 Max");
    EXPECT_STREQ(QTGParameterDescriptor::sm_amProgMiscParamDesc[90].name, "Knob 15");
    EXPECT_STREQ(QTGParameterDescriptor::sm_amGlobalCategoryNameParamDesc[15].defaultText, "USER CATEGORY 3");
    // A list starts at the parameter's lowest integer, not at 0: entry 0 of Transpose is -24, and
    // entry 128 of Hold Key Zone is key 127, because entry 0 stands for -1.
    EXPECT_STREQ(QTGParameterDescriptor::sm_amProgParamDesc[20].values[0], "-24");
    EXPECT_STREQ(QTGParameterDescriptor::sm_amProgParamDesc[3].values[128], "G9");
}

constexpr int kPcmFileIndex = 61;

TEST(QTGDescriptor, PcmFileIndexNamesEveryPackageByItsManifestTitle) {
    const QTG::QTGParamDesc& d = QTGParameterDescriptor::sm_amProgParamDesc[kPcmFileIndex];
    EXPECT_STREQ(d.name, "PCM File Index");
    // This compares addresses: the descriptor must use this very array, so that the titles checked
    // in the loop below are the ones it shows.
    EXPECT_EQ(d.values, QTGParameterDescriptor::sm_asPcmFileIndexString);
    // The range stays 0..255 (256 steps): stored normalised values keep their package.
    EXPECT_EQ(d.steps, 256);
    EXPECT_EQ(d.minimum, 0.0f);
    EXPECT_EQ(d.maximum, 255.0f);
    const auto& manifest = orvane::content::ContentManifest::Shared();
    // The texts are a static copy of the manifest's titles, so a package added or renamed in the
    // manifest must be changed here as well. Both pointers are asserted first because the
    // comparison reads through them.
    for (int i = 0; i < static_cast<int>(vesk::bramel::PCM::kPackageCount); ++i) {
        SCOPED_TRACE(i);
        const orvane::content::ManifestPackage* package = manifest.FindByPcmIndex(i);
        ASSERT_NE(package, nullptr);
        ASSERT_NE(QTGParameterDescriptor::sm_asPcmFileIndexString[i], nullptr);
        EXPECT_EQ(package->title, QTGParameterDescriptor::sm_asPcmFileIndexString[i]);
    }
    EXPECT_STREQ(QTGParameterDescriptor::sm_asPcmFileIndexString[0], "Built-in Sounds");
}

struct TextCase {
    int table;
    int index;
    float normalised;     // through the parameter's own integer rule
    const char* expected; // null: no text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << "table " << c.table << " index " << c.index << " at " << c.normalised;
}

class QTGValueTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(QTGValueTexts, TextOfTheParametersInteger) {
    const TextCase& c = GetParam();
    const int value = QTGParameterDescriptor::ConvertFloatToIntValue(c.table, c.index, c.normalised);
    const char* text = QTGParameterDescriptor::ValueText(c.table, c.index, value);
    if (c.expected == nullptr) {
        EXPECT_EQ(text, nullptr) << "value " << value << " gave " << text;
    } else {
        // The assertion stops on a missing text and reports the integer, which tells a wrong
        // conversion from a gap in the list.
        ASSERT_NE(text, nullptr) << "value " << value;
        EXPECT_STREQ(text, c.expected);
    }
}

// With 256 steps, n / 255 selects package n, so 25 is the last title and 26 the first without one.
// The patch controller has 97 steps from -1, so 2 / 96 is step 2, value 1. A parameter without a
// list gives null, as does an index outside the table.
INSTANTIATE_TEST_SUITE_P(
    Lists, QTGValueTexts,
    ::testing::Values(TextCase{QTG::kParamTableTimbre, kPcmFileIndex, 0.0f, "Built-in Sounds"},
                      TextCase{QTG::kParamTableTimbre, kPcmFileIndex, 13.0f / 255.0f, "Steel String Guitar"},
                      TextCase{QTG::kParamTableTimbre, kPcmFileIndex, 25.0f / 255.0f, "Vocal Pad Collection"},
                      TextCase{QTG::kParamTableTimbre, kPcmFileIndex, 26.0f / 255.0f,
                               nullptr},                                              // past the list
                      TextCase{QTG::kParamTableTimbre, kPcmFileIndex, 1.0f, nullptr}, // 255
                      TextCase{QTG::kParamTableTimbre, 3, 0.0f, "OFF"},               // Hold Key Zone -1
                      TextCase{QTG::kParamTableTimbre, 3, 1.0f, "G9"},
                      TextCase{QTG::kParamTableTimbre, 20, 0.0f, "-24"}, // Transpose
                      TextCase{QTG::kParamTableTimbre, 20, 0.5f, "+00"},
                      TextCase{QTG::kParamTableTimbre, 0, 1.0f, "SINGLE"},    // Trigger Mode
                      TextCase{QTG::kParamTableGlobal, 6, 0.0f, "No Assign"}, // patch CC -1
                      TextCase{QTG::kParamTableGlobal, 6, 2.0f / 96.0f, "CC 1:Modulation"},
                      TextCase{QTG::kParamTableGlobal, 6, 1.0f, "CC95:FX 5 Depth"},
                      TextCase{QTG::kParamTableGlobal, 14, 1.0f, "+6dB"}, // Output Gain
                      TextCase{QTG::kParamTableTimbre, 4, 0.5f, nullptr}, // Bend Range: no list
                      TextCase{QTG::kParamTableMisc, 0, 0.5f, nullptr},
                      TextCase{QTG::kParamTableTimbre, 82, 0.0f, nullptr})); // no parameter

// These integers are passed in directly, since most of them cannot come out of the normalised
// conversion. ValueText has to check both ends itself: Transpose stops at 24, so 25 is one past
// its list.
TEST(QTGDescriptor, ValueTextRejectsIntegersOutsideTheList) {
    EXPECT_EQ(QTGParameterDescriptor::ValueText(QTG::kParamTableTimbre, kPcmFileIndex, -1), nullptr);
    EXPECT_EQ(QTGParameterDescriptor::ValueText(QTG::kParamTableTimbre, kPcmFileIndex, 26), nullptr);
    EXPECT_EQ(QTGParameterDescriptor::ValueText(QTG::kParamTableTimbre, 20, 25), nullptr); // Transpose +25
    EXPECT_EQ(QTGParameterDescriptor::ValueText(QTG::kParamTableTimbre, 3, -2), nullptr);  // below "OFF"
    EXPECT_EQ(QTGParameterDescriptor::ValueText(QTG::kParamTableGlobal, 6, 128), nullptr); // past "No Assign"
}

// x is the knob position from 0 to 1; lo, mid and hi are the outputs wanted at 0, 0.5 and 1.
struct CurveCase {
    float x, lo, mid, hi, expected;
};

class QTGKnobAssignCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(QTGKnobAssignCurve, GivesTheWorkedValue) {
    const CurveCase& c = GetParam();
    EXPECT_NEAR(QTG::KnobAssign::Curve(c.x, c.lo, c.mid, c.hi), c.expected, 1e-6f);
}

// Each half is a straight line: 0.25 is halfway from 0 to 0.8, so 0.4, and 0.75 is halfway from
// 0.8 to 1, so 0.9. In a rising curve a mid outside the ends takes over the nearer end: 0.3, 0.1,
// 0.9 starts at 0.1, and 0, 0.9, 0.5 finishes at 0.9.
INSTANTIATE_TEST_SUITE_P(
    Points, QTGKnobAssignCurve,
    ::testing::Values(CurveCase{0.25f, 0.0f, 0.8f, 1.0f, 0.4f}, // rising, lower half
                      CurveCase{0.75f, 0.0f, 0.8f, 1.0f, 0.9f}, // rising, upper half
                      CurveCase{0.0f, 1.0f, 0.2f, 0.0f, 1.0f},  // falling
                      CurveCase{0.5f, 1.0f, 0.2f, 0.0f, 0.2f}, CurveCase{1.0f, 1.0f, 0.2f, 0.0f, 0.0f},
                      CurveCase{0.0f, 0.3f, 0.1f, 0.9f, 0.1f},   // mid below Min: from min(lo, mid)
                      CurveCase{1.0f, 0.0f, 0.9f, 0.5f, 0.9f})); // rising, Max below Mid

} // namespace
