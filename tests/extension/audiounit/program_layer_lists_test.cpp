// The program layer's master list, filters, packages and browser selection over real macro
// controllers whose banks hold encoded program names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/program/ProgramDescriptor.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3ProgramLayer.h"
#include "tests/core/macro/MacroTestUtil.h"

namespace {

using vesk::uilayer::CategoryTag;
using vesk::uilayer::PackageDescriptor;
using vesk::uilayer::ProgramDescriptor;
using vesk::uilayer::TotalDescriptor;

// Braced lists in the tests rely on these defaults. An entry with only a name has preset type 0,
// category 0 and package {1, 1}, so {"Extra", 0, 1, {2, 7}} differs from its neighbour only in its
// package.
struct Entry {
    Entry(std::string n, std::int32_t preset = 0, std::int32_t cat = 0, PackageDescriptor pack = {1, 1})
        : name(std::move(n)), presetType(preset), category(cat), package(pack) {}
    std::string name;
    std::int32_t presetType;
    std::int32_t category;
    PackageDescriptor package;
};

// Packs the entry's fields into one encoded name, the form in which a bank holds them. The layer
// therefore learns type, category and package only by decoding the bank's program names.
std::string stored(const Entry& e) {
    ProgramDescriptor d;
    d.Version = 1;
    d.PresetType = e.presetType;
    d.CategoryID = e.category;
    d.Package = e.package;
    d.ProgramName = e.name;
    return vesk::uilayer::EncodeName(d);
}

// Each test fills its banks first and then calls build(), because the layer is constructed over
// the controllers that exist at that moment. Members are destroyed in reverse order, so the layer
// goes before the controllers whose raw pointers it was given, and those go before the processor
// they were built on.
class ProgramLayerListsTest : public ::testing::Test {
protected:
    // Bank `bank` of instrument `type` holds these programs.
    void bank(BramelInstrumentType type, std::uint32_t bankIndex, const std::vector<Entry>& entries) {
        // The first bank of an instrument creates its controller, and later calls reuse it, so one
        // instrument can fill several banks in any order. An instrument never named here has no
        // controller at all.
        auto& controller = controllers[type];
        if (!controller) {
            controller = std::make_unique<macrotest::Controller>(&processor);
            controller->loadMacroControls(std::vector<vesk::morv::MacroControlDefinition>(1));
        }
        std::vector<macrotest::Program> programs;
        for (const Entry& e : entries) {
            // An entry's place in the list becomes its position in the bank, which the sorting
            // tests depend on.
            programs.push_back({stored(e), "", 0, {0.5f}});
        }
        const auto chunk = macrotest::bank300(1, programs);
        controller->getBank(bankIndex).loadChunk(chunk.data(), 1, chunk.size());
    }

    void build() {
        // The map holds raw pointers while the fixture keeps ownership. The other three maps stay
        // empty, as these tests need only the macro banks.
        OrvaneAUv3ProgramLayer::ControllerMap map;
        for (auto& [type, controller] : controllers) {
            map[type] = controller.get();
        }
        layer = std::make_unique<OrvaneAUv3ProgramLayer>(OrvaneAUv3ProgramLayer::ProcessorMap{}, map,
                                                         OrvaneAUv3ProgramLayer::KnobMap{},
                                                         OrvaneAUv3ProgramLayer::AssignMap{});
    }

    // Reads a filter as its clients do, by count and then by index, so the result shows both which
    // programs the filter holds and their order.
    std::vector<std::string> names(const vesk::uilayer::ProgramFilter* filter) const {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < layer->GetProgramCount(filter); ++i) {
            out.push_back(layer->GetProgramDescriptor(filter, i).Program.ProgramName);
        }
        return out;
    }

    macrotest::SpyProcessor processor;
    std::map<BramelInstrumentType, std::unique_ptr<macrotest::Controller>> controllers;
    std::unique_ptr<OrvaneAUv3ProgramLayer> layer;
};

