// The voicing editor's content grid (parameter lists, item sizes, knob items, cell routing, pickers,
// the macro values of a program change) and the virtual patches of the synthesizer (names, tables and
// the depth popover), on the factory's instruments rebuilt as their initial macro programs.
#include "app/engine/BramelEventNotifier.h"
#include "app/voicing/BramelVoicingEditorContentViewController.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "app/voicing/Vpatch.h"
#include "core/param/CParameter.h"
#include "core/program/ProgramQuery.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Window.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace orvane::platform::ui;
using namespace vesk::voicing;
using orvane::testing::UiTestClock;

namespace {

// Hides parameters 3 and 5 and everything from 7 on.
class SevenParameterGrid : public BramelVoicingEditorContentViewController {
public:
    // Lets through 0, 1, 2, 4 and 6, which is the list the first test expects; 3 is the lowest
    // index refused and so the front of the black list.
    bool shouldParameterDisplay(std::int32_t i) override { return i != 3 && i != 5 && i < 7; }
    // One section of three fixed items, so the collection view has cells to hand out whatever
    // plugin the grid holds.
    long numberOfSections(CollectionView&) override { return 1; }
    long numberOfItems(CollectionView&, long) override { return 3; }
    // The setter calls in SetUp must together leave this at exactly 1.
    int reorders = 0;
    void reorderParams() override { ++reorders; }
};

// Stands in for the host's side of a macro edit: the post is recorded at once, while the control
// changes only when the main queue runs. A test can therefore check what was sent before the clock
// moves and what came of it afterwards.
class RecordingDelegate final : public vesk::morv::PluginMacroDelegate {
public:
    void macroValueChanged(vesk::morv::AppPluginControllable& plugin, std::int32_t control, float value,
                           std::uint64_t, bool) override {
        posts.emplace_back(control, value);
        // The block holds the plugin by reference, so the plugin must outlive the queue; here it
        // belongs to the suite's shared set. The control and value are copied because the call has
        // returned by the time the block runs.
        MainQueue::async([&plugin, control, value] {
            plugin.macroController->getControl(std::size_t(control)).applyValue(value);
        });
    }
    std::vector<std::pair<std::int32_t, float>> posts;
};

// Formats a depth with three decimals, as the popover does; the longest depth in range, "-1.000",
// fits the buffer easily.
std::string depthText(float d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(d));
    return text;
}

// The instrument set is built once and shared by the whole suite, so control values, the current
// instrument and the program descriptor carry over from test to test. The clock, window, grid and
// delegate are new for each test.
struct VoicingGridFixture : ::testing::Test {
    static void SetUpTestSuite() { set = std::make_unique<VoicingInstrumentSet>(BramelInstrumentVA); }
    static void TearDownTestSuite() { set.reset(); }
    static inline std::unique_ptr<VoicingInstrumentSet> set;

    // Declared first, so the clock exists before the window and the grid are made and is destroyed
    // after them.
    UiTestClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    std::shared_ptr<SevenParameterGrid> grid = std::make_shared<SevenParameterGrid>();
    RecordingDelegate delegate;

    void SetUp() override {
        window->addSubview(grid->view());
        grid->view()->setFrame(window->bounds());
        grid->setProgramLayer(&set->programLayer());
        grid->setPlugin(&set->component(BramelInstrumentVA));
        grid->setUilayer(&set->uilayer(BramelInstrumentVA));
        set->plugin(BramelInstrumentVA).macroDelegate = &delegate;
    }
    // The delegate dies with the test but the plugin lives on in the shared set, so the pointer
    // has to be cleared here.
    void TearDown() override { set->plugin(BramelInstrumentVA).macroDelegate = nullptr; }
    // Changes the control at once, without the main queue step that RecordingDelegate puts in
    // between.
    void setControl(std::int64_t control, float value) {
        set->plugin(BramelInstrumentVA).macroController->getControl(std::size_t(control)).applyValue(value);
    }
    // Derives the number of steps from the step size in the generator's own description, so tests
    // can confirm a count before they convert step numbers with it.
    std::int32_t steps(std::int64_t parameter) {
        vesk::morv::ParameterDescription d{};
        set->plugin(BramelInstrumentVA).generator->getParameterDescription(std::int32_t(parameter), d);
        return veStepCount(d.step);
    }
};

