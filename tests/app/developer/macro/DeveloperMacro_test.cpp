// The developer macro screens on real instances of the plug-in factory: the macro row and its step
// buttons, the keyboard playing the instance's track at the engine, the macro page's delete, move and
// reload rules, the curve row view, the assignment screen with its type list, the quantized value
// editor and the parameter picker.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstring>
#include <map>

#include "app/developer/macro/BramelMockKeyboardViewController.h"
#include "app/developer/macro/MacroCurveTypes.h"
#include "app/developer/macro/PXMockMacroAssignedParameterViewController.h"
#include "app/developer/macro/PXMockMacroCellView.h"
#include "app/developer/macro/PXMockMacroListViewController.h"
#include "app/developer/macro/PXMockMacroViewController.h"
#include "app/developer/macro/PXMockPluginParameterViewController.h"
#include "app/developer/macro/PXMockQuantizedMacroViewController.h"
#include "app/developer/macro/PXMockSliderWithTextValue.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/widgets/RangeSlider.h"
#include "app/widgets/UISliderWithTextValue.h"
#include "core/macro/MacroSetLinear.h"
#include "core/macro/MacroSetQuantized.h"
#include "core/param/CParameter.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/app/developer/macro/DeveloperMacroTestSupport.h"
#include "tests/support/UiTestSupport.h"

using namespace vesk::morv;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::platform::foundation::Notification;
using orvane::testsupport::addProgram;
using orvane::testsupport::EngineRig;
using orvane::testsupport::makeFactoryInstance;
using orvane::testsupport::nameMacro;
using orvane::testsupport::resetMacros;
namespace ui = orvane::platform::ui;

namespace {

// The factory name behind both the fixture's bare instance and the instances placed on an engine
// track, so parameter numbers used in the tests mean the same in either.
constexpr const char* kInstrument = "BramelAPiano";

// Reads the name from the generator itself, so the expected text follows the instrument. strnlen
// stops at the array's size, because a name that fills the array has no terminating zero.
std::string parameterName(AppPluginControllable& plugin, std::int32_t parameter) {
    ParameterDescription description{};
    plugin.generator->getParameterDescription(parameter, description);
    return std::string(description.name, strnlen(description.name, sizeof description.name));
}

// Returns what a bank's record stores, not the macros' live values, so a delete or move that left
// the records behind would show in the comparison.
std::vector<float> recordValues(AppPluginControllable& plugin, std::size_t bank, std::size_t index) {
    return plugin.macroController->getBank(bank).getProgramValues(index);
}

// Gives a curve's low and high ends. A curve whose parameter is of another type (get returns null)
// yields -1..-1, which lies outside the 0..1 ranges compared here, so the expectation fails
// instead of a null pointer being read.
tmm rangeOf(const MacroSetBase& curve) {
    const any shape = curve.getParameter();
    const tmm* range = shape.get<tmm>();
    return range != nullptr ? *range : tmm{-1.0f, -1.0f};
}

// Writes the bounds as two 32-bit floats at header bytes 16 and 20, directly after the 16-byte
// name. The header is copied, changed and set back whole, so the name and the other fields keep
// their values.
void setBounds(DeveloperMacro& macro, float lower, float upper) {
    DeveloperMacro::Header header = macro.header();
    macroformat::writeF32(header.data() + 16, lower);
    macroformat::writeF32(header.data() + 20, upper);
    macro.setHeader(header);
}

// Builds an engine update as the page receives it. The id is held in the std::any as an int, so a
// reader must take it out as exactly that type.
Notification updateFor(const char* name, int pluginId) {
    return Notification{name, nullptr, {{vesk::bramel::BramelEventInfoPluginIDShort, std::any(pluginId)}}};
}

// Gives each test a fresh instance that sits in no engine, with an editor whose gate has no audio
// output to pause. Tests that need a track or a running output build their own EngineRig and a
// second editor over the placed instance.
class DeveloperMacroTest : public ::testing::Test {
protected:
    DeveloperMacroTest()
        : component_(makeFactoryInstance(kInstrument)),
          editor_(std::make_shared<MacroEditor>(component_->plugin.get(), MacroEditGate::none())) {}

    AppPluginControllable& plugin() { return *component_->plugin; }
    DeveloperController& macros() { return *plugin().macroController; }
    // Looks the macro up again on each call, so after a delete or a move macro(0) names whichever
    // macro is now first. A reference kept across such a change would not follow it.
    DeveloperMacro& macro(std::size_t i) { return macros().getControl(i); }

    // Three macros A, B, C; one program in each bank.
    void threeMacros() {
        // The reset comes first because it empties both banks and resizes their records to three
        // values. The values differ between the banks and between the macros, so a value that ends
        // up in the wrong place can be told from its number alone.
        resetMacros(plugin(), 3);
        nameMacro(macro(0), "A");
        nameMacro(macro(1), "B");
        nameMacro(macro(2), "C");
        addProgram(plugin(), 0, {0.1f, 0.2f, 0.3f});
        addProgram(plugin(), 1, {0.4f, 0.5f, 0.6f});
    }

