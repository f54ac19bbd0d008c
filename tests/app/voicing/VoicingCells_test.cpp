// The voicing editor's cells on the factory's instruments, each rebuilt as its initial macro program:
// the step buttons and drags post macro changes (with the automation flag and the host time) to the
// instance's macro delegate and read the instance back 0.1 s later; knob assignments and clashes;
// category, company, variation and info cells; and one change through the real engine to the
// instrument on the audio path and back.
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/voicing/BramelVECell.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "core/macro/MacroSetLinear.h"
#include "core/param/CParameter.h"
#include "core/program/BramelProgramLayerTable.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/ui/MainQueue.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace orvane::platform::ui;
using namespace vesk::voicing;
using orvane::testing::UiTestClock;

namespace {

// Records the posts and applies each at the next turn of the main loop (the next step of the clock),
// as the audio thread takes queued changes at its next block.
class SteppedMacroDelegate final : public vesk::morv::PluginMacroDelegate {
public:
    // One recorded macroValueChanged call; the vector keeps them in call order, so a test can
    // check the number of posts as well as their contents.
    struct Post {
        std::int32_t control;
        float value;
        std::uint64_t hostTime;
        bool automation;
    };
    void macroValueChanged(vesk::morv::AppPluginControllable& plugin, std::int32_t control, float value,
                           std::uint64_t hostTime, bool automation) override {
        posts.push_back({control, value, hostTime, automation});
        // The queued closure holds the plug-in by reference and copies the control and value, so
        // the instance, not this delegate, has to be alive when the main loop runs it.
        MainQueue::async([&plugin, control, value] {
            plugin.macroController->getControl(std::size_t(control)).applyValue(value);
        });
    }
    std::vector<Post> posts;
};

// The name in the description is a fixed array that need not end in a zero, so strnlen bounds the
// read to the array.
std::string parameterName(VEPlugin& plugin, std::int32_t i) {
    vesk::morv::ParameterDescription d{};
    plugin.generator->getParameterDescription(i, d);
    return std::string(d.name, strnlen(d.name, sizeof d.name));
}

// Turns the description's step size into a number of steps: 0.5 gives 3, and a continuous
// parameter with step 0 counts as 2000.
std::int32_t stepsOf(VEPlugin& plugin, std::int32_t i) {
    vesk::morv::ParameterDescription d{};
    plugin.generator->getParameterDescription(i, d);
    return veStepCount(d.step);
}

// Scans to the end without breaking, so the last parameter of that name wins; -1 means no match.
std::int32_t findParameter(VEPlugin& plugin, const std::string& name) {
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < plugin.generator->numParameters(); ++i) {
        if (parameterName(plugin, i) == name)
            found = i;
    }
    return found;
}

// The instrument set is built once for the suite and shared by its tests, so a control, curve or
// descriptor changed by one test stays changed for the next unless it is put back.
struct VoicingCellsFixture : ::testing::Test {
    static void SetUpTestSuite() { set = std::make_unique<VoicingInstrumentSet>(BramelInstrumentEPiano); }
    static void TearDownTestSuite() { set.reset(); }
    static inline std::unique_ptr<VoicingInstrumentSet> set;

    UiTestClock clock;
    SteppedMacroDelegate delegate;
    VEPlugin& piano = set->plugin(BramelInstrumentEPiano);
    // First parameter of the knob-assign slots. A slot takes five parameters, with the knob source
    // first and the target second, so slot 1 has its source at offset + 5 and its target at offset
    // + 6.
    std::int32_t offset = findParameter(piano, "Assign1 UI Src");

    void SetUp() override {
        piano.macroDelegate = &delegate;
        piano.macroController->automationBlacklist().clear();
    }
    void TearDown() override {
        // The delegate dies with the fixture while the instance lives on in the suite's set, so
        // the pointer must not stay behind.
        piano.macroDelegate = nullptr;
        piano.macroController->automationBlacklist().clear();
    }
    // Builds a new cell that shows the instance's present state; a control moved afterwards
    // through setControl shows after updateUI.
    std::shared_ptr<BramelVEParameterCell> parameterCell(std::int32_t parameter) {
        auto cell = std::make_shared<BramelVEParameterCell>();
        cell->setUilayer(&set->uilayer(BramelInstrumentEPiano));
        cell->setProgramLayer(&set->programLayer());
        cell->setPlugin(&piano);
        cell->setParameter(parameter);
        return cell;
    }
    // Goes straight to the macro control, past the delegate: it takes effect at once and leaves no
    // entry in the posts.
    void setControl(std::int32_t control, float value) {
        piano.macroController->getControl(std::size_t(control)).applyValue(value);
    }
    // A stepped parameter below the assign slots that the cell can edit.
    std::int32_t steppedParameter() {
        for (std::int32_t i = 0; i < offset; ++i) {
            const std::int32_t n = stepsOf(piano, i);
            // At least three steps leave a middle one between first and last, and the upper bound
            // keeps out continuous parameters, which count as 2000 steps.
            if (n >= 3 && n <= 200 && parameterName(piano, i) != "Reserved")
                return i;
        }
        return -1;
    }
};

