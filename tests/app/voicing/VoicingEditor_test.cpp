// The voicing editor screen on the factory's instruments (rebuilt as their initial macro programs) and
// their real program layer: modes and confirmations, program files, the save and load popovers, the
// batch tools stepped on the layer's clock with their console text against golden files, the exports
// and the conversions.
#include "app/content/PXMockPindleContentLoaderViewController.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/voicing/BramelVoicingEditorLoadPopup.h"
#include "app/voicing/BramelVoicingEditorSavePopup.h"
#include "app/voicing/BramelVoicingEditorViewController.h"
#include "app/voicing/KnobNameFile.h"
#include "app/voicing/VoicingExportText.h"
#include "app/voicing/VoicingInstrumentSet.h"
#include "app/widgets/BramelCustomAlertController.h"
#include "core/param/CParameter.h"
#include "core/program/ProgramQuery.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orvane::platform::ui;
using namespace vesk::voicing;
using orvane::testing::UiTestClock;
using vesk::uilayer::TotalDescriptor;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so line ends stay as they are on disk. A file that can't be
// opened gives an empty string and no error, so a golden that does not exist shows up as a
// mismatch with empty text.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares `text` with tests/app/voicing/golden/<name>.txt (ORVANE_UPDATE_GOLDEN=1 writes it).
void expectGolden(const std::string& text, const std::string& name) {
    // The golden is looked up in the source tree through ORVANE_SOURCE_DIR, not beside the test
    // binary, so an update changes the files in the working copy.
    const fs::path path = fs::path(ORVANE_SOURCE_DIR) / "tests/app/voicing/golden" / (name + ".txt");
    // Only the exact value "1" switches to writing. An unset variable, or one with another value
    // such as "0", leaves the comparison on.
    const char* update = std::getenv("ORVANE_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the return. In this mode nothing is compared and the check can't fail, so the
        // written goldens have to be read over by hand.
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, readFile(path)) << "golden " << path;
}

// Stands in for the owner of the editor and counts the requests for the instrument page, so a test
// can tell "not asked" from "asked once".
class Delegate final : public BramelVoicingEditorViewControllerDelegate {
public:
    void requestInstrumentView() override { ++requests; }
    int requests = 0;
};

// Holds one window, one Documents directory and one editor per test, while the instrument set
// comes from the suite and outlives the test. A test calls open() first, because the helpers below
// work through `set`, `editor` and `navigation`, which are null until then.
struct EditorFixture : ::testing::Test {
    UiTestClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    orvane::testing::TemporaryDirectory documents;
    // Has to stay below `documents`: members are built in the order of declaration and this
    // initializer reads the directory's path. On destruction the order turns round, so the
    // variable's guard goes before the directory does.
    orvane::testing::ScopedEnvironment env{"ORVANE_DOCUMENTS_DIR", documents.path().string()};
    std::shared_ptr<BramelVoicingEditorViewController> editor;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    // Not owned: it points at the set the suite keeps in its static `instruments`. layer() and
    // component() dereference it without a check.
    VoicingInstrumentSet* set = nullptr;
    BramelInstrumentType type{};

    vesk::uilayer::BramelProgramLayer& layer() { return set->programLayer(); }
    vesk::morv::AppPluginComponent& component() { return set->component(type); }

    // Builds a new editor for instrument `t` on a freshly initialized program. The old root goes
    // first, then the layer is put on the instrument, and the sound mode is set once plugin,
    // layer, assigns and delegate are in place. It may be called again within a test to change the
    // instrument.
    void open(VoicingInstrumentSet& s, BramelInstrumentType t, std::int32_t mode) {
        set = &s;
        type = t;
        window->setRootViewController(nullptr);
        editor = std::make_shared<BramelVoicingEditorViewController>();
        editor->setProgramLayer(&layer());
        layer().SetCurrentInstrument(t);
        // The set is shared by the tests of a suite, so the programs an earlier test added would
        // still be there. The row numbers and counts expected in the tests rest on starting from
        // the initial program here.
        layer().InitProgram(false);
        // A program change queued up to this point runs now, before the editor is connected to the
        // component.
        render();
        // The file name lives in the component, which outlasts the test. Without this line a name
        // left by an earlier save would show in the action menu instead of "New File".
        component().programFileName.clear();
        editor->setPlugin(&component());
        editor->setUilayer(&s.uilayer(t));
        editor->setDspAssigns(layer().GetDspAssigns());
        editor->setDelegate(delegate);
        editor->setSoundMode(mode);
        navigation = std::make_shared<NavigationController>(editor);
        window->setRootViewController(navigation);
        window->layoutNow();
    }
    // The render thread's part of the program changes: each queued one runs in its controller.
    void render() {
        // Goes over all the instruments and not just `type`, since a batch or a test may move the
        // layer to another one and leave its message waiting in that plugin's ring.
        for (std::int32_t t = 0; t < kBramelInstrumentCount; ++t) {
            auto& plugin = set->plugin(static_cast<BramelInstrumentType>(t));
            // peek() leaves the message in the ring, so its fields are read first and pop() comes
            // last. The loop ends when the ring is empty.
            while (const vesk::morv::MidiMessage* message = plugin.midiRing->peek()) {
                plugin.macroController->loadProgram(message->getProgramChangeNumber(),
                                                    message->getProgramBankNumber());
                plugin.midiRing->pop();
            }
        }
    }
    // Moves the simulated clock with a render pass on either side: the first applies what the test
    // has just queued, the second what the timers queued while the clock advanced.
    void step(double seconds) {
        render();
        clock.advance(seconds);
        render();
    }
    void TearDown() override {
        // The editor is null if a test ended before open(). Cancelling first keeps a batch that a
        // failed test left running from going on over the shared instruments.
        if (editor)
            editor->batchRunner().cancel();
        window->setRootViewController(nullptr);
    }
    // The alert shown on top, if any.
    AlertController* alert() {
        // Follows the chain of presented controllers to its end. The result is null both when
        // nothing is presented, as the walk then stops at the navigation controller, and when the
        // top one is a popover of another type.
        ViewController* top = navigation.get();
        while (top->presentedViewController() != nullptr)
            top = top->presentedViewController();
        return dynamic_cast<AlertController*>(top);
    }
    // Performs the first action with this title on the top alert. A failed check here returns from
    // this helper only, so the calling test runs on after the failure is recorded.
    void answer(const std::string& title) {
        AlertController* a = alert();
        ASSERT_NE(a, nullptr);
        for (std::size_t i = 0; i < a->actions().size(); ++i)
            if (a->actions()[i].title == title) {
                // The action may dismiss the alert, so `a` is not touched after this call. The
                // half second then gives the clock time for what the action scheduled.
                a->performAction(i);
                step(0.5);
                return;
            }
        FAIL() << "no action " << title;
    }
    // Writes the current sound as a new entry; `presetType` decides whether it lands among the
    // programs or the variations. The new values are laid over the current descriptor, which also
    // becomes the layer's current one, so calls made one after another build on each other.
    void add(std::int32_t presetType, const std::string& program, const std::string& variation,
             std::int32_t category = 1, std::int32_t company = 1, std::int32_t package = 1) {
        TotalDescriptor d = layer().GetCurrentProgramDescriptor();
        d.Program.PresetType = presetType;
        d.Program.ProgramName = program;
        d.Program.VariationName = variation;
        d.Program.CategoryID = category;
        d.Program.Package = {company, package};
        layer().SetCurrentProgramDescriptor(d);
        layer().WriteCurrentProgram();
    }
    const vesk::uilayer::ProgramFilter* programs() { return layer().GetPluginFactoryProgramFilter(); }
    const vesk::uilayer::ProgramFilter* variations() { return layer().GetVariationProgramFilter(); }
    TotalDescriptor entry(const vesk::uilayer::ProgramFilter* f, std::int32_t i) {
        return layer().GetProgramDescriptor(f, i);
    }
    // Runs the batch on the stepped clock (at most ten simulated minutes) and returns what it printed.
    std::string runBatch(const std::function<void()>& start) {
        ::testing::internal::CaptureStdout();
        // Whatever `start` prints before its first step is captured too. If it starts no batch,
        // the loop below ends at once and only that text is returned.
        start();
        // The limit is counted in simulated seconds: 600 s in steps of 0.1 s is about 6000 steps,
        // so a batch that hangs fails the check below and does not block the run.
        for (double t = 0; editor->batchRunner().isRunning() && t < 600; t += 0.1)
            step(0.1);
        // An EXPECT and not an ASSERT: this function returns a string, and the capture has to be
        // ended below even after a failure.
        EXPECT_FALSE(editor->batchRunner().isRunning());
        return ::testing::internal::GetCapturedStdout();
    }
    // Waits for a file written in the background, with its completion run on the main queue.
    bool waitForFile(const fs::path& p) {
        // Background writing takes real time, which the stepped clock doesn't move, so this polls
        // for up to a minute. Pending main queue work runs before each look at the file, so that
        // work also gets done while waiting.
        return orvane::testing::waitFor(std::chrono::seconds(60), [&] {
            MainQueue::runPending();
            return fs::exists(p);
        });
    }
    // The condition is never true, so this runs the main queue for the full half second. It gives
    // a background write or its error alert time to appear before a test looks for it or checks
    // that it is absent.
    void settleBackground() {
        orvane::testing::waitFor(std::chrono::milliseconds(500), [] {
            MainQueue::runPending();
            return false;
        });
    }
};