    // Declared first, so the clock exists before the instance and the editor are built and
    // outlives them both.
    orvane::testing::UiTestClock clock_;
    // Must stay above editor_: the editor is built from a raw pointer to this instance's plug-in,
    // and members are destroyed in reverse order, so the editor goes first.
    std::unique_ptr<AppPluginComponent> component_;
    std::shared_ptr<MacroEditor> editor_;
};

// ---- Macro row -----------------------------------------------------------------------------------------

TEST_F(DeveloperMacroTest, MacroRowShowsTheDrivenParameterOrItsOwnNameAndValue) {
    // Four macros for the row's four cases: one curve, two curves, no curve, and equal bounds. One
    // row view is then pointed at them in turn, which also shows that nothing of the previous
    // macro stays behind.
    resetMacros(plugin(), 4);
    macro(0).addCurve(std::make_unique<MacroSetLinear>(5, 0.0f, 1.0f));
    nameMacro(macro(1), "Drive");
    macro(1).addCurve(std::make_unique<MacroSetLinear>(5, 0.0f, 1.0f));
    macro(1).addCurve(std::make_unique<MacroSetLinear>(6, 0.0f, 1.0f));
    macro(1).applyValue(0.5f);
    setBounds(macro(3), 0.5f, 0.5f);

    PXMockSliderWithTextValue row;
    row.setEditor(editor_);
    row.setParamId(0);
    row.updateValue();
    // With a single curve the row stands for the driven parameter: it takes that parameter's name
    // and display text, and the title is locked because the name is not the macro's own.
    EXPECT_EQ(row.numberLabel().text(), "0");
    EXPECT_EQ(row.title().text(), parameterName(plugin(), 5));
    EXPECT_FALSE(row.title().isEnabled());
    EXPECT_EQ(row.textField().text(), plugin().generator->getParameterDisplay(5));

    row.setParamId(1);
    row.updateValue();
    EXPECT_EQ(row.title().text(), "Drive");
    EXPECT_TRUE(row.title().isEnabled());
    // Two curves leave no single parameter to show, so the macro's own name and value appear. No
    // step count was set on this macro, and the value is expected on a scale of 128 steps,
    // computed with the same function rather than written as a literal.
    EXPECT_EQ(row.textField().text(), std::to_string(CParameter::QuantizeToInt(0.5f, 128, 0))) << "128 steps";

    row.setParamId(2);
    row.updateValue();
    // The placeholder is for a macro with neither name nor curve. Its slider stays usable, unlike
    // that of the next macro, whose bounds leave no room to move.
    EXPECT_EQ(row.title().text(), "no name");
    EXPECT_TRUE(row.slider().isEnabled());

    row.setParamId(3);
    row.updateValue();
    EXPECT_FALSE(row.slider().isEnabled()) << "lower bound equal to upper";
    EXPECT_FALSE(row.textField().isEnabled());

    // A typed name keeps its first 16 characters; a typed step count is stored.
    row.setParamId(2);
    // The edits below go to the macro chosen by the last setParamId, here macro 2. No updateValue
    // is needed between choosing and editing.
    row.titleEditingEnded("A name longer than sixteen");
    EXPECT_EQ(macro(2).getName(), "A name longer th");
    row.stepEditingEnded("7");
    EXPECT_EQ(macro(2).getStepCount(), 7);
}

// One press of a step button: the macro's step count, its curves and starting value, the button's
// tag (+1 up, -1 down) and the value the row must show afterwards.
struct StepCase {
    std::int32_t steps;
    bool twoCurves;
    float value;
    int tag;
    float expected;
};

TEST_F(DeveloperMacroTest, MacroRowStepButtonsMoveByOneStep) {
    const StepCase cases[] = {
        {5, true, 0.5f, +1, 0.75f}, {5, true, 0.5f, -1, 0.25f}, {5, true, 1.0f, +1, 1.0f},
        {5, true, 0.0f, -1, 0.0f},  {0, true, 0.6f, +1, 0.0f},  {0, true, 0.6f, -1, 0.0f},
    };
    for (const StepCase& c : cases) {
        // A new macro for each case, since curves and the step count would otherwise carry over
        // from the case before.
        resetMacros(plugin(), 1);
        macro(0).setStepCount(c.steps);
        macro(0).addCurve(std::make_unique<MacroSetLinear>(1, 0.0f, 1.0f));
        if (c.twoCurves) {
            macro(0).addCurve(std::make_unique<MacroSetLinear>(2, 0.0f, 1.0f));
        }
        macro(0).applyValue(c.value);
        PXMockSliderWithTextValue row;
        row.setEditor(editor_);
        row.setParamId(0);
        row.updateValue();
        int changes = 0;
        // The target is added after updateValue, so the count covers just the button press and not
        // the row's own set-up.
        row.addTarget(
            nullptr, [&](ui::Control&, std::uint32_t) { ++changes; }, ui::ControlEvent::ValueChanged);
        row.incDecButtonPushed(c.tag);
        EXPECT_FLOAT_EQ(row.value(), c.expected) << c.steps << " steps at " << c.value << " tag " << c.tag;
        // One change is sent even where the value cannot move, as with +1 at 1.0.
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(DeveloperMacroTest, MacroRowSendsTypedValuesUnclampedToTheEngine) {
    // The rig is declared first and so destroyed last: the placed instance belongs to its engine,
    // while the editor and the row below point into it.
    EngineRig rig(OfflineAudioDevice::Mode::OnDemand);
    AppPluginComponent* placed = rig.place(kInstrument);
    ASSERT_NE(placed, nullptr);
    // A separate editor is needed, because the fixture's own editor works on the instance that is
    // in no engine.
    auto editor = std::make_shared<MacroEditor>(placed->plugin.get(), MacroEditGate::none());
    PXMockSliderWithTextValue row;
    row.setEditor(editor);
    row.setParamId(0);
    row.updateValue();
    // 2.5 lies beyond the slider's 0..1. Both the row and the event must carry it as typed.
    row.valueEditingEnded("2.5");
    EXPECT_FLOAT_EQ(row.value(), 2.5f);
    // place() handed the instance its plug-in id, which is the key to find it at the engine again.
    // The device is on demand and no block is rendered after the edit, so the event is still
    // waiting at the front of the ring.
    vesk::bramel::EnginePlugin* hosted = rig.engine().GetPlugin(placed->plugin->pluginId);
    ASSERT_NE(hosted, nullptr);
    const vesk::bramel::PluginControlEvent* event = hosted->frontControlEvent();
    ASSERT_NE(event, nullptr) << "the change reached the instance's ring";
    EXPECT_EQ(event->index, 0);
    EXPECT_FLOAT_EQ(event->value, 2.5f);
}

// ---- Keyboard ------------------------------------------------------------------------------------------

TEST_F(DeveloperMacroTest, KeyboardPlaysTheInstancesTrackAtTheEngine) {
    // On demand, the device pulls no block by itself, so the notes stay in the track's ring until
    // the test reads them.
    EngineRig rig(OfflineAudioDevice::Mode::OnDemand);
    AppPluginComponent* placed = rig.place(kInstrument);
    ASSERT_NE(placed, nullptr);
    auto keyboard = std::make_shared<BramelMockKeyboardViewController>(placed, &rig.engine());
    keyboard->view();
    // Octave 3 puts key 0 at note 3 * 12 = 36, and key 24 two octaves higher at 36 + 24 = 60.
    // These are the notes expected below.
    EXPECT_EQ(keyboard->octave(), 3);
    keyboard->keyDown(0);
    keyboard->keyDown(24);
    keyboard->keyUp(24);
    vesk::bramel::TrackMidiRing* ring = rig.engine().GetRenderCore().FindTrackRing(placed->plugin->trackName);
    ASSERT_NE(ring, nullptr);
    // Note-on (0x90) with velocity 100 for both keys, then note-off (0x80) with velocity 0 for key
    // 24. Key 0 is not released, so no fourth message may follow.
    const std::vector<std::vector<int>> expected = {{0x90, 36, 100}, {0x90, 60, 100}, {0x80, 60, 0}};
    for (const auto& bytes : expected) {
        const vesk::bramel::RingMidiMessage* message = ring->Front();
        ASSERT_NE(message, nullptr);
        // The size is asserted before the bytes are read. Front leaves the message in place, and
        // Pop moves on to the next one.
        ASSERT_EQ(message->size, 3);
        EXPECT_EQ((std::vector<int>{message->bytes[0], message->bytes[1], message->bytes[2]}), bytes);
        ring->Pop();
    }
    EXPECT_TRUE(ring->Empty());

    // White keys first, then the black ones over them, at the table's frames.
    ASSERT_NE(keyboard->keyButton(0), nullptr);
    // White keys are 70 wide, so an octave of seven takes 490. Key 13 is the first black key of
    // the second octave, 42 into it and 186 high instead of 280. Key 24 starts the third octave at
    // 980 + 10.
    EXPECT_EQ(keyboard->keyButton(0)->frame(), (ui::Rect{10, 10, 70, 280}));
    EXPECT_EQ(keyboard->keyButton(13)->frame(), (ui::Rect{490 + 42, 10, 70, 186}));
    EXPECT_EQ(keyboard->keyButton(24)->frame(), (ui::Rect{980 + 10, 10, 70, 280}));
    ASSERT_NE(keyboard->keyButton(0)->superview(), nullptr);
    const auto& keys = keyboard->keyButton(0)->superview()->subviews();
    ASSERT_EQ(keys.size(), 25u);
    // Two octaves and the top C make 15 white keys, at places 0 to 14, and 10 black ones from
    // place 15 on. Later subviews lie on top, so a touch where keys overlap goes to the black one.
    EXPECT_TRUE(BramelMockKeyboardViewController::isWhiteKey(static_cast<int>(keys[14]->tag())));
    EXPECT_FALSE(BramelMockKeyboardViewController::isWhiteKey(static_cast<int>(keys[15]->tag())));

    // At its 1024 x 300 points every key shows whole (the top C ends at 1060 in the keys' own frames).
    keyboard->view()->setFrame({0, 0, 1024, 300});
    keyboard->view()->layoutNow();
    const ui::Rect visible = keyboard->view()->bounds();
    for (int key = 0; key < BramelMockKeyboardViewController::kKeyCount; ++key) {
        ui::Button* button = keyboard->keyButton(key);
        const ui::Rect shown = button->convertRect(button->bounds(), keyboard->view().get());
        EXPECT_GE(shown.minX(), visible.minX()) << key;
        EXPECT_LE(shown.maxX(), visible.maxX() + 1e-9) << key;
        EXPECT_GE(shown.minY(), visible.minY()) << key;
        EXPECT_LE(shown.maxY(), visible.maxY() + 1e-9) << key;
    }
    // A touch on the top C's middle, in the keyboard's points, reaches that key.
    const ui::Rect topC =
        keyboard->keyButton(24)->convertRect(keyboard->keyButton(24)->bounds(), keyboard->view().get());
    // The point is close to the lower edge, below the shorter black keys, where white keys lie
    // uncovered.
    EXPECT_EQ(keyboard->view()->hitTest({topC.midX(), topC.maxY() - 20}, nullptr), keyboard->keyButton(24));

    // Without an engine nothing is sent.
    BramelMockKeyboardViewController silent(placed, nullptr);
    // The ring was found empty above, so anything in it now could only come from this key press.
    silent.keyDown(5);
    EXPECT_TRUE(ring->Empty());
}

// ---- Macro page ----------------------------------------------------------------------------------------

TEST_F(DeveloperMacroTest, MacroPageDeleteAndMoveKeepEveryBankInStep) {
    threeMacros();
    auto page = std::make_shared<PXMockMacroViewController>(&plugin(), MacroEditGate::none());
    // The page is put in a navigation controller in a pad window, and the window is held in a
    // variable so that it lasts until the test ends.
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad),
                                       std::make_shared<ui::NavigationController>(page));
    EXPECT_EQ(page->tableView().numberOfRows(0), 3);

    // Removing A must also take the first value out of each bank's record: 0.1, 0.2, 0.3 becomes
    // 0.2, 0.3. Otherwise B would be loaded with A's value.
    page->itemRemoved(0);
    ASSERT_EQ(macros().getNumControls(), 2u);
    EXPECT_EQ(macro(0).getName(), "B");
    EXPECT_EQ(macro(1).getName(), "C");
    EXPECT_EQ(recordValues(plugin(), 0, 0), (std::vector<float>{0.2f, 0.3f}));
    EXPECT_EQ(recordValues(plugin(), 1, 0), (std::vector<float>{0.5f, 0.6f}));
    // A record is 224 bytes plus one 4-byte float per macro, so two macros give 224 + 8.
    EXPECT_EQ(macros().getBank(0).getRecordSize(), 224u + 8u);
    EXPECT_EQ(page->tableView().numberOfRows(0), 2);

    // Starts again from A, B, C with the same page still open. The page works on the plug-in's
    // current macros and keeps no copy that would now be out of date.
    threeMacros();
    // The row is taken out and put in at the target: A, B, C becomes B, C, A. Exchanging the two
    // rows would give C, B, A instead. The records must follow the same order.
    page->moveRow(0, 2);
    EXPECT_EQ(macro(0).getName(), "B");
    EXPECT_EQ(macro(1).getName(), "C");
    EXPECT_EQ(macro(2).getName(), "A");
    EXPECT_EQ(recordValues(plugin(), 0, 0), (std::vector<float>{0.2f, 0.3f, 0.1f}));
    EXPECT_EQ(recordValues(plugin(), 1, 0), (std::vector<float>{0.5f, 0.6f, 0.4f}));

    // Add appends an empty macro with 0.0 in every record.
    page->itemAdded();
    ASSERT_EQ(macros().getNumControls(), 4u);
    EXPECT_EQ(macro(3).getName(), "");
    EXPECT_EQ(macro(3).getNumCurves(), 0u);
    EXPECT_EQ(recordValues(plugin(), 0, 0), (std::vector<float>{0.2f, 0.3f, 0.1f, 0.0f}));
    EXPECT_EQ(recordValues(plugin(), 1, 0), (std::vector<float>{0.5f, 0.6f, 0.4f, 0.0f}));

    // Rows out of range change nothing.
    page->itemRemoved(9);
    page->moveRow(0, 9);
    EXPECT_EQ(macros().getNumControls(), 4u);
}

TEST_F(DeveloperMacroTest, MacroPageReloadsOnlyForItsOwnPlugin) {
    threeMacros();
    // The fixture's instance is in no engine, so it gets an id by hand for the page to compare
    // with the one in the notification.
    plugin().pluginId = 7;
    // Delivers during post itself, so reloadCount can be read on the very next line without
    // waiting. It is declared before the page and so outlives it.
    orvane::platform::foundation::NotificationCenter centre(
        [](std::function<void()> delivery) { delivery(); });
    auto page = std::make_shared<PXMockMacroViewController>(&plugin(), MacroEditGate::none());
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad),
                                       std::make_shared<ui::NavigationController>(page));
    page->startObserving(centre);
    // Setting up the window may already have loaded the table, so the counts are compared with
    // this value and not with zero.
    const std::size_t before = page->reloadCount();
    centre.post(updateFor(vesk::bramel::BramelEventPluginParameterUpdated, 8));
    centre.post(updateFor(vesk::bramel::BramelEventMacroParameterUpdated, 8));
    EXPECT_EQ(page->reloadCount(), before) << "another plug-in's id";
    centre.post(updateFor(vesk::bramel::BramelEventPluginParameterUpdated, 7));
    centre.post(updateFor(vesk::bramel::BramelEventMacroParameterUpdated, 7));
    // Two reloads, one for each of the two kinds of update.
    EXPECT_EQ(page->reloadCount(), before + 2);
    // After this, even an update with the page's own id must leave the count alone.
    page->stopObserving();
    centre.post(updateFor(vesk::bramel::BramelEventPluginParameterUpdated, 7));
    EXPECT_EQ(page->reloadCount(), before + 2);
}

