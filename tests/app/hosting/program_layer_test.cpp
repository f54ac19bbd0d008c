// The program layer's lists, filters, packages, browser selection, instrument switching and loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/hosting/ProgramDspBuilders.h"
#include "core/program/ProgramQuery.h"
#include "tests/app/hosting/ProgramLayerTestSupport.h"

using orvane::testsupport::addRecord;
using orvane::testsupport::describe;
using orvane::testsupport::EngineCall;
using orvane::testsupport::filled;
using orvane::testsupport::InstrumentRig;
using vesk::uilayer::CategoryTag;
using vesk::uilayer::PackageDescriptor;
using vesk::uilayer::ProgramFilter;
using vesk::uilayer::TotalDescriptor;

namespace {

// One program layer is driven through an InstrumentRig with six instruments whose banks hold known
// names and values. The list tests read names through filters. The loading tests load a program,
// let rig.render take the queued program change, and then read the control values, which are the
// result that counts. The rig's engine records its calls, and take returns and clears them, so
// tests call it before a step to drop earlier ones. Bank 0 holds "Var A" (values 0.1) and "Var B"
// (0.2) ahead of the factory programs on every instrument but the synthesizer, which has no
// variations.
std::vector<std::string> namesOf(const vesk::uilayer::BramelProgramLayer& layer,
                                 const ProgramFilter* filter) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < layer.GetProgramCount(filter); ++i) {
        names.push_back(layer.GetProgramDescriptor(filter, i).Program.ProgramName);
    }
    return names;
}

// The index is a browser entry and not a stored category ID. Entry 12 lists programs of category
// 9, entry 9 those of category 11, and entry 13 the user programs.
CategoryTag categoryTag(std::int32_t index) {
    CategoryTag tag;
    tag.Type = CategoryTag::kTypeCategory;
    tag.Cate = index;
    return tag;
}

// A package entry is picked by Desc; Cate is set to -1 because no category applies.
CategoryTag packageTag(std::int32_t company, std::int32_t package) {
    CategoryTag tag;
    tag.Type = CategoryTag::kTypePackage;
    tag.Cate = -1;
    tag.Desc = {company, package};
    return tag;
}

} // namespace

TEST(ProgramLayerLists, MasterListIsSortedByTypeAndCategoryKeepingInstrumentBankNumberOrder) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    // Factory programs of every instrument (category 2, numbers in instrument order), then user programs.
    std::vector<std::string> expected;
    // Twelve factory programs, two per instrument, fill indices 0 to 11. The six user programs
    // follow, so index 12 is the first of them.
    for (int t = 0; t < 6; ++t) {
        expected.push_back("Prog " + std::to_string(t) + "a");
        expected.push_back("Prog " + std::to_string(t) + "b");
    }
    for (int t = 0; t < 6; ++t) {
        expected.push_back("User " + std::to_string(t));
    }
    EXPECT_EQ(namesOf(layer, layer.GetMasterProgramFilter()), expected);
    const TotalDescriptor user = layer.GetProgramDescriptor(layer.GetMasterProgramFilter(), 12);
    EXPECT_EQ(user.Macro.Instrument, 0);
    // The pair is the number in the bank, then the bank: program 0 of bank 1, the user bank.
    EXPECT_EQ(user.Macro.Index, (vesk::uilayer::mpi{0, 1}));
    EXPECT_EQ(layer.GetProgramCount(layer.GetVariationProgramFilter(BramelInstrumentClav)), 2);
    EXPECT_EQ(layer.GetProgramCount(layer.GetVariationProgramFilter(BramelInstrumentVA)), 0);
    EXPECT_EQ(namesOf(layer, layer.GetPluginFactoryProgramFilter(BramelInstrumentOrgan)),
              (std::vector<std::string>{"Prog 3a", "Prog 3b"}));
    // The browser starts on all programs.
    EXPECT_EQ(layer.GetBrowserState().Type, CategoryTag::kTypeCategory);
    EXPECT_EQ(layer.GetProgramCount(layer.GetBrowserProgramFilter()), 18);

    // Unknown filters read as empty; out-of-range indices give an empty descriptor.
    int other = 0;
    // A pointer to something that is no filter at all. The layer may only compare it with the
    // filters it knows, since reading through it would hit a plain int.
    const auto* unknown = reinterpret_cast<const ProgramFilter*>(&other);
    EXPECT_EQ(layer.GetProgramCount(unknown), 0);
    EXPECT_EQ(layer.FindProgram(unknown, [](const TotalDescriptor&) { return true; }), -1);
    EXPECT_EQ(layer.GetProgramDescriptor(layer.GetMasterProgramFilter(), 18).Program.ProgramName, "");
    // This overload counts the matches inside a filter's list, here the 6 user programs among the
    // master list's 18.
    EXPECT_EQ(layer.GetProgramCount(layer.GetMasterProgramFilter(),
                                    vesk::uilayer::PresetTypeQuery(vesk::uilayer::kPresetTypeUser)),
              6);
}