TEST_F(VoicingGridFixture, ParameterListsSizesHeadersAndKnobItems) {
    EXPECT_EQ(grid->validParameterList(), (std::vector<std::int32_t>{0, 1, 2, 4, 6}));
    EXPECT_EQ(grid->parameterBlackList().front(), 3u);
    EXPECT_EQ(grid->reorders, 1);
    // Taking the plugin away must empty both lists instead of leaving those of the last plugin.
    // The grid stays without a plugin for the rest of this test.
    grid->setPlugin(nullptr);
    EXPECT_TRUE(grid->validParameterList().empty());
    EXPECT_TRUE(grid->parameterBlackList().empty());

    EXPECT_EQ(grid->editorMode(), 1);
    EXPECT_EQ(grid->itemSize({0, 0}), (Size{100, 100}));
    EXPECT_EQ(grid->headerTitle(0), "Variation");
    grid->setEditorMode(2);
    EXPECT_EQ(grid->itemSize({0, 0}), (Size{1022, 120}));
    // The layout object has to follow the mode too, not just the size the grid answers when asked.
    EXPECT_EQ(grid->collectionView().layout().itemSize, (Size{1022, 120}));
    EXPECT_EQ(grid->headerTitle(0), "Info");
    // A mode outside the known ones falls back to square items and an empty header.
    grid->setEditorMode(-1);
    EXPECT_EQ(grid->itemSize({0, 0}), (Size{120, 120}));
    EXPECT_EQ(grid->headerTitle(0), "");
    EXPECT_EQ(grid->collectionView().numberOfItems(0), 3);
    // The plugin is still null here, so making a parameter cell must not depend on one.
    EXPECT_NE(std::dynamic_pointer_cast<BramelVEParameterCell>(grid->collectionView().cellForItem({0, 0})),
              nullptr);

    EXPECT_EQ(grid->fx2List().size(), 23u);
    // Row 13 carries the value 18: a row number cannot stand in for the effect's value.
    EXPECT_EQ(grid->fx2List()[13], (OVEItem{"Chorus/Flanger", 18}));
    EXPECT_EQ(grid->fx3List().size(), 8u);
    EXPECT_EQ(grid->fx3List().back(), (OVEItem{"Hall Reverb", 34}));
    EXPECT_EQ(BramelVoicingEditorContentViewController::editorCellNameForType(5), "ParameterAssigner");

    vesk::dspif::TrackUILayer knobs;
    // All eight knobs start hidden; only those switched on below may count as items.
    std::vector<vesk::dspif::UIKnobInfo> descriptors(
        8, vesk::dspif::UIKnobInfo{"K", 128, 0, false, false, false});
    for (int i : {2, 5, 6})
        descriptors[std::size_t(i)].visible = true;
    knobs.SetKnobs(descriptors);
    grid->setUilayer(&knobs);
    EXPECT_EQ(grid->numberOfUIKnobs(), 3);
    // Item n stands for the nth visible knob, so items 0, 1 and 2 give knobs 2, 5 and 6. Item 3
    // lies past the last visible knob and gives 0.
    const std::vector<std::int32_t> expected{2, 5, 6, 0};
    for (long item = 0; item < 4; ++item)
        EXPECT_EQ(grid->uiKnobIndexForItem({0, item}), expected[std::size_t(item)]) << item;

    grid->setEditPath({0, 0});
    EXPECT_EQ(grid->getEditPath(), (Point{0, 0}));
}