// Shares one instrument set among its tests, since it is built once per suite. Its tests also open
// the sample instrument, the synthesizer and the clav from the same set, so changes to any of them
// carry over until open() initializes that instrument again.
struct SampleEditor : EditorFixture {
    static void SetUpTestSuite() {
        instruments = std::make_unique<VoicingInstrumentSet>(BramelInstrumentEPiano);
    }
    // Frees the set when the suite ends and does not leave it to the destruction of statics at
    // program exit.
    static void TearDownTestSuite() { instruments.reset(); }
    static inline std::unique_ptr<VoicingInstrumentSet> instruments;
};

// The same arrangement for tests that start on the synthesizer, with a set of its own, so its
// programs don't mix with those of SampleEditor.
struct SynthesizerEditor : EditorFixture {
    static void SetUpTestSuite() { instruments = std::make_unique<VoicingInstrumentSet>(BramelInstrumentVA); }
    static void TearDownTestSuite() { instruments.reset(); }
    static inline std::unique_ptr<VoicingInstrumentSet> instruments;
};

// ---- Modes ----

TEST_F(SampleEditor, ModeChangeAsksCancelRestoresOkAsksForTheInstrumentPage) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    EXPECT_FALSE(editor->loadButton().isEnabled());
    EXPECT_FALSE(editor->saveButton().isEnabled());
    EXPECT_FALSE(editor->miscButton().isEnabled());
    EXPECT_TRUE(editor->nameField().isHidden());
    EXPECT_EQ(editor->modeControl().titleForSegment(1), "Variation");

    // Selecting the segment in code and calling the handler are two steps, so both are done here
    // to stand for one tap on the control.
    editor->modeControl().setSelectedSegmentIndex(0);
    editor->modeChanged();
    // The question on screen is remembered in alertMode(), which is back at 0 once OK has been
    // handled below.
    EXPECT_EQ(editor->alertMode(), BramelVoicingEditorViewController::kAlertProgramMode);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Program Mode");
    answer("Cancel");
    // Normal mode is segment 2. The tap had already moved the control to 0, so Cancel has to put
    // the control back as well as leave the mode alone.
    EXPECT_EQ(editor->modeControl().selectedSegmentIndex(), 2);
    EXPECT_EQ(editor->soundMode(), 2);
    EXPECT_EQ(delegate->requests, 0);

    editor->modeControl().setSelectedSegmentIndex(0);
    editor->modeChanged();
    answer("OK");
    EXPECT_EQ(editor->soundMode(), 0);
    EXPECT_EQ(editor->alertMode(), 0);
    // Exactly one request after both rounds: the cancelled question sent none, as checked above,
    // and OK sent one.
    EXPECT_EQ(delegate->requests, 1);
    EXPECT_TRUE(editor->loadButton().isEnabled());
    EXPECT_FALSE(editor->nameField().isHidden());
    EXPECT_EQ(editor->nameField().text(), "Init Program");
    EXPECT_EQ(editor->descLabel().text(), "Name");
}

TEST_F(SynthesizerEditor, TheSecondSegmentKeepsTheModeAndTheJumpsScroll) {
    open(*instruments, BramelInstrumentVA, BramelVoicingEditorViewController::kModeProgram);
    EXPECT_EQ(editor->modeControl().titleForSegment(1), "----");
    editor->modeControl().setSelectedSegmentIndex(1);
    editor->modeChanged();
    // On the synthesizer the second segment carries no mode. Choosing it puts the control back on
    // segment 0 and asks nothing, so neither an alert nor a pending alert mode is left.
    EXPECT_EQ(editor->modeControl().selectedSegmentIndex(), 0);
    EXPECT_EQ(editor->alertMode(), 0);
    EXPECT_EQ(alert(), nullptr);
    ASSERT_EQ(editor->jumpButtons().size(), 7u);
    EXPECT_EQ(editor->jumpButtons()[4]->currentTitle(), "V.Patch");
    // The tag equals the button's place in the row, here 4 for the fifth button.
    EXPECT_EQ(editor->jumpButtons()[4]->tag(), 4);
}