TEST_F(DeveloperMacroTest, MacroPageTitleShowsUntitledAndStoresTypedNames) {
    threeMacros();
    macros().setProgramName("");
    auto page = std::make_shared<PXMockMacroViewController>(&plugin(), MacroEditGate::none());
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad),
                                       std::make_shared<ui::NavigationController>(page));
    EXPECT_EQ(page->titleField().text(), "Untitled");
    // "Untitled" is a display text for an empty name. Showing the page must not write it into the
    // plug-in.
    EXPECT_EQ(macros().getProgramName(), "");
    page->titleEditingEnded("Warm Keys");
    EXPECT_EQ(macros().getProgramName(), "Warm Keys");
    EXPECT_NE(page->navigationItem().leftItem, nullptr);
    EXPECT_NE(page->navigationItem().rightItem, nullptr);
}

TEST_F(DeveloperMacroTest, OverviewListHasOneSectionPerMacroAndOneRowPerCurve) {
    threeMacros();
    // Exactly 16 characters, which fills the header's name field with no terminating zero. The
    // section title must end there all the same.
    nameMacro(macro(0), "Sixteen chars ok");
    macro(0).addCurve(std::make_unique<MacroSetLinear>(1, 0.0f, 1.0f));
    macro(0).addCurve(std::make_unique<MacroSetQuantized>(2, std::vector<float>{}));
    macro(2).addCurve(std::make_unique<MacroSetLinear>(3, 0.0f, 1.0f));
    auto list = std::make_shared<PXMockMacroListViewController>(editor_);
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad),
                                       std::make_shared<ui::NavigationController>(list));
    ASSERT_EQ(list->tableView().numberOfSections(), 3);
    EXPECT_EQ(list->tableView().numberOfRows(0), 2);
    // A macro without curves keeps its section, with no rows in it, so section numbers stay equal
    // to macro numbers.
    EXPECT_EQ(list->tableView().numberOfRows(1), 0);
    EXPECT_EQ(PXMockMacroListViewController::sectionTitle(0, macro(0)), "0 : Sixteen chars ok");
    EXPECT_EQ(PXMockMacroListViewController::sectionTitle(1, macro(1)), "1 : B");

    // With no macros left the table must come down to no sections. It has to be reloaded by hand,
    // because the reset bypasses the screen.
    resetMacros(plugin(), 0);
    list->tableView().reloadData();
    EXPECT_EQ(list->tableView().numberOfSections(), 0);
}