TEST_F(VoicingGridFixture, PickersCategoryVariationAndTypedKnobValues) {
    auto& layer = set->programLayer();
    // Kept because the layer is shared with the other tests; it is put back once the variation
    // cases are done.
    const auto saved = layer.GetCurrentProgramDescriptor();
    auto category = std::make_shared<BramelVECategoryCell>();
    category->setProgramLayer(&layer);
    category->setDelegate(grid);
    // The choice is limited to 0..13: 20 becomes 13 and -1 becomes 0. The 4 comes last because the
    // picker opened next must start at it.
    for (const auto& [chosen, stored] :
         std::vector<std::pair<std::int64_t, std::int32_t>>{{20, 13}, {-1, 0}, {4, 4}}) {
        grid->categoryCellValueSelected(*category, chosen);
        EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.CategoryID, stored) << chosen;
    }
    // Releasing the selector opens the category picker at the current category; a row answers.
    grid->veCellSelected(*category);
    OVETableViewController* picker = grid->presentedPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->datasource().at(0).data.size(), 14u);
    EXPECT_EQ(picker->value(), 4);
    EXPECT_FALSE(picker->hasHeaderView());
    EXPECT_EQ(picker->preselectedRow(), (IndexPath{0, 4}));
    // Choosing a row writes the category into the program and also dismisses the picker.
    picker->choose({0, 9});
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.CategoryID, 9);
    EXPECT_EQ(picker->section(), 0) << "a section without a number reports 0";
    EXPECT_EQ(grid->presentedPicker(), nullptr);

    // The variation picker: every variation of the instrument, preselecting the current one, or row 0
    // when the current one is missing or there are none (the synthesizer's content has none).
    auto variation = std::make_shared<BramelVEVariationCell>();
    variation->setProgramLayer(&layer);
    ASSERT_EQ(layer.GetProgramCount(layer.GetVariationProgramFilter()), 0);
    grid->variationCellSelected(*variation);
    ASSERT_NE(grid->presentedPicker(), nullptr);
    EXPECT_TRUE(grid->presentedPicker()->datasource().at(0).data.empty());
    // With no rows at all the value must still be 0, not some mark for "not found".
    EXPECT_EQ(grid->presentedPicker()->value(), 0);

    layer.SetCurrentInstrument(BramelInstrumentEPiano);
    // Fetched after the instrument change, since the count depends on the current instrument: 0
    // for the synthesizer above, more than 1 here.
    const auto* filter = layer.GetVariationProgramFilter();
    const std::int32_t n = layer.GetProgramCount(filter);
    ASSERT_GT(n, 1);
    auto d = layer.GetCurrentProgramDescriptor();
    // Borrowing the name of row 1 gives a match away from row 0, so a correct preselection can be
    // told from the fallback.
    d.Program.VariationName = layer.GetProgramDescriptor(filter, 1).Program.VariationName;
    layer.SetCurrentProgramDescriptor(d);
    grid->variationCellSelected(*variation);
    picker = grid->presentedPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->datasource().at(0).data.size(), std::size_t(n));
    // Compared with what FindProgram answers instead of a literal 1, so the check holds even if
    // another variation bears the same name.
    EXPECT_EQ(picker->value(),
              layer.FindProgram(filter, vesk::uilayer::VariationNameQuery(d.Program.VariationName)));
    EXPECT_EQ(picker->datasource().at(0).data.at(std::size_t(picker->value())).title,
              d.Program.VariationName);
    d.Program.VariationName = "Not There";
    layer.SetCurrentProgramDescriptor(d);
    grid->variationCellSelected(*variation);
    EXPECT_EQ(grid->presentedPicker()->value(), 0);
    EXPECT_EQ(grid->presentedPicker()->preselectedRow(), (IndexPath{0, 0}));
    layer.SetCurrentInstrument(BramelInstrumentVA);
    layer.SetCurrentProgramDescriptor(saved);

    // Typed knob values: 0..127 over the knob's range, beyond limited to it.
    auto knob = std::make_shared<BramelVEUserInterfaceCell>();
    auto& ui = set->uilayer(BramelInstrumentVA);
    knob->setUilayer(&ui);
    knob->setAssignIndex(1);
    // 200 is limited to 127 and gives 1, -5 gives 0, and text that is no number counts as 0. The
    // order matters: "127" follows a 0 and "abc" follows a 1, so a value merely left over from the
    // previous case would fail.
    for (const auto& [text, value] : std::vector<std::pair<std::string, float>>{
             {"200", 1.0f}, {"-5", 0.0f}, {"127", 1.0f}, {"abc", 0.0f}}) {
        grid->veCellValuePlacedFromTextEdit(*knob, text);
        EXPECT_FLOAT_EQ(ui.GetParameter(1), value) << text;
    }
    grid->veCellValuePlacedFromTextEdit(*knob, "64");
    EXPECT_NEAR(ui.GetParameter(1), 64.0f / 127.0f, 1e-6);
}