TEST(ProgramLayerLists, PackagesLimitEveryFilter) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    auto* mine = layer.CreateProgramFilter([](const TotalDescriptor&) { return true; },
                                           ProgramFilter::SortTypeListOrder);
    // An accept-all filter also sees the variations, which the master list leaves out: 12 factory
    // programs, 6 user programs and 2 variations on each of five instruments make 28.
    EXPECT_EQ(layer.GetProgramCount(mine), 28);
    EXPECT_EQ(layer.NumberOfPackages(), 1);
    EXPECT_EQ(layer.GetPackageDescriptor(0), (PackageDescriptor{1, 1}));
    // An index outside the list, on either side, gives the pair {0, 0}.
    EXPECT_EQ(layer.GetPackageDescriptor(1), (PackageDescriptor{0, 0}));
    EXPECT_EQ(layer.GetPackageDescriptor(-1), (PackageDescriptor{0, 0}));

    layer.UnregisterPackage({1, 1});
    EXPECT_EQ(layer.NumberOfPackages(), 0);
    // Covers the layer's own filters as well as a created one. All of them stay known and read as
    // empty while no package is registered.
    for (const ProgramFilter* filter :
         std::vector<const ProgramFilter*>{layer.GetMasterProgramFilter(), layer.GetBrowserProgramFilter(),
                                           mine, layer.GetPluginFactoryProgramFilter(BramelInstrumentAPiano),
                                           layer.GetVariationProgramFilter(BramelInstrumentEPiano)}) {
        EXPECT_EQ(layer.GetProgramCount(filter), 0);
    }
    layer.RegisterPackage({1, 1});
    // Registering a package that is already there adds no second entry.
    layer.RegisterPackage({1, 1});
    EXPECT_EQ(layer.NumberOfPackages(), 1);
    EXPECT_EQ(layer.GetProgramCount(mine), 28);

    // A bank change shows at the next refresh, even when the package list stays the same.
    addRecord(*rig.components[BramelInstrumentClav], 0, describe(0, 5, {1, 1}, "Late", "Var A"),
              filled(0.3f));
    // The record went straight into the component's bank, behind the layer's back. Registering the
    // same package again rebuilds the lists, which takes the count from 28 to 29.
    layer.RegisterPackage({1, 1});
    EXPECT_EQ(layer.GetProgramCount(mine), 29);
    layer.DeleteProgramFilter(mine);
    // A null filter is accepted and changes nothing.
    layer.DeleteProgramFilter(nullptr);
    // After its deletion the pointer counts as an unknown filter, and those read as empty.
    EXPECT_EQ(layer.GetProgramCount(mine), 0);
    // The instruments' filters stay.
    layer.DeleteProgramFilter(layer.GetMasterProgramFilter());
    // The layer ignored the request to delete its own filter. 19 is the 18 of the start plus
    // "Late".
    EXPECT_EQ(layer.GetProgramCount(layer.GetMasterProgramFilter()), 19);
}