// ---- Row view ------------------------------------------------------------------------------------------

TEST_F(DeveloperMacroTest, CurveRowRangeFieldsAreClampedByTheSlider) {
    resetMacros(plugin(), 1);
    macro(0).addCurve(std::make_unique<MacroSetLinear>(2, 0.2f, 0.8f));
    PXMockMacroCellView row;
    row.setFrame({0, 0, 900, 34});
    row.setEditor(editor_);
    row.setControl(&macro(0));
    // This takes the parameter's number, not the curve's place in the macro: the curve at place 0
    // drives parameter 2.
    row.setParamId_(2);
    EXPECT_TRUE(row.sliderGroupVisible());
    EXPECT_FALSE(row.listGroupVisible());
    EXPECT_EQ(row.textFieldMin().text(), "0.200000");
    EXPECT_EQ(row.textFieldMax().text(), "0.800000");
    int changes = 0;
    row.addTarget(
        nullptr, [&](ui::Control&, std::uint32_t) { ++changes; }, ui::ControlEvent::ValueChanged);
    // 1.5 is stored as 1.0, and -2 below as 0.0. The field then shows the stored value, not the
    // typed text, and each edit sends one change.
    row.maxEditingEnded("1.5");
    EXPECT_FLOAT_EQ(rangeOf(macro(0).getCurve(0)).high, 1.0f);
    row.minEditingEnded("-2");
    EXPECT_FLOAT_EQ(rangeOf(macro(0).getCurve(0)).low, 0.0f);
    EXPECT_EQ(row.textFieldMax().text(), "1.000000");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(row.modeButton().currentTitle(), "Linear");
    EXPECT_EQ(row.modeButton().backgroundColor(), macrocurves::typeColor(0));
}