TEST_F(VoicingGridFixture, AProgramChangeKeepsTheMacroValues) {
    grid->viewWillAppear(false);
    setControl(7, 0.25f);
    orvane::platform::foundation::NotificationCenter::defaultCenter().post(
        vesk::bramel::BramelEventMacroProgramChanged);
    // Gives work put off by the notification time to run before the values are read.
    clock.advance(0.01);
    const auto& controller = *set->plugin(BramelInstrumentVA).macroController;
    // There must be one value for each control, which also makes the index 7 below valid.
    ASSERT_EQ(grid->defaultValues().size(), controller.getNumControls());
    EXPECT_FLOAT_EQ(grid->defaultValues()[7], 0.25f);
}

TEST_F(VoicingGridFixture, VirtualPatchNamesAndDepths) {
    auto* va = &set->component(BramelInstrumentVA);
    const std::int64_t target = Vpatch::targetParameterOfPatch(1);
    // Patches lie four parameters apart in two runs of eight: patch 8 is 285 + 7 * 4 = 313 and
    // patch 16 is 341 + 7 * 4 = 369. Patch 9 starts the second run at 341, not at 317.
    EXPECT_EQ(target, 285);
    EXPECT_EQ(Vpatch::targetParameterOfPatch(8), 313);
    EXPECT_EQ(Vpatch::targetParameterOfPatch(9), 341);
    EXPECT_EQ(Vpatch::targetParameterOfPatch(16), 369);
    // A patch is addressed by its target parameter; the left source sits at target - 2, the right
    // source at target - 1 and the depth at target + 1.
    Vpatch patch(target, va);
    EXPECT_EQ(patch.vpatchName(), "VP1 Target");
    // The conversions below take 64 and 512 as step counts; with other counts they would land on
    // other steps.
    ASSERT_EQ(steps(target - 2), 64);
    ASSERT_EQ(steps(target), 512);

    struct SourceCase {
        std::int32_t step;
        std::optional<std::string> name;
    };
    // Names are found by value and not by table row: step 6 is "Filter EG", although row 6 of the
    // sources is "After Touch" with the value 15. Steps from 16 on have no entry and give no name.
    for (const SourceCase& c :
         {SourceCase{0, "Off"}, SourceCase{15, "After Touch"}, SourceCase{6, "Filter EG"},
          SourceCase{16, std::nullopt}, SourceCase{63, std::nullopt}}) {
        setControl(target - 2, CParameter::RegulateFromInt(c.step, 64, 0));
        setControl(target - 1, CParameter::RegulateFromInt(c.step, 64, 0));
        EXPECT_EQ(patch.vpatchSourceLName(), c.name) << c.step;
        EXPECT_EQ(patch.vpatchSourceRName(), c.name) << c.step;
    }
    // 73 is the highest value in the destination table, so 74 is the first step without a name and
    // 511 the last.
    for (const SourceCase& c :
         {SourceCase{0, "Off"}, SourceCase{73, "SubOsc Loop"}, SourceCase{65, "Filter EG Delay"},
          SourceCase{74, std::nullopt}, SourceCase{511, std::nullopt}}) {
        setControl(target, CParameter::RegulateFromInt(c.step, 512, 0));
        EXPECT_EQ(patch.vpatchDestName(), c.name) << c.step;
    }
    // Puts the destination back to "Off", as the control lives in the shared set.
    setControl(target, 0);

    // The depth popover shows 2v - 1 and stores what is typed or dragged.
    auto editor = std::make_shared<SimpleEditViewController>();
    editor->setPlugin(va);
    editor->setParameter(target + 1);
    editor->setTitle("VP1 Depth");
    window->addSubview(editor->view());
    for (const auto& [stored, shown] :
         std::vector<std::pair<float, std::string>>{{0.5f, "0.000"}, {1.0f, "1.000"}, {0.0f, "-1.000"}}) {
        setControl(target + 1, stored);
        editor->update();
        EXPECT_EQ(editor->textView().text(), shown);
        EXPECT_FLOAT_EQ(editor->slider().value(), 2 * stored - 1);
        EXPECT_FLOAT_EQ(patch.vpatchDepth(), 2 * stored - 1);
    }
    EXPECT_EQ(editor->titleLabel().text(), "VP1 Depth");
    // What is typed is limited to -1..1 and stored as (d + 1) / 2: "2" becomes 1 and stores 1,
    // "-3" becomes -1 and stores 0, "abc" counts as 0 and stores 0.5, and "0.5" stores 0.75.
    for (const auto& [typed, stored] : std::vector<std::pair<std::string, float>>{
             {"2", 1.0f}, {"-3", 0.0f}, {"abc", 0.5f}, {"0.5", 0.75f}}) {
        editor->textView().setText(typed);
        editor->textFieldDidEndEditing();
        ASSERT_FALSE(delegate.posts.empty());
        EXPECT_EQ(delegate.posts.back().first, target + 1);
        EXPECT_FLOAT_EQ(delegate.posts.back().second, stored) << typed;
        // The post is checked before this and the text after it, because the control takes the
        // value only once the queue has run. The text then shows the limited depth, so "2" turns
        // into "1.000".
        clock.advance(0.1);
        EXPECT_EQ(editor->textView().text(), depthText(2 * stored - 1)) << typed;
    }
    editor->view()->setFrame({0, 0, 300, 280});
    editor->view()->layoutNow();
    EXPECT_EQ(editor->preferredContentSize(), (Size{300, 280}));
    // Three rows of 44 are stacked from a margin of 10, at 10, 54 and 98; the width is 300 less a
    // margin on both sides.
    EXPECT_EQ(editor->titleLabel().frame(), (Rect{10, 10, 280, 44}));
    EXPECT_EQ(editor->slider().frame(), (Rect{10, 54, 280, 44}));
    EXPECT_EQ(editor->textView().frame(), (Rect{10, 98, 280, 44}));
}

