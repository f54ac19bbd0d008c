// Category, company and package names, the knob tables, knob values and effect-knob parameters; the
// package titles are checked against the content manifest that the generators read.
#include <gtest/gtest.h>

#include <picojson.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "core/program/BramelInstrumentLayer.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/FxSlotDetector.h"
#include "core/program/KnownPackages.h"

namespace {

using vesk::uilayer::BramelInstrumentLayer;
using vesk::uilayer::BramelProgramLayerTable;
using vesk::uilayer::FxSlotDetector;
using vesk::uilayer::PackageDescriptor;

// A display value of 0 selects the short form and any other value tried here, negative included,
// the long one. Category 0 is a real row with its own short text "--", whereas a number outside 0
// to 13 gives "----" in both forms.
TEST(BramelProgramLayerTable, CategoryNamesInBothForms) {
    EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(13, 1), "Drums");
    EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(13, 0), "dr");
    EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(0, 1), "----");
    EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(0, 0), "--");
    EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(8, 1), "Bell/Mallet");
    EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(8, 0), "ma");
    EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(5, -3), "Strings/Choir");
    for (int display : {0, 1}) {
        EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(14, display), "----");
        EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(-1, display), "----");
        // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
        // It checks that the range test holds at the very end of the type.
        EXPECT_EQ(BramelProgramLayerTable::GetCategoryName(-2147483647 - 1, display), "----");
    }
}

TEST(BramelProgramLayerTable, CompanyNamesOnlyForOneToFive) {
    for (int id = 1; id <= 5; ++id) {
        // Only the difference from the fallback is checked here; the spelling of the names is
        // compared with the manifest further down.
        EXPECT_NE(BramelProgramLayerTable::GetCompanyName(id), "----") << id;
    }
    for (int id : {0, 6, -1, 100, -2147483647 - 1}) {
        EXPECT_EQ(BramelProgramLayerTable::GetCompanyName(id), "----") << id;
    }
}

TEST(BramelProgramLayerTable, PackageNamesAndForms) {
    // Company 1 has packages up to number 41, but its numbers have gaps, so a number below the
    // highest one can still be unknown.
    EXPECT_EQ(BramelProgramLayerTable::GetPackageName({1, 36}, 0), "----");
    EXPECT_EQ(BramelProgramLayerTable::GetPackageName({2, 3}, 0), "----");
    EXPECT_EQ(BramelProgramLayerTable::GetPackageName({0, 0}, 1), "----");
    const PackageDescriptor p{1, 15};
    // Form 0 is the full title and form 1 the short one; 7 and -1 both end up at the shortest,
    // form 2.
    EXPECT_EQ(BramelProgramLayerTable::GetPackageName(p, 7), BramelProgramLayerTable::GetPackageName(p, 2));
    EXPECT_EQ(BramelProgramLayerTable::GetPackageName(p, -1), BramelProgramLayerTable::GetPackageName(p, 2));
    EXPECT_NE(BramelProgramLayerTable::GetPackageName(p, 0), BramelProgramLayerTable::GetPackageName(p, 2));

    // 52 known titles; twelve of company 1's packages use one title for every form.
    int known = 0;
    int oneTitle = 0;
    // The scan covers 847 pairs and runs past the known companies on both sides, so a title added
    // under an unexpected number changes the count as well.
    for (int company = 0; company <= 6; ++company) {
        for (int package = 0; package <= 120; ++package) {
            const std::string full = BramelProgramLayerTable::GetPackageName({company, package}, 0);
            if (full == "----") {
                continue;
            }
            ++known;
            EXPECT_FALSE(full.empty());
            if (company == 1 && full == BramelProgramLayerTable::GetPackageName({company, package}, 1) &&
                full == BramelProgramLayerTable::GetPackageName({company, package}, 2)) {
                ++oneTitle;
            }
        }
    }
    EXPECT_EQ(known, 52);
    EXPECT_EQ(oneTitle, 12);
    // Registered packages must be a subset of the titled ones, otherwise a registered package
    // would be shown as "----".
    for (const PackageDescriptor& registered : vesk::uilayer::GetPackages()) {
        EXPECT_NE(BramelProgramLayerTable::GetPackageName(registered, 0), "----");
    }
}

// The checks in here are EXPECT_ ones because ASSERT_ returns without a value and needs a void
// function. If reading or parsing fails, the caller still gets a document, and must test that it
// is an object before it looks anything up.
picojson::value ReadManifest() {
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/resources/content-manifest.json");
    EXPECT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    picojson::value doc;
    const std::string error = picojson::parse(doc, text.str());
    EXPECT_TRUE(error.empty()) << error;
    return doc;
}