TEST_F(SampleEditor, NormalModeAfterAScrolledVariationGridShowsItsPages) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeVariation);
    auto& grid = editor->contentViewController()->collectionView();
    window->layoutIfNeeded();
    // Scrolls to the very end, the worst case for the change to a mode with much shorter content.
    grid.setContentOffset({0, grid.maximumContentOffset().y});
    // Guards the test itself: were the grid short, the offset would be valid in both modes and the
    // checks below would prove nothing.
    ASSERT_GT(grid.contentOffset().y, 1000) << "the variation grid is long";
    editor->setSoundMode(BramelVoicingEditorViewController::kModeNormal);
    step(0.6);
    // An offset kept from the long grid would lie past the end of the three pages and leave the
    // screen empty.
    EXPECT_LE(grid.contentOffset().y, grid.maximumContentOffset().y);
    EXPECT_EQ(grid.contentOffset().y, 0) << "three pages fit the grid";
    EXPECT_EQ(grid.indexPathsForVisibleItems().size(), 3u) << "the info pages show";
}

TEST_F(SampleEditor, WithoutAFileSaveFileIsOffAndTheSavePopoverSavesUnderTheCodeName) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram);
    EXPECT_EQ(editor->actionMenuTitle(), "File: New File");
    auto entries = editor->actionMenuEntries();
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[2].title, "Save File");
    // Save File writes to the current file again, so it stays off until the component has a file
    // name.
    EXPECT_TRUE(entries[2].disabled);
    // Normal-mode entries are off in Program mode; the checks in the console are not.
    EXPECT_TRUE(entries[4].disabled);
    EXPECT_FALSE(entries.back().disabled);

    editor->saveButtonPushed();
    auto* nav = dynamic_cast<NavigationController*>(navigation->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* popup = dynamic_cast<BramelVoicingEditorSavePopup*>(nav->topViewController());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->saveMacroAsFile());
    EXPECT_EQ(popup->macroFileName(), "Dorvale");
    // Opening the popover has already put the code name into the component, before a row is chosen
    // or a file written.
    EXPECT_EQ(component().programFileName, "Dorvale");
    // Choosing a row only raises the question. The program is stored and the file written after
    // OK.
    popup->selectRow(0);
    answer("OK");
    EXPECT_TRUE(waitForFile(documents.path() / "Dorvale.BramelEPiano"));
    EXPECT_EQ(editor->actionMenuTitle(), "File: Dorvale");
    // The entries are fetched again, because the list taken above was built before the file had a
    // name.
    EXPECT_FALSE(editor->actionMenuEntries()[2].disabled);
}

TEST_F(SampleEditor, ExportCsvOutsideNormalModeOnlyInforms) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram);
    editor->popAlert(BramelVoicingEditorViewController::kAlertExportCsv);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "! Export CSV");
    EXPECT_EQ(alert()->message(), "This function is available in Normal Mode.");
    // The notice leaves no question pending: alertMode() stays 0, unlike in Normal mode, where the
    // same call leads to an export.
    EXPECT_EQ(editor->alertMode(), 0);
}

// ---- Program files ----

TEST_F(SampleEditor, SaveAsOntoAnExistingFileAsksAndNamesStayInsideDocuments) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram);
    editor->processSave("Mine");
    ASSERT_TRUE(waitForFile(documents.path() / "Mine.BramelEPiano"));
    // The check finds the file just written and asks. The name waits in pendingSaveFileName()
    // until the answer.
    editor->processCheckFile("Mine");
    EXPECT_EQ(editor->alertMode(), BramelVoicingEditorViewController::kAlertSaveAs);
    EXPECT_EQ(editor->pendingSaveFileName(), "Mine");
    answer("Cancel");
    EXPECT_EQ(editor->pendingSaveFileName(), "Mine");

    // A name with a path is written under a plain name in Documents; ".." is refused with the reason.
    editor->processSave("../Escape");
    // The slash becomes an underscore, so "../Escape" turns into the plain name ".._Escape" and
    // the file stays in Documents.
    ASSERT_TRUE(waitForFile(documents.path() / ".._Escape.BramelEPiano"));
    EXPECT_FALSE(fs::exists(documents.path().parent_path() / "Escape.BramelEPiano"));
    window->setRootViewController(nullptr);
    window->setRootViewController(navigation);
    editor->processSave("..");
    // The refusal arrives as an alert through the main queue, not as a result of processSave, so
    // the queue has to run before the check.
    settleBackground();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Error");
    EXPECT_NE(alert()->message().find("can't name a file"), std::string::npos) << alert()->message();
}

TEST_F(SampleEditor, ABrokenFileShowsErrorAndTheModeIsSelectedASecondLater) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram);
    // Gives the list a second variation, so that row 1 exists and a current entry of the wrong
    // type for Program mode can be loaded.
    add(vesk::uilayer::kPresetTypeVariation, "", "Other Variation");
    layer().LoadProgramForEditing(variations(), 1);
    ASSERT_EQ(layer().GetCurrentProgramDescriptor().Program.PresetType, vesk::uilayer::kPresetTypeVariation);
    const fs::path broken = documents.path() / "Broken.BramelEPiano";
    // Plain text under the right extension: the load gets as far as opening the archive and fails
    // there.
    std::ofstream(broken) << "not a zip";
    editor->processLoad(broken.string());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Error");
    // The program of the mode comes back a second later.
    layer().LoadProgramForEditing(variations(), 1);
    // Half a second is too early and the variation is still current. The next 0.6 s brings the
    // total to 1.1 s, past the one second delay, and the program of the mode is selected.
    clock.advance(0.5);
    EXPECT_EQ(layer().GetCurrentProgramDescriptor().Program.PresetType, vesk::uilayer::kPresetTypeVariation);
    clock.advance(0.6);
    EXPECT_EQ(layer().GetCurrentProgramDescriptor().Program.PresetType, vesk::uilayer::kPresetTypeFactory);
}

TEST_F(SampleEditor, LoadFileOfASavedArchiveRestoresTheSound) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram);
    // The variation holds every control but the knobs'.
    auto& control = set->plugin(type).macroController->getControl(30);
    // Stores `value` in variation 0. The load has to be rendered before the value is applied, or
    // the queued program change would run later and overwrite it. UpdateProgram then takes the
    // control as it stands.
    const auto storeVariation = [&](float value) {
        layer().LoadProgramForEditing(variations(), 0);
        render();
        control.applyValue(value);
        layer().UpdateProgram(variations(), 0);
    };
    storeVariation(0.25f);
    editor->processSave("Kept");
    ASSERT_TRUE(waitForFile(documents.path() / "Kept.BramelEPiano"));
    // Changes the stored variation after the file was written. Memory now holds 0.75 and the file
    // 0.25, so a 0.25 read at the end can only have come from the file.
    storeVariation(0.75f);
    layer().LoadProgram(programs(), 0);
    render();
    // Confirms the starting point: the program takes this control from its variation, so it plays
    // 0.75 before the load.
    ASSERT_FLOAT_EQ(control.getValue(), 0.75f);
    editor->processLoad((documents.path() / "Kept.BramelEPiano").string());
    render();
    EXPECT_EQ(alert(), nullptr);
    // The control is fetched again, so the check doesn't lean on a reference taken before the
    // load.
    EXPECT_FLOAT_EQ(set->plugin(type).macroController->getControl(30).getValue(), 0.25f);
    EXPECT_EQ(component().programFileName, "Kept");
}