TEST_F(DeveloperMacroTest, CurveRowShowsQuantizedValuesAndTheTwoColourExceptions) {
    resetMacros(plugin(), 1);
    macro(0).addCurve(std::make_unique<MacroSetQuantized>(4, std::vector<float>{0.0f, 0.5f, 1.0f}));
    macro(0).addCurve(std::make_unique<MacroSetQuantized>(5, std::vector<float>{}));
    PXMockMacroCellView row;
    row.setEditor(editor_);
    row.setControl(&macro(0));
    row.setParamId_(4);
    EXPECT_TRUE(row.listGroupVisible());
    EXPECT_FALSE(row.sliderGroupVisible());
    // The title is the count, then each value with three decimals followed by a comma and a space,
    // the last one included. An empty list leaves just "0 : ".
    EXPECT_EQ(row.stepButton().currentTitle(), "3 : 0.000, 0.500, 1.000, ");
    EXPECT_EQ(row.stepLabel().text(), "3");
    // The row draws Quantized in a colour of its own, which differs from the one the type table
    // gives for type 2.
    EXPECT_EQ(row.modeButton().backgroundColor(), ui::Color::rgb255(231, 76, 60));
    EXPECT_NE(row.modeButton().backgroundColor(), macrocurves::typeColor(2));
    row.setParamId_(5);
    EXPECT_EQ(row.stepButton().currentTitle(), "0 : ");
    // No curve drives parameter 6. The row then has position -1, reads "None" and hides both the
    // slider and the list group, so nothing of the curve shown before can be edited by mistake.
    row.setParamId_(6);
    EXPECT_EQ(row.parameterIndex_(), -1);
    EXPECT_EQ(row.modeButton().currentTitle(), "None");
    EXPECT_EQ(row.modeButton().backgroundColor(), macrocurves::systemGray());
    EXPECT_EQ(row.modeButton().currentTitleColor(), ui::Color::white(0));
    EXPECT_FALSE(row.listGroupVisible());
    EXPECT_FALSE(row.sliderGroupVisible());
}