// Bank 1 of the piano is loaded before bank 0 to show that loading order does not shape the list.
TEST_F(ProgramLayerListsTest, MasterListPutsFactoryBeforeUserThenCategoryThenPosition) {
    bank(BramelInstrumentAPiano, 1, {{"UserPiano", 2, 1}});
    bank(BramelInstrumentAPiano, 0, {{"PianoB", 0, 2}, {"PianoA", 0, 1}, {"PianoVar", 1, 1}});
    bank(BramelInstrumentOrgan, 0, {{"Organ", 0, 1}});
    bank(BramelInstrumentOrgan, 1, {{"OrganUser", 0, 1}});
    build();
    // Preset type sorts first, not the bank: OrganUser sits in bank 1 but has type 0, so it
    // precedes PianoB of category 2. UserPiano has type 2 and comes last despite its category 1.
    // PianoVar has type 1 and is missing from this filter.
    EXPECT_EQ(names(layer->GetMasterProgramFilter()),
              (std::vector<std::string>{"PianoA", "Organ", "OrganUser", "PianoB", "UserPiano"}));
    const auto& all = layer->programs();
    // The unfiltered list has all six programs, including the variation the master filter hides.
    // PianoVar stands at index 4, between the type 0 programs and the type 2 one.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[1].Macro.Instrument, BramelInstrumentOrgan);
    EXPECT_EQ(all[2].Macro.Index.bank, 1);
    EXPECT_EQ(all[4].Program.ProgramName, "PianoVar");
    EXPECT_EQ(names(layer->GetVariationProgramFilter(BramelInstrumentAPiano)),
              std::vector<std::string>{"PianoVar"});
    // The synth has no controller here, so the answer is null instead of an empty filter, and
    // callers must be ready for that.
    EXPECT_EQ(layer->GetVariationProgramFilter(BramelInstrumentVA), nullptr);
}

TEST_F(ProgramLayerListsTest, LayerWithoutInstrumentsHasEmptyLists) {
    build();
    EXPECT_EQ(layer->GetProgramCount(layer->GetMasterProgramFilter()), 0);
    // With nothing to search, the result must be -1 without one predicate call. The predicate
    // returns true, so a stray call would also change the result.
    EXPECT_EQ(layer->FindProgram(layer->GetMasterProgramFilter(),
                                 [](const TotalDescriptor&) {
                                     ADD_FAILURE() << "predicate called on an empty filter";
                                     return true;
                                 }),
              -1);
    // Index 0 is already out of range in an empty filter, and the layer answers with a descriptor
    // whose name is empty.
    EXPECT_EQ(layer->GetProgramDescriptor(layer->GetMasterProgramFilter(), 0).Program.ProgramName, "");
}

TEST_F(ProgramLayerListsTest, PackagesDecideWhatFiltersShow) {
    bank(BramelInstrumentAPiano, 0, {{"Builtin", 0, 1}, {"Extra", 0, 1, {2, 7}}});
    build();
    // Extra was read from the bank, but its package {2, 7} is not registered yet, so the filter
    // hides it.
    EXPECT_EQ(names(layer->GetMasterProgramFilter()), std::vector<std::string>{"Builtin"});
    EXPECT_EQ(layer->NumberOfPackages(), 2);

    layer->UnregisterPackage({9, 9}); // never registered: nothing changes
    EXPECT_EQ(layer->NumberOfPackages(), 2);
    layer->RegisterPackage({2, 7});
    // Registering a package twice adds it once: the count goes from 2 to 3, not 4, and a single
    // unregister would be enough to remove it.
    layer->RegisterPackage({2, 7});
    EXPECT_EQ(layer->NumberOfPackages(), 3);
    EXPECT_EQ(names(layer->GetMasterProgramFilter()), (std::vector<std::string>{"Builtin", "Extra"}));
    EXPECT_TRUE(layer->IsPackageRegistered({2, 7}));

    // Removal takes effect on an existing filter at once. Builtin disappears and two packages
    // remain, with {2, 7} at index 1.
    layer->UnregisterPackage({1, 1});
    EXPECT_EQ(names(layer->GetMasterProgramFilter()), std::vector<std::string>{"Extra"});
    // Indexes just outside both ends give {0, 0}, so that value means no package.
    EXPECT_EQ(layer->GetPackageDescriptor(-1), (PackageDescriptor{0, 0}));
    EXPECT_EQ(layer->GetPackageDescriptor(layer->NumberOfPackages()), (PackageDescriptor{0, 0}));
    EXPECT_EQ(layer->GetPackageDescriptor(1), (PackageDescriptor{2, 7}));
}