TEST_F(VoicingCellsFixture, TheInitialProgramDrivesEveryParameterByItsOwnControl) {
    // Equal counts are what lets these tests use a parameter's number as the number of its
    // control.
    ASSERT_EQ(piano.macroController->getNumControls(), std::size_t(piano.generator->numParameters()));
    ASSERT_GT(offset, 0) << "the sample-based instruments have knob-assign slots";
    auto cell = parameterCell(steppedParameter());
    EXPECT_EQ(cell->numAssigns(), 15);
    EXPECT_EQ(parameterCell(0)->numAssigns(), 15);
    EXPECT_EQ(cell->assignableParameterOffset(), offset);
    EXPECT_TRUE(parameterCell(offset)->isUISource());
    EXPECT_FALSE(parameterCell(offset + 1)->isUISource());
    // With 15 slots of five parameters the last source stands at offset + 70; offset + 75 lies
    // behind the last slot.
    EXPECT_TRUE(parameterCell(offset + 5 * 14)->isUISource());
    EXPECT_FALSE(parameterCell(offset + 5 * 15)->isUISource());
    EXPECT_TRUE(cell->hasDrivingControl());
    EXPECT_TRUE(cell->isEnabled());
    const std::string expectedTitle =
        std::to_string(steppedParameter()) + ":" + parameterName(piano, steppedParameter());
    EXPECT_EQ(cell->titleLabel().text(), expectedTitle);

    auto& va = set->plugin(BramelInstrumentVA);
    auto vaCell = std::make_shared<BramelVEParameterCell>();
    vaCell->setPlugin(&va);
    EXPECT_EQ(vaCell->numAssigns(), 30);
}

TEST_F(VoicingCellsFixture, StepButtonsPostTheClampedStepAndReadTheInstanceBack) {
    const std::int32_t p = steppedParameter();
    ASSERT_GE(p, 0);
    const std::int32_t n = stepsOf(piano, p);
    // Full value is the last step, which leaves "+" no room to move.
    setControl(p, 1.0f);
    auto cell = parameterCell(p);
    EXPECT_EQ(cell->slider().intValue(), n - 1);
    EXPECT_EQ(cell->slider().knobResolution(), std::max(n, 2));

    // "+" at the last step posts the last step again.
    cell->incButtonPushed();
    ASSERT_EQ(delegate.posts.size(), 1u);
    EXPECT_EQ(delegate.posts[0].control, p);
    EXPECT_FLOAT_EQ(delegate.posts[0].value, 1.0f);
    EXPECT_TRUE(delegate.posts[0].automation);
    EXPECT_GT(delegate.posts[0].hostTime, 0u);

    // "-" posts one step down, flagged off the automation once the control is blacklisted; the cell
    // shows it once the change has reached the instance and 0.1 s have passed.
    piano.macroController->automationBlacklist().push_back(p);
    cell->decButtonPushed();
    ASSERT_EQ(delegate.posts.size(), 2u);
    EXPECT_FALSE(delegate.posts[1].automation);
    const float down = CParameter::RegulateFromInt(n - 2, n, 0);
    EXPECT_FLOAT_EQ(delegate.posts[1].value, down);
    EXPECT_EQ(cell->slider().intValue(), n - 1) << "nothing shows before the read-back";
    // This advance applies the queued change to the instance, yet the slider keeps its old step
    // because the read-back is due only at 0.1 s.
    clock.advance(0.05);
    EXPECT_EQ(cell->slider().intValue(), n - 1);
    // 0.05 + 0.06 s passes the 0.1 s mark, so the read-back has run and shows step n - 2.
    clock.advance(0.06);
    EXPECT_EQ(cell->slider().intValue(), n - 2);
    EXPECT_EQ(cell->valueLabel().text(), piano.generator->getParameterDisplay(p));

    // Dragging the large control posts its step, then tells the delegate.
    struct Listener : BramelVECellDelegate {
        int changed = 0;
        void veCellValueChanged(BramelVECell&) override { ++changed; }
    };
    auto listener = std::make_shared<Listener>();
    cell->setDelegate(listener);
    cell->slider().changeValue(0);
    ASSERT_EQ(delegate.posts.size(), 3u);
    EXPECT_FLOAT_EQ(delegate.posts[2].value, 0.0f);
    EXPECT_EQ(listener->changed, 1);
    // Lets the last post be applied and read back while this test's cell still exists.
    clock.advance(0.2);
}