TEST(ProgramLayerLists, BrowserStatesSelectTheirPrograms) {
    InstrumentRig rig;
    // Programs of every category in several packages on the clavinet.
    auto& clav = *rig.components[BramelInstrumentClav];
    const std::pair<std::int32_t, std::string> categories[] = {{9, "Others"}, {11, "Guitar"}, {1, "Piano"}};
    for (const auto& [category, name] : categories) {
        addRecord(clav, 0, describe(0, category, {1, 1}, name, "Var A"), filled(0.4f));
    }
    // Added before "Alpha" although its category number is higher, so that the package view below
    // has something to sort.
    addRecord(clav, 0, describe(0, 7, {1, 31}, "Zeta", "Var A"), filled(0.4f));
    addRecord(clav, 0, describe(0, 2, {1, 31}, "Alpha", "Var A"), filled(0.4f));
    addRecord(clav, 0, describe(0, 2, {1, 15}, "Bundle", "Var A"), filled(0.4f));
    auto& va = *rig.components[BramelInstrumentVA];
    // A variation (type 1) with an empty program name, in the same package as the "Not synth"
    // record below.
    addRecord(va, 0, describe(1, 2, {3, 4}, "", "Synth Var"), filled(0.4f));
    addRecord(va, 1, describe(2, 2, {1, 4}, "Synth User", "x"), filled(0.4f));
    addRecord(clav, 0, describe(0, 2, {3, 4}, "Not synth", "Var A"), filled(0.4f));
    auto& layer = *rig.layer;
    // The added records stay hidden until their packages are registered, because the layer lists
    // only programs of registered packages.
    for (const PackageDescriptor& p : {PackageDescriptor{1, 31}, PackageDescriptor{1, 15},
                                       PackageDescriptor{3, 4}, PackageDescriptor{1, 4}}) {
        layer.RegisterPackage(p);
    }

    // Entries 1 and 20 show the same category. Package {1, 31} lists "Alpha" before "Zeta", by
    // category and not by the order of adding. Entry {1, 15} also lists the synthesizer's
    // variation and user program although they belong to {3, 4} and {1, 4}, and the {3, 4} entry
    // in turn leaves that variation out.
    const struct {
        CategoryTag tag;
        std::vector<std::string> names;
    } cases[] = {
        {categoryTag(12), {"Others"}},
        {categoryTag(9), {"Guitar"}},
        {categoryTag(1), {"Piano"}},
        {categoryTag(20), {"Piano"}},
        {categoryTag(7), {"Zeta"}},
        {categoryTag(13), {"User 0", "User 1", "User 2", "User 3", "User 4", "User 5", "Synth User"}},
        {packageTag(1, 31), {"Alpha", "Zeta"}},
        {packageTag(1, 15), {"Bundle", "", "Synth User"}},
        {packageTag(3, 4), {"Not synth"}},
    };
    for (const auto& c : cases) {
        layer.SetBrowserState(c.tag);
        EXPECT_EQ(namesOf(layer, layer.GetBrowserProgramFilter()), c.names)
            << c.tag.Type << "/" << c.tag.Cate;
    }
    CategoryTag unknown;
    // No entry has this type, so the browser ends up with no filter, which callers see as null.
    unknown.Type = 7;
    layer.SetBrowserState(unknown);
    EXPECT_EQ(layer.GetBrowserProgramFilter(), nullptr);

    // The same entry again keeps the stored browser fields.
    CategoryTag first = categoryTag(2);
    first.IsActive = true;
    first.NumberOfItems = 5;
    layer.SetBrowserState(first);
    const ProgramFilter* shown = layer.GetBrowserProgramFilter();
    CategoryTag again = categoryTag(2);
    again.NumberOfItems = 9;
    layer.SetBrowserState(again);
    // 5 and not 9: a tag with the same type and category counts as the entry already selected, so
    // the whole call is ignored and the filter stays the same object.
    EXPECT_EQ(layer.GetBrowserState().NumberOfItems, 5);
    EXPECT_TRUE(layer.GetBrowserState().IsActive);
    EXPECT_EQ(layer.GetBrowserProgramFilter(), shown);
}