TEST_F(SampleEditor, InitializeLoadsTheBundleArchivesOfTheSampleInstrumentAndTheSynthesizer) {
    // Both instruments initialize from an archive in the bundle and take over its name, in
    // contrast to the electric piano in the next test, whose initial program is built from its
    // parameters.
    for (const auto t : {BramelInstrumentSample, BramelInstrumentVA}) {
        open(*instruments, t, BramelVoicingEditorViewController::kModeProgram);
        editor->openInitView();
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->message(), "Sure to initialize?");
        answer("OK");
        // No alert after OK means that the archive loaded, since a failed load shows "Error".
        EXPECT_EQ(alert(), nullptr) << t;
        EXPECT_EQ(component().programFileName, t == BramelInstrumentVA ? "Tundrel Init" : "torb2");
        EXPECT_GT(layer().GetProgramCount(programs()), 0);
        window->setRootViewController(nullptr);
    }
}

TEST_F(SampleEditor, InitializeGivesEveryParameterAControlAtTheValueItPlays) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram);
    auto& plugin = set->plugin(type);
    // A sound of its own first: the level and one knob-assign slot away from anything a default gives.
    plugin.macroController->getControl(200).applyValue(0.7f);
    plugin.macroController->getControl(201).applyValue(CParameter::RegulateFromInt(3, 129, 0));
    std::vector<float> before;
    // Read from the generator and not from the controls, as the generator holds what is played and
    // the controls are about to be replaced.
    for (std::int32_t i = 0; i < plugin.generator->numParameters(); ++i)
        before.push_back(plugin.generator->getParameter(i));
    editor->openInitView();
    answer("OK");
    render();
    // One control for each parameter, which the index-by-index comparison below depends on.
    ASSERT_EQ(static_cast<std::int32_t>(plugin.macroController->getNumControls()),
              plugin.generator->numParameters());
    // Control i drives parameter i first; only the panel knobs' controls drive more (what they drove).
    // The sound is the same, parameter for parameter.
    const auto assigns = layer().GetDspAssigns().at(type);
    // For parameters outside the knob assigns, control i has a single curve and holds the
    // parameter's old value. For those in the assigns, only the first curve is checked, since such
    // a control may drive further parameters.
    for (std::int32_t i = 0; i < plugin.generator->numParameters(); ++i) {
        const auto& control = plugin.macroController->getControl(static_cast<std::size_t>(i));
        const bool knob = std::find(assigns.begin(), assigns.end(), i) != assigns.end();
        ASSERT_GE(control.getNumCurves(), 1u) << i;
        EXPECT_EQ(control.getCurve(0).getIndex(), i);
        if (knob)
            continue; // a knob's control holds the knob's value
        EXPECT_EQ(control.getNumCurves(), 1u) << i;
        EXPECT_FLOAT_EQ(control.getValue(), before[std::size_t(i)]) << i;
    }
    // (A knob's own parameter routes nowhere in the initial program: it takes the knob's value.)
    for (std::int32_t i = 0; i < plugin.generator->numParameters(); ++i)
        if (std::find(assigns.begin(), assigns.end(), i) == assigns.end()) {
            // Compares what is played after the new controls have driven the parameters, with a
            // small tolerance, where the stored control values above have to match as floats.
            EXPECT_NEAR(plugin.generator->getParameter(i), before[std::size_t(i)], 1e-5f) << i;
        }
    EXPECT_FLOAT_EQ(plugin.generator->getParameter(200), 0.7f) << "the instrument keeps its level";
    EXPECT_EQ(editor->nameField().text(), "Init Program");
}

// ---- Popovers ----

TEST(VoicingSavePopupNames, SynthesizerProgramsCountOnAndDatedVariationsStayShort) {
    // The two spaces in "Bass  3" are meant: a number that was counted on is written after two
    // spaces, one that is added to a bare name after one.
    const std::vector<std::string> taken{"Bass 2", "Bass  3", "Lead", "Lead 1", "Pad", "Pad 9"};
    const auto isTaken = [&](const std::string& n) {
        return std::find(taken.begin(), taken.end(), n) != taken.end();
    };
    struct Case {
        const char* name;
        const char* expected;
    };
    // "Bass 2" is taken, so it counts on to "Bass  3", also taken, and ends at "Bass  4". "Lead"
    // skips the taken "Lead 1" and becomes "Lead 2". "Pad 9" goes to "Pad  10", so the number may
    // grow a digit. "Free" and "Pad 8" are not taken and stay as they are.
    for (const Case& c : {Case{"Bass 2", "Bass  4"}, Case{"Lead", "Lead 2"}, Case{"Pad", "Pad 1"},
                          Case{"Free", "Free"}, Case{"Pad 9", "Pad  10"}, Case{"Pad 8", "Pad 8"}})
        EXPECT_EQ(BramelVoicingEditorSavePopup::uniqueProgramName(c.name, isTaken), c.expected) << c.name;
    const auto date = std::chrono::system_clock::now();
    // The name has 23 characters, so even a dash and one digit would pass the limit of 24. The
    // result has to be cut whatever today's date is.
    EXPECT_LE(BramelVoicingEditorSavePopup::datedVariationName("A long synthesizer name", date).size(), 24u);
    // A cut never splits a character: 22 "é" are 44 bytes, 31 characters with the date.
    const std::string accents = [] {
        std::string s;
        for (int i = 0; i < 22; ++i)
            s += "\xC3\xA9";
        return s;
    }();
    const std::string cut = BramelVoicingEditorSavePopup::datedVariationName(accents, date);
    EXPECT_TRUE(isValidUtf8(cut));
    // The size is in bytes while the limit counts characters: 46 bytes are right here, although
    // the ASCII name above may not exceed 24.
    EXPECT_EQ(cut.size(), 44u + 2u); // 22 accents and "-" and one digit make 24 characters
}