TEST_F(VoicingCellsFixture, AUISourceStepStopsAtTheLastKnob) {
    const std::int32_t knobs = set->uilayer(BramelInstrumentEPiano).GetKnobCount();
    const std::int32_t n = stepsOf(piano, offset);
    // The parameter must have more steps than there are knobs, or the stop at the last knob could
    // not be told from the parameter's own end.
    ASSERT_GT(n, knobs);
    setControl(offset, CParameter::RegulateFromInt(knobs - 1, n, 0));
    auto cell = parameterCell(offset);
    EXPECT_EQ(cell->uiResolution(), knobs);
    EXPECT_EQ(cell->valueLabel().text(), cell->knobName(knobs - 1));
    cell->incButtonPushed();
    ASSERT_EQ(delegate.posts.size(), 1u);
    // The step is limited by the knob count, but its value is still scaled by all n steps of the
    // parameter.
    EXPECT_FLOAT_EQ(delegate.posts[0].value, CParameter::RegulateFromInt(knobs - 1, n, 0));
    // A number past the last knob gets a generic text instead of a name.
    EXPECT_EQ(cell->knobName(knobs + 3), "Knob: " + std::to_string(knobs + 3));
    clock.advance(0.2);
    // Source back to 0, so slot 0 has no knob when the next test uses the shared instance.
    setControl(offset, 0.0f);
}

TEST_F(VoicingCellsFixture, AFirstControlWithTwoTargetsBlocksDraggingButNotTheButtons) {
    const std::int32_t p = steppedParameter();
    auto& shared = piano.macroController->getControl(0);
    // Control 0 keeps its own target and gains p, so two controls now drive p: the shared control
    // 0, found first, and p's own.
    ASSERT_TRUE(shared.addCurve(std::make_unique<vesk::morv::MacroSetLinear>(p, 0.0f, 1.0f)));
    setControl(p, 0.0f);
    auto cell = parameterCell(p);
    cell->setValue(0.5f);
    cell->slider().changeValue(1);
    EXPECT_TRUE(delegate.posts.empty()) << "the first control of the parameter drives two";
    // The button finds p's own control, which has a single target, and posts to that one.
    cell->incButtonPushed();
    ASSERT_EQ(delegate.posts.size(), 1u);
    EXPECT_EQ(delegate.posts[0].control, p);
    clock.advance(0.2);
    // Back to one target.
    shared.clearCurves();
    shared.addCurve(std::make_unique<vesk::morv::MacroSetLinear>(0, 0.0f, 1.0f));
}