TEST(ProgramLayerInstruments, CurrentInstrumentResumesOneTrackAndRoutesTheLayer) {
    for (const std::uint8_t layerIndex : {std::uint8_t{0}, std::uint8_t{1}}) {
        InstrumentRig rig(layerIndex);
        auto& layer = *rig.layer;
        rig.engine.take();
        layer.SetCurrentInstrument(BramelInstrumentOrgan);
        // The routing depends on the layer's index: layer 0 makes the current track secondary,
        // layer 1 makes it primary.
        const std::string route = layerIndex == 0 ? "secondary" : "primary";
        // The comparison fixes the order too. The layer is enabled first, then the tracks are
        // handled in instrument order, and the chosen one is resumed before it is routed. The
        // organ is instrument 3, hence track-3.
        const std::vector<EngineCall> expected = {{"enabled", std::to_string(layerIndex), 1.0f},
                                                  {"suspend", "track-0"},
                                                  {"suspend", "track-1"},
                                                  {"suspend", "track-2"},
                                                  {"resume", "track-3"},
                                                  {route, "track-3"},
                                                  {"suspend", "track-4"},
                                                  {"suspend", "track-5"}};
        EXPECT_EQ(rig.engine.take(), expected);
        EXPECT_EQ(layer.GetCurrentInstrument(), BramelInstrumentOrgan);

        layer.DisableLayer();
        EXPECT_FALSE(layer.IsLayerEnabled());
        // Disabling suspends all six tracks, the current one included. Enabling again gives 5
        // suspends and 1 resume, so the layer remembered its instrument meanwhile.
        EXPECT_EQ(rig.engine.count("suspend"), 6u);
        EXPECT_EQ(rig.engine.count("resume"), 0u);
        rig.engine.take();
        layer.EnableLayer();
        EXPECT_EQ(rig.engine.count("suspend"), 5u);
        EXPECT_EQ(rig.engine.count("resume"), 1u);
        rig.engine.take();
        layer.SetLayerLevel(0.75f);
        const auto levels = rig.engine.take();
        // The level goes to every track, including the five suspended ones, so a later switch of
        // instrument needs no new level.
        ASSERT_EQ(levels.size(), 6u);
        EXPECT_EQ(levels[5], (EngineCall{"level", "track-5", 0.75f}));
    }
}