TEST_F(SynthesizerEditor, AddNumbersTakenNamesOnTheRealProgramLayer) {
    open(*instruments, BramelInstrumentVA, BramelVoicingEditorViewController::kModeProgram);
    // The initial program is row 0, so "Bass 2" becomes row 1 and "Lead" row 2, the rows loaded
    // below.
    add(vesk::uilayer::kPresetTypeFactory, "Bass 2", "Bass 2 var");
    add(vesk::uilayer::kPresetTypeFactory, "Lead", "Lead var");
    // Built by hand and not through the editor's Save button, which is what keeps it from writing
    // a macro file.
    auto popup = std::make_shared<BramelVoicingEditorSavePopup>();
    popup->setEditorMode(0);
    popup->setProgramLayer(&layer());
    layer().LoadProgram(programs(), 1);
    popup->addButtonPushed();
    EXPECT_EQ(layer().GetCurrentProgramDescriptor().Program.ProgramName, "Bass  3");
    layer().LoadProgram(programs(), 2);
    popup->addButtonPushed();
    EXPECT_EQ(layer().GetCurrentProgramDescriptor().Program.ProgramName, "Lead 1");
    // Three programs before and one more for each of the two Add presses. Nothing was overwritten.
    EXPECT_EQ(layer().GetProgramCount(programs()), 5);
    EXPECT_LE(layer().GetCurrentProgramDescriptor().Program.VariationName.size(), 24u);
    // No file saved: the popover was not opened from the Save button.
    settleBackground();
    for (const auto& f : fs::directory_iterator(documents.path()))
        EXPECT_TRUE(f.is_directory()) << f.path();
}

TEST_F(SampleEditor, VariationNamesMustDifferButARowKeepsItsOwn) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeVariation);
    add(vesk::uilayer::kPresetTypeVariation, "", "Second");
    editor->saveButtonPushed();
    auto* nav = dynamic_cast<NavigationController*>(navigation->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* popup = dynamic_cast<BramelVoicingEditorSavePopup*>(nav->topViewController());
    ASSERT_NE(popup, nullptr);
    // The current variation "Second" (row 1) over row 0: refused.
    layer().LoadProgramForEditing(variations(), 1);
    popup->selectRow(0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "Each variation should have different name.");
    answer("OK");
    // Over its own row: asked, then stored.
    popup->selectRow(1);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Save Variation");
    answer("OK");
    EXPECT_EQ(entry(variations(), 1).Program.VariationName, "Second");
    // Still two variations: the row was overwritten, not added again.
    EXPECT_EQ(layer().GetProgramCount(variations()), 2);
}

TEST_F(SampleEditor, ReturnWithNothingSelectedLoadsRowZeroAndListPopoversSaveNoFile) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    add(vesk::uilayer::kPresetTypeFactory, "Second Program", "Init Variation");
    // Loads row 1 first, so that ending on "Init Program" shows that Return really loaded row 0.
    layer().LoadProgram(programs(), 1);
    auto load = std::make_shared<BramelVoicingEditorLoadPopup>();
    load->setEditorMode(0);
    load->setProgramLayer(&layer());
    window->addSubview(load->view());
    // Clears the selection, the state in which Return has no row of its own and falls back to the
    // first.
    load->tableView().selectRow(std::nullopt, false, ScrollPosition::None);
    load->enterPressed();
    EXPECT_EQ(load->selectedIndex(), 0);
    EXPECT_EQ(layer().GetCurrentProgramDescriptor().Program.ProgramName, "Init Program");
    load->view()->removeFromSuperview();

    for (std::int32_t mode : {0, 1}) {
        editor->openListPopover(mode);
        auto* nav = dynamic_cast<NavigationController*>(navigation->presentedViewController());
        ASSERT_NE(nav, nullptr);
        auto* popup = dynamic_cast<BramelVoicingEditorSavePopup*>(nav->topViewController());
        ASSERT_NE(popup, nullptr);
        // From the list popover a row is stored in the layer only. The same popover class opened
        // with the Save button also writes the macro file.
        EXPECT_FALSE(popup->saveMacroAsFile());
        popup->selectRow(0);
        answer("OK");
        // The popover has to go before the next round, or presentedViewController() would still
        // return the one from mode 0.
        navigation->dismiss(false);
        clock.advance(0.5);
    }
    settleBackground();
    EXPECT_FALSE(fs::exists(documents.path() / "Dorvale.BramelEPiano"));
    for (const auto& f : fs::directory_iterator(documents.path()))
        EXPECT_TRUE(f.is_directory()) << f.path();
}

// ---- Batch tools ----

TEST_F(SynthesizerEditor, NameChecksReportDuplicatesExceptTheAllowedSynthesizerName) {
    open(*instruments, BramelInstrumentVA, BramelVoicingEditorViewController::kModeNormal);
    // Two programs share the one variation name that may occur twice, so the check has a real
    // duplicate to pass over in silence.
    add(vesk::uilayer::kPresetTypeFactory, "Suction 1", BramelVoicingEditorViewController::kAllowedDuplicate);
    add(vesk::uilayer::kPresetTypeFactory, "Suction 2", BramelVoicingEditorViewController::kAllowedDuplicate);
    // The same variation name on the synthesizer and the electric piano.
    add(vesk::uilayer::kPresetTypeVariation, "", "Shared Name");
    // Moves only the layer to the electric piano while the editor stays on the synthesizer. The
    // check compares names across instruments, so the second "Shared Name" has to sit in another
    // one.
    layer().SetCurrentInstrument(BramelInstrumentEPiano);
    layer().InitProgram(false);
    add(vesk::uilayer::kPresetTypeVariation, "", "Shared Name");
    layer().SetCurrentInstrument(BramelInstrumentVA);
    std::string out = runBatch([&] { EXPECT_TRUE(editor->variationNameCheck()); });
    // rfind with position 0 can match only at the start, so a result of 0 means that the output
    // begins with this line.
    EXPECT_EQ(out.rfind("[variationNameCheck] start\n", 0), 0u) << out;
    EXPECT_NE(out.find("[warning] duplication found : Shared Name\n"), std::string::npos) << out;
    // The allowed name must not appear at all, not even in a line without the warning.
    EXPECT_EQ(out.find(BramelVoicingEditorViewController::kAllowedDuplicate), std::string::npos) << out;
    EXPECT_NE(out.find("\n[variationNameCheck] end\n"), std::string::npos) << out;
    out = runBatch([&] { EXPECT_TRUE(editor->programNameCheck()); });
    EXPECT_NE(out.find("[program name check] start\n"), std::string::npos);
    // The synthesizer and the electric piano were both initialized, so "Init Program" exists twice
    // without being added here.
    EXPECT_NE(out.find("[warning] duplication found : Init Program\n"), std::string::npos) << out;
}