TEST_F(VoicingCellsFixture, AssignedClashingAndErrorLooks) {
    const std::int32_t q = steppedParameter();
    const std::int32_t target0 = offset + 1, target1 = offset + 6;
    // Targets count from one because step 0 means no target, so parameter q is stored as q + 1.
    const float pointsAtQ = CParameter::RegulateFromInt(q + 1, stepsOf(piano, target0), 0);
    // Slot 0 on knob "None": the parameter stays editable.
    setControl(target0, pointsAtQ);
    setControl(offset, 0.0f);
    auto cell = parameterCell(q);
    EXPECT_TRUE(cell->isEnabled());
    EXPECT_FALSE(cell->isAssigned());

    // Slot 0 on knob 2: assigned, disabled, in the knob's colour.
    setControl(offset, CParameter::RegulateFromInt(2, stepsOf(piano, offset), 0));
    // setControl does not tell the cell, so it has to be refreshed by hand before each look is
    // checked.
    cell->updateUI();
    EXPECT_TRUE(cell->isAssigned());
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_EQ(cell->contentView().backgroundColor(), BramelVEUserInterfaceCell::colorOfKnob(2));
    EXPECT_DOUBLE_EQ(cell->slider().alpha(), 0.25);

    // A second slot on the same parameter: the clash look.
    setControl(target1, CParameter::RegulateFromInt(q + 1, stepsOf(piano, target1), 0));
    cell->updateUI();
    EXPECT_TRUE(cell->isClashing());
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_EQ(cell->contentView().backgroundColor(), Color::rgb255(240, 135, 118, 0.4));

    for (std::int32_t c : {target0, target1, offset})
        setControl(c, 0.0f);
    cell->updateUI();
    EXPECT_TRUE(cell->isEnabled());

    // A parameter no single-target control drives: it shows its value read only, and says why.
    auto& own = piano.macroController->getControl(std::size_t(q));
    // q's own control now moves q and q + 1, and no other control drives q, so none with a single
    // target is left.
    own.addCurve(std::make_unique<vesk::morv::MacroSetLinear>(q + 1, 0.0f, 1.0f));
    cell->updateUI();
    EXPECT_EQ(cell->valueLabel().text(), piano.generator->getParameterDisplay(q));
    EXPECT_EQ(cell->slider().knobResolution(), stepsOf(piano, q));
    EXPECT_FALSE(cell->isEnabled());
    // The count leaves out q itself: two targets give 1 other parameter.
    EXPECT_NE(cell->problem().find("Moved with 1 other parameter by"), std::string::npos) << cell->problem();
    // Here the buttons are blocked too, as there is no single-target control for them to fall back
    // on.
    cell->incButtonPushed();
    EXPECT_TRUE(delegate.posts.empty());
    own.clearCurves();
    own.addCurve(std::make_unique<vesk::morv::MacroSetLinear>(q, 0.0f, 1.0f));
}

TEST(VoicingCellColours, KnobHuesWrapAndLoseSaturation) {
    EXPECT_EQ(BramelVEUserInterfaceCell::colorOfKnob(0), Color::rgb255(41, 42, 47));
    // Knob 1: hue 0.2/7 (red with a little yellow) at brightness 0.3 and full saturation.
    const Color one = BramelVEUserInterfaceCell::colorOfKnob(1);
    // The hue lies near pure red, so red is the largest channel and equals the brightness, and at
    // full saturation the smallest, blue, is 0.
    EXPECT_NEAR(one.red, 0.3, 1e-6);
    EXPECT_NEAR(one.blue, 0.0, 1e-6);
    EXPECT_GT(one.green, 0.0);
    // Knob 8 has knob 1's hue (the fractional part) at saturation 0.6; knob 15 at 0.2.
    const Color eight = BramelVEUserInterfaceCell::colorOfKnob(8);
    EXPECT_NEAR(eight.red, 0.3, 1e-6);
    // The smallest channel is brightness times one minus saturation: 0.3 * (1 - 0.6) = 0.12 here
    // and 0.3 * (1 - 0.2) = 0.24 for knob 15.
    EXPECT_NEAR(eight.blue, 0.3 * 0.4, 1e-6);
    const Color fifteen = BramelVEUserInterfaceCell::colorOfKnob(15);
    EXPECT_NEAR(fifteen.blue, 0.3 * 0.8, 1e-6);
    // Seven knobs cost 0.4 of saturation, which would take knob 22 to -0.2; the channels must stay
    // within 0 to 1 that far out too.
    for (int k = 1; k < 40; ++k) {
        const Color c = BramelVEUserInterfaceCell::colorOfKnob(k);
        EXPECT_TRUE(c.red >= 0 && c.red <= 1 && c.green >= 0 && c.green <= 1 && c.blue >= 0 && c.blue <= 1)
            << k;
    }
    // A step of 1/127 makes 127 intervals and so 128 positions, both ends included; 0.5 makes two
    // intervals and three positions.
    EXPECT_EQ(veStepCount(1.0f / 127.0f), 128);
    EXPECT_EQ(veStepCount(0.5f), 3);
    EXPECT_EQ(veStepCount(0.0f), 2000) << "a continuous parameter gets the control's resolution";
}