TEST(ProgramDspBuilders, OnlyBoundKnobsWriteIntoTheBase) {
    const auto knobs = orvane::testsupport::testKnobs();
    const auto assigns = orvane::testsupport::testAssigns();
    const std::vector<float> program = {0.9f, 0.8f, 0.7f, 0.6f};
    const std::vector<float> base = {0.1f, 0.2f, 0.3f, 0.4f};
    std::vector<float> out;

    // The result starts as the base, and each bound knob copies one value over it. Knobs 0 and 1
    // bring 0.9 and 0.8 from the program; the last two stay 0.3 and 0.4.
    vesk::uilayer::ProgramDspBuilder(knobs, assigns)(program, base, out);
    EXPECT_EQ(out,
              (std::vector<float>{0.9f, 0.8f, 0.3f, 0.4f})); // fixed knob 2 and loose knob 3 write nothing

    // Knob values one per knob; a shorter list (a stored song's) leaves the rest at the base.
    vesk::uilayer::UserDspBuilder({0.5f, 0.55f, 0.6f, 0.65f}, knobs, assigns)(program, base, out);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.55f, 0.3f, 0.4f}));
    // Only knob 0 has a value, so entry 1 must return to the base's 0.2. The 0.55 of the previous
    // call is still in the vector, which shows that the builder overwrites old contents.
    vesk::uilayer::UserDspBuilder({0.5f}, knobs, assigns)(program, base, out);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.2f, 0.3f, 0.4f}));
    // Assignments past the record are skipped.
    vesk::uilayer::ProgramDspBuilder(knobs, {0, 9, 2, -1})(program, base, out);
    EXPECT_EQ(out, (std::vector<float>{0.9f, 0.2f, 0.3f, 0.4f}));

    // A variation keeps the knobs' current positions, except knobs that follow the variation.
    InstrumentRig rig;
    auto& backend = *rig.backends[BramelInstrumentEPiano];
    backend.SetParameterDirect(0, 0.33f);
    backend.SetParameterDirect(1, 0.44f);
    // Entry 0 takes the knob's present position 0.33, not the program's 0.9. Knob 1 follows the
    // variation, so its 0.44 is dropped and the base's 0.2 stays.
    vesk::uilayer::VariationDspBuilder(&backend, knobs, assigns)(program, base, out);
    EXPECT_EQ(out, (std::vector<float>{0.33f, 0.2f, 0.3f, 0.4f}));
}

TEST(ProgramLayerLoading, ProgramsPlayOverTheirVariation) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    const ProgramFilter* factory = layer.GetPluginFactoryProgramFilter(BramelInstrumentEPiano);
    rig.engine.take();

    layer.LoadProgram(factory, 0); // "Prog 1a" over "Var B"
    EXPECT_EQ(layer.GetCurrentInstrument(), BramelInstrumentEPiano);
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.ProgramName, "Prog 1a");
    EXPECT_EQ(layer.GetEditProgramName(), "Prog 1a");
    EXPECT_EQ(layer.GetEditVariationName(), "Var B");
    // Variations are identified by their number in bank 0, where "Var A" is 0 and "Var B" is 1.
    EXPECT_EQ(rig.controller(BramelInstrumentEPiano).getVariationProgram().number, 1);
    const auto calls = rig.engine.take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().what, "transition");
    EXPECT_EQ(calls.back().what, "scratch");
    // The load only queues a program change. It takes effect when the instrument renders, and the
    // 1 shows that exactly one change was waiting.
    ASSERT_EQ(rig.render(BramelInstrumentEPiano), 1);
    // Knob-driven controls from the program, the rest from the variation.
    EXPECT_EQ(rig.controlValues(BramelInstrumentEPiano),
              (std::vector<float>{0.6f, 0.6f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f}));
    EXPECT_FLOAT_EQ(rig.generator(BramelInstrumentEPiano).getParameter(1), 0.6f);

    // An unknown variation name falls back to the first variation.
    layer.LoadProgram(factory, 1);
    // "Prog 1b" names a variation that does not exist, so the base is number 0, "Var A". Control 5
    // is driven by no knob and therefore shows that variation's 0.1.
    EXPECT_EQ(rig.controller(BramelInstrumentEPiano).getVariationProgram().number, 0);
    rig.render(BramelInstrumentEPiano);
    EXPECT_EQ(rig.controlValues(BramelInstrumentEPiano)[5], 0.1f);

    // The synthesizer's programs are their own base.
    layer.LoadProgram(layer.GetPluginFactoryProgramFilter(BramelInstrumentVA), 1);
    // With no variations ahead of them, the synthesizer's factory programs start at number 0, so
    // its second program is number 1. That program supplies all eight controls, hence 0.7
    // throughout.
    EXPECT_EQ(rig.controller(BramelInstrumentVA).getVariationProgram().number, 1);
    rig.render(BramelInstrumentVA);
    EXPECT_EQ(rig.controlValues(BramelInstrumentVA), filled(0.7f));

    // Out of range: nothing at all.
    rig.engine.take();
    // The electric piano has two factory programs, so 2 is the first index past the end. A refused
    // load must not touch the engine, the current instrument or the program queue.
    layer.LoadProgram(factory, 2);
    layer.LoadProgram(factory, -1);
    EXPECT_TRUE(rig.engine.take().empty());
    EXPECT_EQ(layer.GetCurrentInstrument(), BramelInstrumentVA);
    EXPECT_EQ(rig.render(BramelInstrumentEPiano), 0);
}