TEST_F(SampleEditor, UpdateVariationNameAndPackageIdsStepOnTheMainQueue) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    // The packages used below are registered first, so that the batches assign ids the layer
    // knows.
    for (const vesk::uilayer::PackageDescriptor p : {vesk::uilayer::PackageDescriptor{1, 3}, {2, 7}, {1, 5}})
        layer().RegisterPackage(p);
    add(vesk::uilayer::kPresetTypeFactory, "Grand", "Init Variation", 1, 1, 3);
    // Together with the initial program and "Grand" this makes six programs, rows 0 to 5.
    for (int i = 0; i < 4; ++i)
        add(vesk::uilayer::kPresetTypeFactory, "P" + std::to_string(i), "Init Variation");
    // A task queued meanwhile runs between two steps.
    bool ran = false;
    std::string out = runBatch([&] {
        editor->setUniqueVariationName();
        EXPECT_TRUE(editor->isBusy());
        // Queued after the batch has begun. Seeing isRunning() inside the task shows that the
        // batch gives the main queue back between steps and does not run through in one go.
        MainQueue::async([&] {
            ran = true;
            EXPECT_TRUE(editor->batchRunner().isRunning());
        });
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(editor->isBusy());
    // The unique name is the program's name followed by its company and package ids: "Grand", 1
    // and 3 give "Grand13". The entry is found by name, so the check doesn't depend on its row.
    EXPECT_EQ(entry(programs(), layer().FindProgram(programs(), vesk::uilayer::ProgramNameQuery("Grand")))
                  .Program.VariationName,
              "Grand13");
    expectGolden(out, "update-variation-name");

    // Without a target list each program and variation gets package 7, which is also the starting
    // point for the next step.
    out = runBatch([&] { editor->setPackageInfo(type, 2, 7); });
    for (std::int32_t i = 0; i < layer().GetProgramCount(programs()); ++i)
        EXPECT_EQ(entry(programs(), i).Program.Package.PackageID, 7);
    EXPECT_EQ(entry(variations(), 0).Program.Package.PackageID, 7);
    expectGolden(out, "set-package-all");

    // Rows 3 and 5 exist, row 99 doesn't. The unknown row is passed over and the other programs
    // keep package 7 from the step before.
    out = runBatch([&] { editor->setProgramPackageInfo(type, 1, 5, {3, 5, 99}); });
    for (std::int32_t i = 0; i < layer().GetProgramCount(programs()); ++i)
        EXPECT_EQ(entry(programs(), i).Program.Package.PackageID, i == 3 || i == 5 ? 5 : 7) << i;
    expectGolden(out, "set-package-target");
}

TEST_F(SampleEditor, ThePackageDialogReadsItsFieldsAndSplitsTheTarget) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    layer().RegisterPackage({3, 9});
    for (int i = 0; i < 6; ++i)
        add(vesk::uilayer::kPresetTypeFactory, "Q" + std::to_string(i), "Init Variation");
    editor->openPackageDialog();
    // The walk of alert() is repeated here because the dialog is looked for under its own class,
    // not as an AlertController.
    ViewController* top = navigation.get();
    while (top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    auto* dialog = dynamic_cast<BramelCustomSettingsAlertController*>(top);
    ASSERT_NE(dialog, nullptr);
    // The three fields are, in order, the company, the package and the target rows.
    ASSERT_EQ(dialog->datasource().size(), 3u);
    const auto field = [&](std::size_t i) {
        return std::dynamic_pointer_cast<TextField>(dialog->datasource()[i].component);
    };
    EXPECT_EQ(field(2)->placeholder(), "blank means all");
    field(0)->setText("3");
    field(1)->setText("9");
    field(2)->setText("3,5");
    // The handler starts the batch, so it has to run inside runBatch for the output to be captured
    // and the clock stepped.
    const std::string out = runBatch([&] { dialog->processHandler(); });
    // Targets are row numbers with the initial program as row 0, so row 3 is "Q2" and row 5 is
    // "Q4". The odd "from 1 to from 9" is what the tool prints and is compared letter for letter.
    EXPECT_EQ(out, "Processing programs\n003 Program Q2 : pkg from 1 to from 9.\n005 Program Q4 : pkg from 1 "
                   "to from 9.\n");
    // Row 0 is the initial program with package {0, 0}, the added ones carry {1, 1} from add(),
    // and only rows 3 and 5 change to {3, 9}.
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(entry(programs(), i).Program.Package,
                  (i == 3 || i == 5 ? vesk::uilayer::PackageDescriptor{3, 9}
                                    : vesk::uilayer::PackageDescriptor{i == 0 ? 0 : 1, i == 0 ? 0 : 1}))
            << i;
}

TEST_F(SampleEditor, StoringAProgramCopiesTheCategoryOfItsVariationOrKeepsItsOwn) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeProgram);
    add(vesk::uilayer::kPresetTypeVariation, "", "Organ-ish", 4);
    // The program starts in category 2 and its variation in category 4, so the result shows which
    // of the two was stored.
    add(vesk::uilayer::kPresetTypeFactory, "Over Organ", "Organ-ish", 2);
    layer().LoadProgram(programs(), 1);
    render();
    editor->saveButtonPushed();
    auto* nav = dynamic_cast<NavigationController*>(navigation->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* popup = dynamic_cast<BramelVoicingEditorSavePopup*>(nav->topViewController());
    ASSERT_NE(popup, nullptr);
    // The program is stored over its own row, and the question names the variation because its
    // category will replace the program's.
    popup->selectRow(1);
    ASSERT_NE(alert(), nullptr);
    EXPECT_NE(alert()->message().find("because the Variation in use is Organ-ish"), std::string::npos)
        << alert()->message();
    answer("OK");
    EXPECT_EQ(
        entry(programs(), layer().FindProgram(programs(), vesk::uilayer::ProgramNameQuery("Over Organ")))
            .Program.CategoryID,
        4);

    // No variation of the current name: the category stays and the question leaves it out.
    TotalDescriptor d = layer().GetCurrentProgramDescriptor();
    d.Program.VariationName = "Nowhere";
    d.Program.CategoryID = 6;
    layer().SetCurrentProgramDescriptor(d);
    const std::int32_t row = layer().FindProgram(programs(), vesk::uilayer::ProgramNameQuery("Over Organ"));
    popup->selectRow(row);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "Sure to overwrite?");
    answer("OK");
    EXPECT_EQ(
        entry(programs(), layer().FindProgram(programs(), vesk::uilayer::ProgramNameQuery("Over Organ")))
            .Program.CategoryID,
        6);
}