TEST_F(VoicingCellsFixture, CategoryCompanyVariationAndInfoCells) {
    auto& layer = set->programLayer();
    // The program layer is shared by the suite, so its descriptor is kept here and put back at the
    // end. The checks in between are all EXPECT, so a failed one does not skip the restoring.
    const auto saved = layer.GetCurrentProgramDescriptor();
    auto category = std::make_shared<BramelVECategoryCell>();
    category->setProgramLayer(&layer);
    // Writes the ID straight into the descriptor, past the cell, so the steps can start from
    // values outside the list.
    auto setCategory = [&](std::int32_t c) {
        auto d = layer.GetCurrentProgramDescriptor();
        d.Program.CategoryID = c;
        layer.SetCurrentProgramDescriptor(d);
    };
    struct Step {
        std::int32_t from;
        bool up;
        std::int32_t to;
    };
    // The result is held within 0 to 13: from 20, "-" gives 19 and lands on 13; from -3, "+" gives
    // -2 and lands on 0.
    for (const Step s : {Step{1, false, 0}, Step{0, false, 0}, Step{13, true, 13}, Step{12, true, 13},
                         Step{5, true, 6}, Step{20, false, 13}, Step{-3, true, 0}}) {
        setCategory(s.from);
        s.up ? category->incButtonPushed() : category->decButtonPushed();
        EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.CategoryID, s.to)
            << s.from << (s.up ? " +" : " -");
    }
    EXPECT_EQ(category->titleLabel().text(), "Category Name (14)");
    EXPECT_EQ(category->valueLabel().text(), vesk::uilayer::BramelProgramLayerTable::GetCategoryName(0, 1));
    EXPECT_EQ(category->slider().mode(), 2);
    EXPECT_EQ(BramelVECategoryCell::categoryList().size(), 14u);

    auto company = std::make_shared<BramelVECompanyCell>();
    company->setProgramLayer(&layer);
    // The cell starts locked; its controls then take no touches and are dimmed until it is
    // unlocked.
    EXPECT_TRUE(company->isLocked());
    EXPECT_FALSE(company->slider().isUserInteractionEnabled());
    EXPECT_FALSE(company->incButton().isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(company->incButton().alpha(), 0.25);
    company->setLocked(false);
    EXPECT_TRUE(company->incButton().isUserInteractionEnabled());
    auto d = layer.GetCurrentProgramDescriptor();
    // ID 5 is the last of the six companies, so "+" stays there and "-" goes to 4.
    d.Program.Package.CompanyID = 5;
    layer.SetCurrentProgramDescriptor(d);
    company->incButtonPushed();
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.Package.CompanyID, 5);
    company->decButtonPushed();
    EXPECT_EQ(layer.GetCurrentProgramDescriptor().Program.Package.CompanyID, 4);
    EXPECT_EQ(company->titleLabel().text(), "Company Name (6)");

    // A variation the filter does not hold: the selector's first position, the count of all.
    d = layer.GetCurrentProgramDescriptor();
    d.Program.VariationName = "No Such Variation";
    layer.SetCurrentProgramDescriptor(d);
    auto variation = std::make_shared<BramelVEVariationCell>();
    variation->setProgramLayer(&layer);
    variation->updateUI();
    const std::int32_t n = layer.GetProgramCount(layer.GetVariationProgramFilter());
    EXPECT_EQ(variation->titleLabel().text(), "Variation (" + std::to_string(n) + ")");
    EXPECT_EQ(variation->slider().intValue(), 0);
    EXPECT_EQ(variation->valueLabel().text(), "No Such Variation");
    EXPECT_TRUE(variation->incButton().isHidden());

    auto info = std::make_shared<BramelVEInfoCell>();
    info->setIndex(2);
    EXPECT_EQ(info->titleLabel().text(),
              "Normal Mode\n\nemulates end-user app control. This is the default mode.");
    // Index 7 has no page of its own and falls back to the text of page 2.
    info->setIndex(7);
    EXPECT_EQ(info->titleLabel().text(),
              "Normal Mode\n\nemulates end-user app control. This is the default mode.");
    info->setIndex(0);
    EXPECT_EQ(info->titleLabel().text().rfind("Program Mode\n\n", 0), 0u)
        << "the first page tells of Program mode";
    EXPECT_TRUE(info->slider().isHidden());
    layer.SetCurrentProgramDescriptor(saved);
}