TEST(ContentManifest, AgreesWithTheNameTablesAndTheRegistrationList) {
    const picojson::value doc = ReadManifest();
    ASSERT_TRUE(doc.is<picojson::object>());

    const picojson::array& companies = doc.get("companies").get<picojson::array>();
    ASSERT_EQ(companies.size(), 5u);
    for (const picojson::value& c : companies) {
        // JSON numbers are read as double here, so each id is converted before it is used as a
        // table key.
        const int id = static_cast<int>(c.get("companyId").get<double>());
        EXPECT_EQ(BramelProgramLayerTable::GetCompanyName(id), c.get("name").get<std::string>());
    }

    const picojson::array& packages = doc.get("packages").get<picojson::array>();
    ASSERT_EQ(packages.size(), 52u);
    std::vector<PackageDescriptor> registered;
    for (const picojson::value& p : packages) {
        const PackageDescriptor id{static_cast<int>(p.get("companyId").get<double>()),
                                   static_cast<int>(p.get("packageId").get<double>())};
        EXPECT_EQ(BramelProgramLayerTable::GetPackageName(id, 0), p.get("title").get<std::string>());
        EXPECT_EQ(BramelProgramLayerTable::GetPackageName(id, 1), p.get("shortTitle").get<std::string>());
        EXPECT_EQ(BramelProgramLayerTable::GetPackageName(id, 2), p.get("shortestTitle").get<std::string>());
        if (p.get("registered").get<bool>()) {
            // Ids are collected in manifest order, and the vector comparison at the end is
            // sensitive to order: moving a package in the manifest without moving it in the
            // registration list fails the test.
            registered.push_back(id);
        }
    }
    EXPECT_EQ(registered, vesk::uilayer::GetPackages());
}

using Knob = std::tuple<const char*, int, int, bool>; // name, steps, initial x/127, fromVariation

// Compares one knob table row by row. Initial values are given as whole numbers from 0 to 127 and
// divided here, so 64 stands for about 0.504 and 103 for about 0.811. The float comparison is
// exact, so a table holding a rounded decimal would fail.
void ExpectTable(const std::vector<vesk::dspif::UIKnobInfo>& table, const std::vector<Knob>& expected,
                 bool startsWithNone) {
    std::size_t offset = 0;
    if (startsWithNone) {
        ASSERT_FALSE(table.empty());
        // The placeholder row is invisible and starts at 0. It takes index 0, which moves the
        // first real knob to index 1.
        EXPECT_EQ(table[0], (vesk::dspif::UIKnobInfo{"None", 128, 0.0f, false, false, false}));
        offset = 1;
    }
    // The size has to match before the loop starts, because the loop indexes the table by the
    // length of the expected list.
    ASSERT_EQ(table.size(), expected.size() + offset);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, steps, initial, fromVariation] = expected[i];
        const vesk::dspif::UIKnobInfo& k = table[i + offset];
        EXPECT_EQ(k.name, name);
        EXPECT_EQ(k.steps, steps) << name;
        EXPECT_EQ(k.initialValue, static_cast<float>(initial) / 127.0f) << name;
        EXPECT_FALSE(k.fixed) << name;
        EXPECT_TRUE(k.visible) << name;
        EXPECT_EQ(k.fromVariation, fromVariation) << name;
    }
}