TEST_F(SampleEditor, MergeMacroKeepsTheStoredEntriesAndWritesThemIntoTheLoadedFile) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    add(vesk::uilayer::kPresetTypeFactory, "Mine", "Init Variation");
    // "Other" is written with two programs and one variation. "Extra" is added only afterwards, so
    // it exists in memory and not in the file.
    editor->processSave("Other");
    ASSERT_TRUE(waitForFile(documents.path() / "Other.BramelEPiano"));
    add(vesk::uilayer::kPresetTypeFactory, "Extra", "Init Variation");
    auto entries = editor->actionMenuEntries();
    ASSERT_EQ(entries[4].title, "! Merge Macro");
    entries[4].handler();
    // The handler only opens the loader and sets load mode 2. That mode makes the file selection
    // below merge, so the handler has to run first.
    EXPECT_EQ(editor->loadMode(), 2);
    auto* nav = dynamic_cast<NavigationController*>(navigation->presentedViewController());
    ASSERT_NE(nav, nullptr);
    auto* loader =
        dynamic_cast<vesk::morv::PXMockPindleContentLoaderViewController*>(nav->topViewController());
    ASSERT_NE(loader, nullptr);
    // Selecting the file starts the merge as a batch: the programs in memory are set aside, the
    // file is loaded, and the kept ones are written after its own.
    const std::string out = runBatch(
        [&] { editor->loadViewFileSelected(*loader, (documents.path() / "Other.BramelEPiano").string()); });
    EXPECT_NE(out.find("Loading Extra ...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Saving Extra ...\n"), std::string::npos) << out;
    EXPECT_EQ(component().programFileName, "Other");
    // The file's two programs and its variation, then the three kept programs and the kept variation.
    EXPECT_EQ(layer().GetProgramCount(programs()), 5);
    // One variation from the file and one kept. Entries of the same name are not joined, so the
    // initial program and "Mine" are also in the list twice.
    EXPECT_EQ(layer().GetProgramCount(variations()), 2);
    EXPECT_GE(layer().FindProgram(programs(), vesk::uilayer::ProgramNameQuery("Extra")), 0);
    EXPECT_FALSE(editor->isBusy());
}

TEST_F(SampleEditor, VariationToProgramTurnsCategoryZeroIntoSeven) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    // A variation without a category. The conversion makes a program named after it, which is how
    // it is found below.
    add(vesk::uilayer::kPresetTypeVariation, "", "No Category", 0);
    const std::string out = runBatch([&] { editor->processV2P(type); });
    const std::int32_t i = layer().FindProgram(programs(), vesk::uilayer::ProgramNameQuery("No Category"));
    ASSERT_GE(i, 0);
    // Category 0 is not carried over to the program but becomes 7.
    EXPECT_EQ(entry(programs(), i).Program.CategoryID, 7);
    expectGolden(out, "variation-to-program");
}

// ---- Exports ----

TEST(VoicingExportText, CsvQuotesCellsAndCutsFallOnCharacters) {
    EXPECT_EQ(csvCell("plain"), "plain");
    EXPECT_EQ(csvCell("a,b"), "\"a,b\"");
    // Quotes inside a cell are doubled and the whole cell is then put in quotes, so a cell of 8
    // characters with two quotes grows to 12.
    EXPECT_EQ(csvCell("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvCell("two\nlines"), "\"two\nlines\"");
    // 17 letters with a limit of 16 bytes: only the last one goes.
    EXPECT_EQ(cutToBytes("abcdefghijklmnopq", 16), "abcdefghijklmnop");
    // 15 ASCII bytes and a two-byte character: the character goes whole.
    EXPECT_EQ(cutToBytes("abcdefghijklmno\xC3\xA9", 16), "abcdefghijklmno");

    CsvTable table;
    table.knobs = {
        {"None", false}, {"Drive", false}, {"Tone", true}, {"Mod Fx Type", false}, {"Ambi Fx Type", false}};
    table.parameterNames = {"Level", "Pan"};
    // These two are indexes into parameterNames and into each entry's displays, so the first entry
    // shows "Chorus" for the modulation and "Hall" for the ambience.
    table.modulationTypeParameter = 0;
    table.ambienceTypeParameter = 1;
    CsvEntry program;
    program.descriptor.Program = {0, 0, 1, {1, 1}, "Warm, Soft", "Base"};
    program.displays = {"Chorus", "Hall"};
    program.knobs = {0, 0.5f, 1.0f, 0, 0};
    // The variation copies the program's values, so any difference between the two columns comes
    // from the preset type alone.
    CsvEntry variation = program;
    variation.descriptor.Program.PresetType = 1;
    variation.descriptor.Program.ProgramName = "";
    // A table without entries still gives text, namely the row titles without any value columns.
    expectGolden(voicingCsvText(table), "csv-empty");
    table.entries = {program, variation};
    const std::string text = voicingCsvText(table);
    expectGolden(text, "csv-two-entries");
    EXPECT_NE(text.find("\"Warm, Soft\","), std::string::npos);
    // A knob is written on a scale of 127, so 0.5 gives 63.50. Drive has its flag off, and the
    // variation's column then shows "x 63" in place of a plain value.
    EXPECT_NE(text.find("1. Drive,63.50,x 63,\n"), std::string::npos) << text;
    // Tone has its flag on, so program and variation both show the plain value, 1.0 times 127.
    EXPECT_NE(text.find("2. Tone,127.00,127.00,\n"), std::string::npos) << text;
}

TEST_F(SampleEditor, CsvExportWritesEveryEntryOfTheInstrument) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    add(vesk::uilayer::kPresetTypeFactory, "With, Comma", "Init Variation");
    editor->popAlert(BramelVoicingEditorViewController::kAlertExportCsv);
    EXPECT_EQ(alert()->title(), "Export CSV");
    // OK starts the export batch, so the answer itself is given inside runBatch. The file is read
    // right after the batch ends, without waiting for a background write.
    runBatch([&] { answer("OK"); });
    const std::string csv = readFile(documents.path() / "BramelEPiano.csv");
    ASSERT_FALSE(csv.empty());
    std::istringstream lines(csv);
    std::vector<std::string> rows;
    // Splitting at line ends is enough here because no cell in this export is expected to hold a
    // line break, which would add to the count.
    for (std::string l; std::getline(lines, l);)
        rows.push_back(l);
    const std::int32_t knobs = set->uilayer(type).GetKnobCount();
    const std::int32_t parameters = set->plugin(type).generator->numParameters();
    // Six rows that don't depend on the instrument, one row per knob and one per parameter. The
    // minus one is for the knob at index 0, which gets no row.
    EXPECT_EQ(rows.size(), std::size_t(6 + knobs - 1 + parameters));
    // One column per entry: the initial program, the added program and the initial variation, each
    // closed by a comma.
    EXPECT_EQ(rows[0], "Preset Type,Program,Program,Variation,");
    EXPECT_NE(rows[1].find(",\"With, Comma\","), std::string::npos) << rows[1];
}