TEST(ProgramLayerLoading, VariationsKeepTheProgramAndTheKnobPositions) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    layer.LoadProgram(layer.GetPluginFactoryProgramFilter(BramelInstrumentClav), 0);
    rig.render(BramelInstrumentClav);
    const TotalDescriptor program = layer.GetCurrentProgramDescriptor();
    // Moves the knob after the program has been rendered, so the position differs from every
    // stored value and can be recognized after the variation load.
    rig.uiLayers[BramelInstrumentClav]->SetParameter(0, 0.35f);

    layer.LoadProgram(layer.GetVariationProgramFilter(BramelInstrumentClav), 0); // "Var A"
    TotalDescriptor now = layer.GetCurrentProgramDescriptor();
    EXPECT_EQ(now.Program.ProgramName, program.Program.ProgramName);
    // Loading a variation in this way replaces only the variation name; the program's name and its
    // place in the bank stay as they were.
    EXPECT_EQ(now.Macro, program.Macro);
    EXPECT_EQ(now.Program.VariationName, "Var A");
    EXPECT_EQ(layer.GetEditVariationName(), "Var A");
    rig.render(BramelInstrumentClav);
    // Knob 0 kept its position; knob 1 follows the variation; the rest is the variation.
    EXPECT_EQ(rig.controlValues(BramelInstrumentClav),
              (std::vector<float>{0.35f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));

    // For editing, the variation becomes the current program and loads as stored.
    layer.LoadProgramForEditing(layer.GetVariationProgramFilter(BramelInstrumentClav), 1);
    now = layer.GetCurrentProgramDescriptor();
    EXPECT_EQ(now.Program.PresetType, 1);
    EXPECT_EQ(now.Macro.Index, (vesk::uilayer::mpi{1, 0}));
    rig.render(BramelInstrumentClav);
    EXPECT_EQ(rig.controlValues(BramelInstrumentClav), filled(0.2f));
}

TEST(ProgramLayerLoading, ByDescriptorFindsTheStoredProgramOrPlaysOverItsVariation) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    TotalDescriptor wanted;
    wanted.Macro.Instrument = BramelInstrumentOrgan;
    wanted.Program = describe(0, 2, {1, 1}, "Prog 3b", "Var A");
    // The stored record is found through the description, with no bank position set in it. Four
    // knob values come along, but only knobs 0 and 1 are bound, so 0.05 and 0.15 land and the
    // other six controls are "Var A".
    layer.LoadProgramByDescriptor(wanted, {0.05f, 0.15f, 0.25f, 0.35f});
    TotalDescriptor now = layer.GetCurrentProgramDescriptor();
    EXPECT_EQ(now.Macro.Index, (vesk::uilayer::mpi{3, 0})); // the stored record
    EXPECT_EQ(now.Program.VariationName, "Var A");
    rig.render(BramelInstrumentOrgan);
    EXPECT_EQ(rig.controlValues(BramelInstrumentOrgan),
              (std::vector<float>{0.05f, 0.15f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));

    // Not stored here: the descriptor stays current over its variation, with the variation's category.
    TotalDescriptor song;
    song.Macro.Instrument = BramelInstrumentAPiano;
    song.Program = describe(0, 7, {2, 9}, "Song Piano", "Var B");
    // Package {2, 9} is not registered, so no stored program matches. The empty list supplies no
    // knob values, which leaves "Var B" unchanged at 0.2, and the category changes from 7 to the
    // variation's 4.
    layer.LoadProgramByDescriptor(song, {});
    now = layer.GetCurrentProgramDescriptor();
    EXPECT_EQ(now.Program.ProgramName, "Song Piano");
    EXPECT_EQ(now.Program.CategoryID, 4);
    EXPECT_EQ(layer.GetCurrentInstrument(), BramelInstrumentAPiano);
    rig.render(BramelInstrumentAPiano);
    EXPECT_EQ(rig.controlValues(BramelInstrumentAPiano), filled(0.2f));

    // The synthesizer takes its first factory program as base and keeps the descriptor's category.
    song.Macro.Instrument = BramelInstrumentVA;
    layer.LoadProgramByDescriptor(song, {});
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.CategoryID, 7);
    EXPECT_EQ(rig.controller(BramelInstrumentVA).getVariationProgram().number, 0);

    // With no base at all nothing changes.
    layer.UnregisterPackage({1, 1});
    rig.engine.take();
    song.Macro.Instrument = BramelInstrumentClav;
    layer.LoadProgramByDescriptor(song, {});
    EXPECT_EQ(layer.GetCurrentInstrument(), BramelInstrumentVA);
    EXPECT_TRUE(rig.engine.take().empty());
    EXPECT_EQ(rig.render(BramelInstrumentClav), 0);
}