TEST_F(DeveloperMacroTest, CurveRangeDragPausesTheRenderingOutputOnce) {
    // In real time the output keeps running by itself, so a pause during the drag can be seen in
    // isRunning().
    EngineRig rig(OfflineAudioDevice::Mode::RealTime);
    AppPluginComponent* placed = rig.place(kInstrument);
    ASSERT_NE(placed, nullptr);
    auto gate = std::make_shared<MacroEditGate>(&rig.output());
    auto editor = std::make_shared<MacroEditor>(placed->plugin.get(), gate);
    DeveloperMacro& target = placed->plugin->macroController->getControl(0);
    editor->chooseCurveType(target, 2, 0, 0.0f, 1.0f);
    // Read after the curve has been made, so a pause caused by that step does not count towards
    // the drag.
    const std::size_t stopsBefore = gate->stopCount();

    auto screen = std::make_shared<ui::ViewController>();
    auto row = std::make_shared<PXMockMacroCellView>();
    row->setFrame({20, 100, 900, 34});
    screen->view()->addSubview(row);
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), screen);
    row->setEditor(editor);
    row->setControl(&target);
    row->setParamId_(2);
    // Laid out by hand, the row first and then the slider inside it, because the thumb's place
    // must be final before it is converted to window coordinates for the touch.
    row->layoutSubviews();
    row->slider().layoutSubviews();
    const ui::Rect thumb = row->slider().maxSlider().convertRect(row->slider().maxSlider().bounds(), nullptr);
    ui::Point at{thumb.midX(), thumb.midY()};
    orvane::testing::TouchDriver touches(*window, clock_);
    touches.down(at);
    // Five moves of 20 points bring the upper thumb 100 points to the left. The output must stay
    // paused across all of them, not stop and start with each.
    for (int step = 0; step < 5; ++step) {
        at.x -= 20;
        touches.move(at);
        EXPECT_FALSE(rig.output().isRunning()) << "paused while dragging";
    }
    touches.up(at);
    EXPECT_TRUE(rig.output().isRunning());
    EXPECT_EQ(gate->stopCount(), stopsBefore + 1) << "one pause for the whole drag";
    // The macros here are the factory's own and were not reset, so the curve for parameter 2 may
    // not be the first. Its place is looked up instead of assumed to be 0.
    EXPECT_LT(rangeOf(target.getCurve(static_cast<std::size_t>(MacroEditor::curvePosition(target, 2)))).high,
              1.0f);
}

TEST(DeveloperMacroCurveTypes, TableGivesTitlesButtonTextsAndColours) {
    // For each type: the title in the type list, the shorter text on a row's button, and the
    // colour. Type -1 stands for no curve, so makeCurve returns null for it.
    const std::map<int, std::tuple<std::string, std::string, ui::Color>> table = {
        {-1, {"None", "None", ui::Color::rgb255(81, 81, 81)}},
        {0, {"Linear ^1", "Linear", ui::Color::rgb255(0, 255, 46)}},
        {1, {"Invert", "Invert", ui::Color::rgb255(246, 235, 0)}},
        {2, {"Quantized", "Quantized", ui::Color::rgb255(255, 84, 0)}},
        {3, {"EXP(^2)", "EXP", ui::Color::rgb255(255, 0, 0)}},
        {4, {"EXP(^2) Inv", "EXP Inv", ui::Color::rgb255(255, 0, 187)}},
        {5, {"LOG(^2)", "LOG", ui::Color::rgb255(146, 0, 255)}},
        {6, {"LOG(^2) Inv", "LOG Inv", ui::Color::rgb255(28, 89, 255)}},
        {7, {"EXP Mid", "EXP Mid", ui::Color::rgb255(0, 224, 255)}},
    };
    for (const auto& [type, row] : table) {
        EXPECT_EQ(macrocurves::typeTitle(type), std::get<0>(row));
        EXPECT_EQ(macrocurves::typeButtonText(type), std::get<1>(row));
        EXPECT_EQ(macrocurves::typeColor(type), std::get<2>(row));
        auto curve = macrocurves::makeCurve(type, 9, 0.1f, 0.9f);
        if (type < 0) {
            EXPECT_EQ(curve, nullptr);
        } else {
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->getType(), type);
            EXPECT_EQ(curve->getTypeName(), std::get<1>(row)) << "the button shows the curve's own name";
            EXPECT_EQ(curve->getIndex(), 9);
        }
    }
    // One step beyond either end of the table: the title is empty and the colour falls back to the
    // system grey.
    EXPECT_EQ(macrocurves::typeTitle(8), "");
    EXPECT_EQ(macrocurves::typeColor(-2), macrocurves::systemGray());
}