TEST_F(SampleEditor, PindleExportRefusesWrongAssignsAndReadsBackThroughTheImporter) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    auto assigns = editor->dspAssigns();
    auto wrong = assigns;
    // One assign too few for the instrument. The export has to notice this before it starts the
    // batch.
    wrong[type].pop_back();
    editor->setDspAssigns(wrong);
    editor->processExport();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Export Pindle Macro");
    EXPECT_FALSE(editor->batchRunner().isRunning());
    answer("OK");

    // Puts the right assigns back, as the refusal left the wrong ones in the editor.
    editor->setDspAssigns(assigns);
    add(vesk::uilayer::kPresetTypeFactory, "Second", "Init Variation");
    const std::string out = runBatch([&] { editor->processExport(); });
    EXPECT_EQ(out, "Processing Init Program ...\nProcessing Second ...\n");
    const fs::path file = documents.path() / "PindleExport.BramelEPiano";
    ASSERT_TRUE(waitForFile(file));
    // The export works on the layer itself and not on a copy: afterwards the instrument has no
    // variations left and its controls are changed.
    EXPECT_EQ(layer().GetProgramCount(variations()), 0);
    EXPECT_EQ(set->plugin(type).macroController->getControl(56).getStepCount(), 2);
    // Loading the written file back shows that the exported archive is readable and that both
    // programs are in it.
    EXPECT_TRUE(layer().LoadProgramFile(file.string()));
    EXPECT_EQ(layer().GetProgramCount(programs()), 2);
}

TEST_F(SynthesizerEditor, PindleExportRefusesControlsThatDoNotDriveTheirParameter) {
    open(*instruments, BramelInstrumentVA, BramelVoicingEditorViewController::kModeNormal);
    auto& controller = *set->plugin(type).macroController;
    controller.getControl(0).applyValue(0.5f);
    const std::string firstName = controller.getControl(0).getName();
    // Control 12 now drives no parameter, which breaks the one-to-one match the synthesizer export
    // asks for.
    controller.getControl(12).clearCurves();
    editor->processPindleExportVA();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Export Pindle Macro");
    EXPECT_FALSE(editor->batchRunner().isRunning());
    // The refusal comes before any change: the control's name, the single variation and the
    // Documents directory are as they were.
    EXPECT_EQ(controller.getControl(0).getName(), firstName);
    EXPECT_EQ(layer().GetProgramCount(variations()), 1);
    settleBackground();
    EXPECT_FALSE(fs::exists(documents.path() / "PindleExportVA.BramelVA"));
}

// ---- Conversions ----

TEST(VoicingExportText, LissanoListsWriteEightValuesALine) {
    // Nine values are one more than fit a line, so the golden shows a full line of eight and a
    // second line with the last. The other lists cover the empty case and a single value.
    std::vector<std::uint32_t> nine;
    for (std::uint32_t i = 0; i < 9; ++i)
        nine.push_back(0x3F800000u + i);
    expectGolden(lissanoText({nine, {}, {0x1u}, {}}), "lissano");
}

TEST_F(SampleEditor, LayerSplitChangesTheIndexRangesThatExist) {
    open(*instruments, BramelInstrumentSample, BramelVoicingEditorViewController::kModeNormal);
    // The split assigns package 14 from index 63 on, so that package is registered first.
    layer().RegisterPackage({1, 14});
    // 69 variations and the initial one make 70 rows, and "V" plus the row number is the name. The
    // last range is then only partly filled, with rows 63 to 69.
    for (int i = 1; i < 70; ++i)
        add(vesk::uilayer::kPresetTypeVariation, "", "V" + std::to_string(i));
    ASSERT_EQ(layer().GetProgramCount(variations()), 70);
    const std::string out = runBatch([&] { editor->setLayerSplit(); });
    // Rows 63 to 69 move to package 14. Below that the packages stay as they were: 0 for the
    // initial variation and 1 for the added ones.
    for (std::int32_t i = 0; i < 70; ++i)
        EXPECT_EQ(entry(variations(), i).Program.Package.PackageID, i >= 63 ? 14 : i == 0 ? 0 : 1) << i;
    EXPECT_EQ(out.rfind("Processing variations\nVariation V63 : pkg from 1 to from 14.\n", 0), 0u) << out;
    EXPECT_NE(out.find("Variation V69 : pkg from 1 to from 14.\nProcessing programs\n"), std::string::npos)
        << out;
    EXPECT_TRUE(waitForFile(documents.path() / "type_4_.zip.BramelSample"));
}

TEST_F(SampleEditor, TrimWhiteSpacesStoresOnlyWhatChangesAndMigrateCutsCharacters) {
    open(*instruments, BramelInstrumentSample, BramelVoicingEditorViewController::kModeNormal);
    // A space in front and a tab behind, so both ends and both kinds of white space are covered.
    add(vesk::uilayer::kPresetTypeFactory, " Padded\t", "Init Variation");
    std::string out = runBatch([&] { editor->trimWhiteSpaces(); });
    EXPECT_EQ(out, "Processing programs\nProgramName updates from \" Padded\t\" to from "
                   "\"Padded\".\nProcessing variations\n");
    EXPECT_EQ(entry(programs(), 1).Program.ProgramName, "Padded");
    // The second run has nothing left to change, so it prints its two headings and no update line.
    out = runBatch([&] { editor->trimWhiteSpaces(); });
    EXPECT_EQ(out, "Processing programs\nProcessing variations\n");

    // Migrating removes the first five characters. Here these are five two-byte characters, ten
    // bytes in all; a cut of five bytes would stop in the middle of the third.
    add(vesk::uilayer::kPresetTypeFactory, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9Rest", "Init Variation");
    runBatch([&] { editor->processMigrate(); });
    EXPECT_EQ(entry(programs(), 2).Program.ProgramName, "Rest");
    EXPECT_EQ(entry(programs(), 0).Program.ProgramName, "Program"); // "Init Program" less five characters
}

TEST_F(SampleEditor, LissanoExportOnlyForTheClav) {
    open(*instruments, BramelInstrumentEPiano, BramelVoicingEditorViewController::kModeNormal);
    // On an instrument other than the clav the export does nothing, and no file is written.
    runBatch([&] { editor->processExportLissano(); });
    EXPECT_FALSE(fs::exists(documents.path() / "Lissano.txt"));
    open(*instruments, BramelInstrumentClav, BramelVoicingEditorViewController::kModeNormal);
    layer().RegisterPackage({1, 8});
    // A variation in package 8, which the export picks up. The initial variation gives no
    // "Processing" line in the output below.
    add(vesk::uilayer::kPresetTypeVariation, "", "Clav DA", 1, 1, 8);
    const std::string out = runBatch([&] { editor->processExportLissano(); });
    EXPECT_EQ(out, "Processing Clav DA...\n");
    const std::string text = readFile(documents.path() / "Lissano.txt");
    // The first list in the text is empty and still written, with its braces.
    EXPECT_EQ(text.rfind("{\n\tvector<uint32_t>\n\t({\n\t}", 0), 0u) << text;
    // Some later list does hold values, which shows that the variation's data reached the file.
    // The values themselves are not checked here.
    EXPECT_NE(text.find("\t({\n\t\t0x"), std::string::npos);
}

} // namespace