TEST_F(ProgramLayerListsTest, FiltersMadeAndDeletedByScreens) {
    bank(BramelInstrumentAPiano, 0, {{"Zed", 0, 1}, {"Alpha", 0, 1}, {"Mid", 0, 2}});
    build();
    // The bank stores Zed before Alpha, so only sorting by name can yield Alpha first.
    auto* byName = layer->CreateProgramFilter(vesk::uilayer::CategoryQuery(1),
                                              vesk::uilayer::ProgramFilter::SortTypeName);
    EXPECT_EQ(names(byName), (std::vector<std::string>{"Alpha", "Zed"}));
    EXPECT_EQ(layer->GetProgramCount(layer->GetMasterProgramFilter(), vesk::uilayer::CategoryQuery(2)), 1);
    // The result is an index within the filter. Master order is Zed 0, Alpha 1, Mid 2, because
    // category comes before position and names play no part.
    EXPECT_EQ(layer->FindProgram(layer->GetMasterProgramFilter(), vesk::uilayer::ProgramNameQuery("Mid")), 2);
    // Deleting null is accepted, and a deleted filter counts 0 programs, so a screen still holding
    // the old pointer sees an empty list.
    layer->DeleteProgramFilter(byName);
    layer->DeleteProgramFilter(nullptr);
    EXPECT_EQ(layer->GetProgramCount(byName), 0);
}