TEST_F(VoicingCellsFixture, LongTitlesAndValueTextsShrinkToTheirCellsWidth) {
    auto cell = parameterCell(steppedParameter());
    cell->setFrame({0, 0, 96, 120});
    cell->layoutNow();
    const std::string value = "Single (1 > 2, 3, 4)";
    cell->valueLabel().setText(value);
    cell->titleLabel().setText("330:VCO1 Phase Rand \U0001F512");
    ASSERT_EQ(cell->valueLabel().frame().width(), 96);
    EXPECT_LT(cell->valueLabel().fittedFont().pointSize(), cell->valueLabel().font().pointSize());
    // The value text has to leave 14 of its label's width free, while the title may use the full
    // width.
    EXPECT_LE(cell->valueLabel().fittedFont().measure(value).width, cell->valueLabel().bounds().width() - 14);
    EXPECT_LE(cell->titleLabel().fittedFont().measure(cell->titleLabel().text()).width,
              cell->titleLabel().bounds().width());
    EXPECT_EQ(cell->titleLabel().visibleLines(), std::vector<std::string>{cell->titleLabel().text()})
        << "nothing cut";

    // The page of explanation shows its whole text in a cell of the grid's height, smaller if need be.
    auto info = std::make_shared<BramelVEInfoCell>();
    info->setFrame({0, 0, 1100, 150});
    info->setIndex(1);
    info->layoutNow();
    // Joined with spaces, because wrapping may put the words of the searched phrase on two lines.
    std::string shown;
    for (const auto& line : info->titleLabel().visibleLines())
        shown += line + " ";
    EXPECT_EQ(shown.find("\u2026"), std::string::npos) << shown;
    EXPECT_NE(shown.find("larger labels and knobs."), std::string::npos) << shown;
}

TEST_F(VoicingCellsFixture, UserInterfaceCellWritesTheKnob) {
    auto& ui = set->uilayer(BramelInstrumentEPiano);
    auto cell = std::make_shared<BramelVEUserInterfaceCell>();
    cell->setProgramLayer(&set->programLayer());
    cell->setUilayer(&ui);
    cell->setAssignIndex(1);
    const auto info = ui.GetKnobInfo(1);
    // This cell writes to the UI layer directly, so the new value is there at once, with no post
    // and no clock advance.
    cell->setValue(1.0f);
    EXPECT_FLOAT_EQ(ui.GetParameter(1), 1.0f);
    cell->incButtonPushed();
    EXPECT_FLOAT_EQ(ui.GetParameter(1), 1.0f) << "the last step stays";
    cell->decButtonPushed();
    EXPECT_FLOAT_EQ(ui.GetParameter(1), CParameter::RegulateFromInt(info.steps - 2, info.steps, 0));
    EXPECT_EQ(cell->contentView().backgroundColor(), BramelVEUserInterfaceCell::colorOfKnob(1));
    EXPECT_EQ(cell->titleLabel().text().rfind("1:", 0), 0u) << cell->titleLabel().text();
}

TEST_F(VoicingCellsFixture, LongPressRepeatsHoverReportsAndTypedTextIsPlaced) {
    const std::int32_t p = steppedParameter();
    // Only the number of posts matters here: "+" posts again even at the last step, so a parameter
    // of three steps is enough for four posts.
    setControl(p, 0.0f);
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 400));
    auto cell = parameterCell(p);
    cell->setFrame({100, 100, 120, 120});
    window->addSubview(cell);
    window->layoutIfNeeded();
    struct Listener : BramelVECellDelegate {
        std::vector<std::string> events;
        void veCellHovered(BramelVECell&) override { events.push_back("hover"); }
        void veCellHoverCompeted(BramelVECell&) override { events.push_back("hover end"); }
        void veCellValuePlacedFromTextEdit(BramelVECell&, const std::string& text) override {
            events.push_back("text " + text);
        }
    };
    auto listener = std::make_shared<Listener>();
    cell->setDelegate(listener);
    orvane::testing::TouchDriver touch(*window, clock);

    // "+" (right half of the bottom row): one step at touch-down, one when the press is held, one more
    // for each move while held.
    const Point plus{100 + 90, 100 + 110};
    touch.down(plus);
    EXPECT_EQ(delegate.posts.size(), 1u);
    touch.wait(0.6);
    EXPECT_EQ(delegate.posts.size(), 2u);
    touch.move({plus.x + 2, plus.y});
    touch.move({plus.x + 4, plus.y});
    EXPECT_EQ(delegate.posts.size(), 4u);
    touch.up({plus.x + 4, plus.y});
    EXPECT_EQ(delegate.posts.size(), 4u);

    // Two points inside the cell and one outside. The checks fix just the first and last event, so
    // they hold whether or not the second move reports again.
    window->dispatchHover({160, 150});
    window->dispatchHover({170, 150});
    window->dispatchHover({350, 350});
    ASSERT_GE(listener->events.size(), 2u);
    EXPECT_EQ(listener->events.front(), "hover");
    EXPECT_EQ(listener->events.back(), "hover end");
    listener->events.clear();

    // Typing into the value text: framed while editing, all selected 0.1 s after it begins, placed on return.
    touch.tap({160, 190});
    ASSERT_TRUE(cell->valueLabel().isEditing());
    clock.advance(0.11);
    // With the whole text selected, the typed characters replace it, which is why the listener
    // gets 42 alone.
    EXPECT_EQ(cell->valueLabel().selectionLength(), cell->valueLabel().length());
    for (const char* c : {"4", "2"})
        window->dispatchKey({KeyInput::Key::Character, c});
    window->dispatchKey({KeyInput::Key::Return, {}});
    EXPECT_EQ(listener->events, (std::vector<std::string>{"text 42"}));
    clock.advance(0.2);
}