TEST(ProgramLayerLoading, AnInstrumentWithoutVariationsPlaysTheProgramOverItself) {
    InstrumentRig rig;
    // An electric piano with one program and no variation.
    rig.layer.reset();
    // The old layer is destroyed before one of its components is replaced; rig.build then makes a
    // new layer over the changed set, so the reference is taken only after it.
    rig.components[BramelInstrumentEPiano] = orvane::testsupport::makeInstrument("BramelEPiano");
    addRecord(*rig.components[BramelInstrumentEPiano], 0, describe(0, 2, {1, 1}, "Lonely", "Var A"),
              filled(0.8f));
    rig.build(0, nullptr);
    auto& fresh = *rig.layer;
    fresh.LoadProgram(fresh.GetPluginFactoryProgramFilter(BramelInstrumentEPiano), 0);
    // Number 0 is "Lonely" itself, the only record in the bank. Being its own base, it fills all
    // eight controls with 0.8.
    EXPECT_EQ(rig.controller(BramelInstrumentEPiano).getVariationProgram().number, 0);
    rig.render(BramelInstrumentEPiano);
    EXPECT_EQ(rig.controlValues(BramelInstrumentEPiano), filled(0.8f));
    // A variation name that is not found gives an empty descriptor, here although the program
    // itself asks for "Var A".
    EXPECT_EQ(fresh.GetVariationDescriptor("Var A").Program.ProgramName, "");
}

TEST(ProgramLayerLoading, RequestedLoadsRunOnTheLoadThread) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    layer.RequestProgramLoad(
        layer.GetVariationProgramFilter(BramelInstrumentClav),
        [](const TotalDescriptor& d) { return d.Program.VariationName.find("B") != std::string::npos; });
    // Nothing matches this request, so it must leave the load before it in place.
    layer.RequestProgramLoad(layer.GetVariationProgramFilter(BramelInstrumentClav),
                             [](const TotalDescriptor& d) { return d.Program.VariationName == "none"; });
    // The loads run on another thread; without this wait the checks below could read the state
    // from before them.
    layer.WaitForRequestedLoads();
    EXPECT_EQ(layer.GetCurrentInstrument(), BramelInstrumentClav);
    EXPECT_EQ(layer.GetEditVariationName(), "Var B");
    // One queued change for two requests: the one without a match posted nothing.
    EXPECT_EQ(rig.render(BramelInstrumentClav), 1);
    layer.RequestProgramLoad(layer.GetPluginFactoryProgramFilter(BramelInstrumentOrgan), 1);
    layer.WaitForRequestedLoads();
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.ProgramName, "Prog 3b");
}