// ---- Assignments ---------------------------------------------------------------------------------------

class DeveloperAssignmentTest : public DeveloperMacroTest {
protected:
    DeveloperAssignmentTest() {
        // The base class has already made the plug-in and the editor. The macros are reset before
        // the screen is built, because the screen is opened for macro 0 of the new set.
        resetMacros(plugin(), 2);
        assignments_ = std::make_shared<PXMockMacroAssignedParameterViewController>(editor_, 0);
        window_ = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad),
                                       std::make_shared<ui::NavigationController>(assignments_));
    }
    // Opens the type list from row `parameter` and chooses `type`.
    void choose(int parameter, int type) {
        assignments_->activityChanged(parameter);
        // The pointer is good just while the list is shown: choosing a row closes it, and
        // popover() is null afterwards.
        PXMockMacroTypeSelectViewController* list = assignments_->popover();
        ASSERT_NE(list, nullptr) << "the type list is shown";
        EXPECT_EQ(list->parameterIndex(), parameter);
        list->view();
        // None is type -1 and sits in row 0, so a type's row is its number plus one; Quantized
        // (2), for example, is row 3.
        list->selectRow(type + 1);
        EXPECT_EQ(assignments_->popover(), nullptr) << "the list is closed";
        // Without this the closing animation would still be under way when the next call opens the
        // list again.
        clock_.advance(1.0); // the dismissal's animation
    }

    std::shared_ptr<PXMockMacroAssignedParameterViewController> assignments_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(DeveloperAssignmentTest, TypeChoicesCreateReplaceAndRemoveCurves) {
    EXPECT_EQ(assignments_->tableView().numberOfRows(0), plugin().generator->numParameters());
    const int p = 1;
    // The curve is made through the editor and not on the screen, so the table must be reloaded to
    // show it.
    editor_->chooseCurveType(macro(0), p, 0, 0.2f, 0.8f);
    assignments_->tableView().reloadData();
    // Kept to compare addresses: an equal curve built anew would pass a comparison of type and
    // range but not this one.
    const MacroSetBase* before = &macro(0).getCurve(0);

    choose(p, 0); // the same type
    ASSERT_EQ(macro(0).getNumCurves(), 1u);
    EXPECT_EQ(&macro(0).getCurve(0), before) << "the same type changes nothing";

    // A change of type makes another curve that takes over the old one's ends, so a range already
    // set by hand is not lost.
    choose(p, 3); // Linear 0.2..0.8 to EXP
    ASSERT_EQ(macro(0).getNumCurves(), 1u);
    EXPECT_EQ(macro(0).getCurve(0).getType(), 3);
    EXPECT_FLOAT_EQ(rangeOf(macro(0).getCurve(0)).low, 0.2f);
    EXPECT_FLOAT_EQ(rangeOf(macro(0).getCurve(0)).high, 0.8f);
    ASSERT_NE(assignments_->rowView(p), nullptr);
    EXPECT_EQ(assignments_->rowView(p)->modeButton().currentTitle(), "EXP");

    choose(p, -1); // None
    EXPECT_EQ(macro(0).getNumCurves(), 0u);
    EXPECT_EQ(assignments_->rowView(p)->modeButton().currentTitle(), "None");
    choose(p, -1); // None again only closes the list
    EXPECT_EQ(macro(0).getNumCurves(), 0u);

    // A Quantized curve holds a list of values instead of a range, and the list is empty until
    // values are added. The pointer is checked before the list is read.
    choose(2, 2); // Quantized starts empty
    ASSERT_EQ(macro(0).getNumCurves(), 1u);
    EXPECT_EQ(macro(0).getCurve(0).getType(), 2);
    ASSERT_NE(MacroEditor::quantizedValues(macro(0), 2), nullptr);
    EXPECT_TRUE(MacroEditor::quantizedValues(macro(0), 2)->empty());
    EXPECT_EQ(assignments_->rowView(2)->stepLabel().text(), "0");
}