TEST(VoicingCellsEngine, AChangeGoesThroughTheEngineToTheInstrumentAndIsReadBack) {
    orvane::testing::TemporaryDirectory home;
    orvane::testing::ScopedEnvironment library(orvane::platform::foundation::kEnvLibraryDir,
                                               (home.path() / "Library").string());
    orvane::testing::ScopedEnvironment tmp(orvane::platform::foundation::kEnvTemporaryDir,
                                           home.path().string());
    UiTestClock clock;
    auto& factory = vesk::morv::PXPindleFactory::sharedInstance();
    // The factory is one shared instance for the process, so it is filled only if nothing has done
    // so before.
    if (factory.count() == 0)
        vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(factory);
    vesk::bramel::Engine::Options options;
    options.startSequencerThread = false;
    vesk::bramel::Engine engine(options);
    engine.OnInitializeApp();
    vesk::bramel::testing::Block block;
    block.render(engine);
    vesk::morv::AppPluginComponent* component = nullptr;
    {
        // The braces end the access to the tracks before the next block is rendered; the component
        // pointer is used beyond them.
        auto tracks = engine.ReadTracks();
        component = &static_cast<vesk::bramel::HostedPlugin*>(tracks->instrumentTracks[1]->GetPluginAt(0))
                         ->component();
    }
    ASSERT_EQ(component->plugin->name, "BramelEPiano");
    vesk::morv::PluginFileOperations files(
        nullptr, [&factory](const std::string& name) { return factory.create(name); });
    files.initializeMacroProgram(*component, false);
    block.render(engine);
    ASSERT_NE(component->plugin->macroDelegate, nullptr);

    VEPlugin& plugin = *component->plugin;
    std::int32_t p = -1;
    // Same choice as the fixture's, but over the whole parameter range; the p < 0 condition stops
    // at the first match.
    for (std::int32_t i = 0; i < plugin.generator->numParameters() && p < 0; ++i) {
        if (stepsOf(plugin, i) >= 3 && stepsOf(plugin, i) <= 200 && parameterName(plugin, i) != "Reserved")
            p = i;
    }
    ASSERT_GE(p, 0);
    const std::int32_t n = stepsOf(plugin, p);
    auto cell = std::make_shared<BramelVEParameterCell>();
    cell->setPlugin(&plugin);
    cell->setParameter(p);
    const std::int64_t before = cell->slider().intValue();
    // Chosen to differ from the present step, so an unchanged instance cannot pass.
    const std::int32_t target = before == n - 1 ? 0 : n - 1;
    cell->setValue(CParameter::RegulateFromInt(target, n, 0));
    // The block takes the queued change to the instrument and must come before the clock reaches
    // the read-back, or the cell would read the old value.
    block.render(engine);
    clock.advance(0.1);
    EXPECT_EQ(CParameter::QuantizeToInt(plugin.generator->getParameter(p), n, 0), target);
    EXPECT_EQ(cell->slider().intValue(), target);
    EXPECT_EQ(cell->valueLabel().text(), plugin.generator->getParameterDisplay(p));
}

} // namespace