// The browser's filters, row by row: each tag lists exactly these programs, in this order.
TEST_F(ProgramLayerListsTest, BrowserStateSelectsTheTablesFilter) {
    std::vector<Entry> factory;
    // One program per category, named after it, so an expected name tells directly which category
    // a tag was mapped to.
    for (std::int32_t c = 0; c <= 13; ++c) {
        factory.push_back({"Cat" + std::to_string(c), 0, c});
    }
    // The three names are stored in the reverse of their sorted order. Sorting compares character
    // codes: "Ba" is a prefix of "Bass", and capital B comes before small b.
    factory.push_back({"bass", 0, 3, {1, 31}});
    factory.push_back({"Bass", 0, 3, {1, 31}});
    factory.push_back({"Ba", 0, 3, {1, 31}});
    factory.push_back({"Pack15", 0, 3, {1, 15}});
    factory.push_back({"Other15", 0, 3, {2, 15}});
    bank(BramelInstrumentAPiano, 0, factory);
    bank(BramelInstrumentAPiano, 1, {{"User", 2, 5}});
    bank(BramelInstrumentOrgan, 0, {{"OrganPack4", 0, 3, {3, 4}}});
    bank(BramelInstrumentVA, 0, {{"SynthPack4", 0, 6, {3, 4}}, {"SynthVar4", 1, 6, {3, 4}}});
    bank(BramelInstrumentVA, 1, {{"SynthUser4", 2, 6, {1, 4}}});
    build();
    // Without registration the programs of these packages would stay hidden and the package rows
    // would come out empty.
    for (const PackageDescriptor& p :
         {PackageDescriptor{1, 31}, PackageDescriptor{1, 15}, PackageDescriptor{2, 15},
          PackageDescriptor{3, 4}, PackageDescriptor{1, 4}}) {
        layer->RegisterPackage(p);
    }

    struct Row {
        std::int32_t type;
        std::int32_t cate;
        PackageDescriptor package;
        std::vector<std::string> expected;
    };
    // Tag numbers are not category numbers throughout: Cate 9, 10, 11 and 12 select categories 11,
    // 12, 13 and 9. Cate 13 lists the type 2 programs, and 14 or -1 falls back to category 1.
    // Package {1, 15} also brings in the synth's programs with package ID 4, whatever their
    // company or preset type, while {3, 4} leaves out the variation.
    const std::vector<Row> rows = {
        {1, 0, {}, {"Cat0",    "Cat1",       "Cat2",  "Cat3",  "bass",  "Bass",       "Ba",        "Pack15",
                    "Other15", "OrganPack4", "Cat4",  "Cat5",  "Cat6",  "SynthPack4", "Cat7",      "Cat8",
                    "Cat9",    "Cat10",      "Cat11", "Cat12", "Cat13", "User",       "SynthUser4"}},
        {1, 1, {}, {"Cat1"}},
        {1, 8, {}, {"Cat8"}},
        {1, 9, {}, {"Cat11"}},
        {1, 10, {}, {"Cat12"}},
        {1, 11, {}, {"Cat13"}},
        {1, 12, {}, {"Cat9"}},
        {1, 13, {}, {"User", "SynthUser4"}},
        {1, 14, {}, {"Cat1"}},
        {1, -1, {}, {"Cat1"}},
        {2, -1, {1, 31}, {"Ba", "Bass", "bass"}},
        {2, -1, {1, 15}, {"Pack15", "SynthPack4", "SynthVar4", "SynthUser4"}},
        {2, -1, {2, 15}, {"Other15"}},
        {2, -1, {3, 4}, {"OrganPack4", "SynthPack4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.cate) + "/" +
                     std::to_string(row.package.CompanyID) + "," + std::to_string(row.package.PackageID));
        layer->SetBrowserState({row.type, row.cate, row.package, true, 0});
        ASSERT_NE(layer->GetBrowserProgramFilter(), nullptr);
        EXPECT_EQ(names(layer->GetBrowserProgramFilter()), row.expected);
    }
    // Type 3 has no filter, so the selection becomes null instead of keeping the previous row's.
    layer->SetBrowserState({3, 0, {}, true, 0});
    EXPECT_EQ(layer->GetBrowserProgramFilter(), nullptr);
}

TEST_F(ProgramLayerListsTest, BrowserStateNamingTheSameEntryChangesNothing) {
    bank(BramelInstrumentAPiano, 0, {{"One", 0, 1}});
    build();
    const CategoryTag initial = layer->GetBrowserState();
    EXPECT_EQ(initial.Type, 1);
    EXPECT_EQ(initial.Cate, 0);
    EXPECT_TRUE(initial.IsActive);
    EXPECT_EQ(initial.NumberOfItems, 0); // counted before the list was built
    const auto* filter = layer->GetBrowserProgramFilter();
    EXPECT_EQ(names(filter), std::vector<std::string>{"One"});

    // Type and Cate match the current selection, so the whole tag is ignored, including its
    // changed active flag and item count. The filter pointer stays the same too.
    layer->SetBrowserState({1, 0, {}, false, 42});
    EXPECT_EQ(layer->GetBrowserState().NumberOfItems, 0);
    EXPECT_TRUE(layer->GetBrowserState().IsActive);
    EXPECT_EQ(layer->GetBrowserProgramFilter(), filter);

    // A different Cate is stored with the count the caller supplied. 42 is kept although the
    // filter has no programs, so NumberOfItems is not a measured value.
    layer->SetBrowserState({1, 2, {}, false, 42});
    EXPECT_EQ(layer->GetBrowserState().NumberOfItems, 42);
    EXPECT_EQ(layer->GetProgramCount(layer->GetBrowserProgramFilter()), 0);
}

} // namespace