TEST_F(DeveloperAssignmentTest, TypeListChecksTheCurrentTypeInItsColours) {
    editor_->chooseCurveType(macro(0), 4, 5, 0.0f, 1.0f);
    PXMockMacroTypeSelectViewController list(&macro(0), 4, nullptr);
    list.view();
    // Nine rows are None and the types 0 to 7. The curve has type 5, so row 5 + 1 = 6 is the
    // checked one.
    ASSERT_EQ(list.tableView().numberOfRows(0), 9);
    EXPECT_EQ(list.checkedRow(), 6);
    PXMockMacroTypeSelectViewController none(&macro(0), 7, nullptr);
    EXPECT_EQ(none.checkedRow(), 0) << "a parameter without a curve checks None";
    EXPECT_EQ(PXMockMacroTypeSelectViewController::setTypeTitle(4), "EXP(^2) Inv");
    EXPECT_EQ(PXMockMacroTypeSelectViewController::setTypeColor(9), macrocurves::systemGray());
    list.selectRow(3); // no delegate: nothing happens
    EXPECT_EQ(list.preferredContentSize(), (ui::Size{300, 300}));
}

TEST_F(DeveloperAssignmentTest, QuantizedEditorStoresTypedValuesAndReordersInPlace) {
    editor_->chooseCurveType(macro(0), 3, 2, 0.0f, 1.0f);
    PXMockQuantizedMacroViewController values(3, &macro(0), editor_);
    values.view();
    // The result is 0 and not the parameter number 3 passed above; the macro's one curve is at
    // place 0.
    EXPECT_EQ(values.parameterIndex(), 0);
    values.addButtonPushed();
    values.addButtonPushed();
    values.addButtonPushed();
    EXPECT_EQ(values.values(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    values.sliderValueChanged(0, 0.1f);
    values.sliderValueChanged(1, 0.2f);
    values.valueEditingEnded(2, "2.5");
    EXPECT_EQ(values.values(), (std::vector<float>{0.1f, 0.2f, 2.5f})) << "typing is not clamped";
    // The table makes its cells during layout, so this has to come before a cell is asked for.
    values.tableView().layoutSubviews();
    auto third = std::dynamic_pointer_cast<PXMockQuantizedMacroCell>(values.tableView().cellForRow({0, 2}));
    ASSERT_NE(third, nullptr);
    // The stored value stays 2.5 while the slider can go no further than 1.0. Showing the row must
    // not write the slider's value back.
    EXPECT_FLOAT_EQ(third->slider().value(), 1.0f) << "the slider shows its end";
    values.sliderValueChanged(2, 0.3f);
    EXPECT_EQ(values.values(), (std::vector<float>{0.1f, 0.2f, 0.3f}));

    // Despite the name this is a move: row 0 is taken out and put in at row 2. An exchange of the
    // two would give 0.3, 0.2, 0.1.
    values.swapData(0, 2);
    EXPECT_EQ(values.values(), (std::vector<float>{0.2f, 0.3f, 0.1f})) << "(a, b, c) to (b, c, a)";
    // Rows close up after a delete, so deleting row 0 twice leaves the former last value, 0.1. The
    // slider change to row 0 must then reach that value.
    values.deleteRow(0);
    values.deleteRow(0);
    values.sliderValueChanged(0, 0.9f);
    EXPECT_EQ(values.values(), (std::vector<float>{0.9f}));
    EXPECT_EQ(values.tableView().numberOfRows(0), 1);
}

TEST_F(DeveloperAssignmentTest, ParameterPickerKeepsAnExistingCurve) {
    editor_->chooseCurveType(macro(0), 2, 3, 0.3f, 0.6f);
    PXMockMacroParameterViewController picker(editor_, 0);
    picker.view();
    EXPECT_TRUE(picker.isChecked(2));
    EXPECT_FALSE(picker.isChecked(5));
    // Choosing a parameter that already has a curve must leave its type 3 and its 0.3..0.6 range
    // alone, not replace them with the default.
    picker.selectRow(2);
    ASSERT_EQ(macro(0).getNumCurves(), 1u);
    EXPECT_EQ(macro(0).getCurve(0).getType(), 3);
    EXPECT_FLOAT_EQ(rangeOf(macro(0).getCurve(0)).low, 0.3f);
    // A parameter without a curve gets a Linear one (type 0) that reaches up to 1.0, added after
    // the existing curve so that the first keeps its place.
    picker.selectRow(5);
    ASSERT_EQ(macro(0).getNumCurves(), 2u);
    EXPECT_EQ(macro(0).getCurve(1).getType(), 0);
    EXPECT_FLOAT_EQ(rangeOf(macro(0).getCurve(1)).high, 1.0f);
    EXPECT_TRUE(picker.isChecked(5));
}

TEST_F(DeveloperMacroTest, ParameterGridHasOneRowPerParameter) {
    auto grid = std::make_shared<PXMockPluginParameterViewController>(component_.get());
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), grid);
    EXPECT_EQ(grid->collectionView().numberOfItems(0), plugin().generator->numParameters());
    // Section 0, item 1. The item number serves directly as the parameter number, so the cell must
    // name parameter 1.
    auto cell =
        std::dynamic_pointer_cast<PXMockPluginParameterViewCell>(grid->collectionView().cellForItem({0, 1}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->content()->paramId(), 1);
    EXPECT_EQ(cell->content()->label().text(), parameterName(plugin(), 1));
}

} // namespace