// In these tables only the edit rows of sampledesc and vadesc, together with Attack and Release,
// are marked fromVariation. The level rows are not, although they stand in the same tables.
TEST(BramelInstrumentLayer, KnobTables) {
    ExpectTable(BramelInstrumentLayer::apdesc,
                {{"EQ Low", 128, 64, false},
                 {"EQ Mid", 128, 64, false},
                 {"EQ High", 128, 64, false},
                 {"Damper Level", 128, 64, false},
                 {"Release Time", 128, 64, false},
                 {"Inst Level", 128, 103, false}},
                true);
    ExpectTable(BramelInstrumentLayer::epdesc,
                {{"Keyoff Noise", 2, 64, false},
                 {"Release Time", 128, 64, false},
                 {"EQ High", 128, 64, false},
                 {"EQ Low", 128, 64, false},
                 {"Tremolo SW", 3, 0, false},
                 {"Tremolo Depth", 128, 64, false},
                 {"Tremolo Speed", 128, 64, false},
                 {"Amp SW", 2, 0, false},
                 {"Amp Drive", 128, 64, false},
                 {"Inst Level", 128, 103, false}},
                true);
    // The four two-step rows start at 127/127, which is exactly 1.0, the top of the range.
    ExpectTable(BramelInstrumentLayer::clavdesc,
                {{"Presence", 2, 127, false},
                 {"Treble", 2, 127, false},
                 {"Medium", 2, 127, false},
                 {"Bass", 2, 127, false},
                 {"Inst Level", 128, 103, false},
                 {"Keyoff Noise", 128, 0, false},
                 {"Mute", 128, 0, false}},
                true);
    ExpectTable(BramelInstrumentLayer::organdesc,
                {{"Rotation", 3, 64, false},
                 {"Vibrato SW", 2, 0, false},
                 {"Vibrato Preset", 6, 0, false},
                 {"Drive", 128, 0, false},
                 {"Inst Level", 128, 103, false}},
                true);
    // The texts "Edit 1" to "Edit 4" are spelled like the fallback that the assignable-parameter
    // library returns for label indices 0 to 3.
    ExpectTable(BramelInstrumentLayer::sampledesc,
                {{"Edit 1", 128, 64, true},
                 {"Edit 2", 128, 64, true},
                 {"Edit 3", 128, 64, true},
                 {"Edit 4", 128, 64, true},
                 {"Attack", 128, 64, true},
                 {"Release", 128, 64, true},
                 {"Inst Level", 128, 103, false}},
                true);
    ExpectTable(BramelInstrumentLayer::vadesc,
                {{"Edit 1", 128, 64, true},
                 {"Edit 2", 128, 64, true},
                 {"Edit 3", 128, 64, true},
                 {"Edit 4", 128, 64, true},
                 {"Edit 5", 128, 64, true},
                 {"Edit 6", 128, 64, true},
                 {"Edit 7", 128, 64, true},
                 {"Edit 8", 128, 64, true},
                 {"Level", 128, 89, false}},
                true);
    // This table has no placeholder row, so its first knob is at index 0 and the offset stays 0.
    ExpectTable(BramelInstrumentLayer::fxdesc,
                {{"Mod Fx Type", 128, 0, false},
                 {"Mod Fx Edit 1", 128, 64, false},
                 {"Mod Fx Edit 2", 128, 64, false},
                 {"Ambi Fx Type", 128, 0, false},
                 {"Ambi Fx Edit 1", 128, 64, false},
                 {"Ambi Fx Edit 2", 128, 64, false}},
                false);
}

TEST(BramelInstrumentLayer, KnobValueComesFromTheGetterUnlessUnbound) {
    int calls = 0;
    // The getter counts its calls through a reference, so copies of it, including the one stored
    // in the std::function below, add to the same counter.
    auto getter = [&calls](int index) {
        ++calls;
        return static_cast<float>(index) / 1000.0f;
    };
    // A parameter index of -1 or a true second argument gives 0 straight away. The call count of 0
    // afterwards proves that the getter is not even asked, which matters when the index is no
    // valid one.
    EXPECT_EQ(BramelInstrumentLayer::GetKnobValue(3, false, -1, getter, 10), 0.0f);
    EXPECT_EQ(BramelInstrumentLayer::GetKnobValue(3, true, 5, getter, 10), 0.0f);
    EXPECT_EQ(calls, 0);
    // The third argument is what reaches the getter: 250 / 1000 gives 0.25, which a float holds
    // exactly.
    EXPECT_EQ(BramelInstrumentLayer::GetKnobValue(3, false, 250, getter, 10), 0.25f);
    // The first and last arguments differ from the line above and the result does not, even with a
    // negative knob number.
    EXPECT_EQ(BramelInstrumentLayer::GetKnobValue(-9, false, 250, getter, 0), 0.25f);
    const std::function<float(int)> wrapped = getter;
    EXPECT_EQ(BramelInstrumentLayer::GetKnobValue(0, false, 500, wrapped, 1), 0.5f);
    EXPECT_EQ(calls, 3);
}

TEST(FxSlotDetector, ParameterBehindEachEffectKnob) {
    const int sampleBased[] = {176, 178, 179, 188, 190, 191};
    // Each number for instrument 5 is the one above plus 498, for example 176 + 498 = 674. Within
    // a row the last three repeat the first three 12 higher, so a change to one group usually
    // needs the same change in the other.
    const int virtualAnalogue[] = {674, 676, 677, 686, 688, 689};
    for (int knob = 0; knob < 6; ++knob) {
        for (int instrument = 0; instrument <= 4; ++instrument) {
            EXPECT_EQ(FxSlotDetector::GetFxEditSlot(instrument, knob), sampleBased[knob]);
        }
        EXPECT_EQ(FxSlotDetector::GetFxEditSlot(5, knob), virtualAnalogue[knob]);
        // 0 means that no parameter belongs to the knob; an unknown instrument and a knob outside
        // 0 to 5 both give it.
        EXPECT_EQ(FxSlotDetector::GetFxEditSlot(6, knob), 0);
        EXPECT_EQ(FxSlotDetector::GetFxEditSlot(-1, knob), 0);
    }
    EXPECT_EQ(FxSlotDetector::GetFxEditSlot(5, 3), 686);
    EXPECT_EQ(FxSlotDetector::GetFxEditSlot(0, 6), 0);
    EXPECT_EQ(FxSlotDetector::GetFxEditSlot(5, -1), 0);
}

} // namespace