TEST(VoicingVpatchTables, CopiesAndContents) {
    const auto a = Vpatch::vpatchSources();
    const auto b = Vpatch::vpatchSources();
    EXPECT_EQ(a, b);
    // Equal contents at different addresses: each call returns its own copy, so changing one
    // cannot affect another.
    EXPECT_NE(a.data(), b.data());
    ASSERT_EQ(a.size(), 16u);
    EXPECT_EQ(a[6], (VpatchSource{"After Touch", 15}));
    const auto destinations = Vpatch::vpatchDestinations();
    EXPECT_EQ(destinations, Vpatch::vpatchDestinations());
    ASSERT_EQ(destinations.size(), 74u);
    EXPECT_EQ(destinations[9], (VpatchDestination{"Vco1 Ratio", 21, 17}));
    EXPECT_EQ(destinations[24], (VpatchDestination{"Vco4 Warp Depth", 64, 325}));
    EXPECT_EQ(destinations[48], (VpatchDestination{"Filter EG Delay", 65, 334}));
    EXPECT_EQ(destinations[53],
              (VpatchDestination{"Filter EG Decay & Release", 35, VpatchDestination::kNoParameter}));
    EXPECT_EQ(destinations[70], (VpatchDestination{"EG 4 Release", 49, 76}));
    EXPECT_EQ(destinations[73], (VpatchDestination{"LFO 2 Speed", 52, 87}));
    // Values must be unique for a step to have a single name. With 74 distinct unsigned values and
    // a highest of 73, they are exactly 0 to 73 without a gap.
    std::set<std::uint64_t> values;
    std::set<std::int64_t> maps;
    for (const auto& row : destinations) {
        EXPECT_TRUE(values.insert(row.value).second) << row.title;
        // Rows without a parameter share the same marker, so they are left out of the uniqueness
        // check.
        if (row.map != VpatchDestination::kNoParameter) {
            EXPECT_TRUE(maps.insert(row.map).second) << row.title;
        }
    }
    EXPECT_EQ(*values.rbegin(), 73u);
    // The inverse of the shown depth 2v - 1, checked at both ends and in the middle.
    EXPECT_FLOAT_EQ(vpatchStoredDepth(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(vpatchStoredDepth(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(vpatchStoredDepth(1.0f), 1.0f);
}

} // namespace
