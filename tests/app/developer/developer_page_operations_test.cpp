// The developer plug-in page's operations that no control of its own offers: Initialize (asked first,
// then every parameter back to its initial value), the page's program write popover, the program name
// typed into a field, and the macro template (one linear control per parameter, named and stepped from
// its description, written as a bundle); and the program list's macro page and macro removal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/developer/PXMockPluginViewController.h"
#include "app/developer/PXMockProgramViewController.h"
#include "app/developer/PXMockProgramWriteViewController.h"
#include "app/developer/macro/DeveloperProgramName.h"
#include "app/developer/macro/PXMockMacroViewController.h"
#include "core/program/ProgramDescriptor.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/developer/macro/DeveloperMacroTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using vesk::morv::AppPluginComponent;
using vesk::morv::PXMockPluginViewController;

// Drives the developer plug-in page over a real BramelAPiano instance, hosted in a navigation
// controller inside a window. The tests call the page's press and edit methods directly, then read
// the outcome from the shared instance: generator parameters, macro controller, banks, or the
// bundle on disk. Popovers and alerts are found by following the chain of presented controllers
// from the navigation controller, after the test clock has been advanced. The program list test
// puts its own stack into the same window.
class DeveloperPageOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        piano = orvane::testsupport::makeFactoryInstance("BramelAPiano");
        ASSERT_NE(piano, nullptr);
        // The page gets a raw pointer to the instance, so the instance has to be built first and
        // must outlive the page.
        page = std::make_shared<PXMockPluginViewController>(piano.get(), vesk::morv::DeveloperHostContext{});
        navigation = std::make_shared<ui::NavigationController>(page);
        window->setRootViewController(navigation);
        window->layoutNow();
    }
    // Taken down from the outside in: the window lets go of the root, then the page and the
    // navigation controller built around it go, and the instance they point to goes last.
    void TearDown() override {
        window->setRootViewController(nullptr);
        page.reset();
        navigation.reset();
        piano.reset();
    }
    // Looks the title up in the alert shown last, so an alert must already exist. A missing title
    // records a failure and yields a static empty action, which keeps the returned reference
    // valid.
    const ui::AlertAction& action(const std::string& title) {
        for (const auto& a : page->lastAlert()->actions())
            if (a.title == title)
                return a;
        ADD_FAILURE() << "no action " << title;
        static const ui::AlertAction none;
        return none;
    }
    vesk::morv::Generator<float>& generator() { return *piano->plugin->generator; }

    orvane::testing::TemporaryDirectory temporary;
    // Declared after the directory because its initializer uses the directory's path. Members are
    // destroyed in reverse order, so the override also goes before the directory does.
    orvane::testing::ScopedEnvironment tmp{orvane::platform::foundation::kEnvTemporaryDir,
                                           temporary.path().string()};
    orvane::testing::UiTestClock clock;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1024, 768));
    std::unique_ptr<AppPluginComponent> piano;
    std::shared_ptr<PXMockPluginViewController> page;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(DeveloperPageOperationsTest, InitializeAsksAndOkPutsEveryParameterBackToItsInitialValue) {
    // What the generator holds after its own reset.
    auto fresh = orvane::testsupport::makeFactoryInstance("BramelAPiano");
    // The expected values come from a second instance's own reset, not from literals, so the test
    // keeps working when the defaults change.
    fresh->plugin->generator->resetToDefaults();
    std::vector<float> initial;
    for (std::int32_t i = 0; i < fresh->plugin->generator->numParameters(); ++i)
        initial.push_back(fresh->plugin->generator->getParameter(i));
    generator().setParameter(200, 0.25f);
    generator().setParameter(4, 1.0f);
    // Without a value that really differs from its default, the comparison after OK would pass
    // even if nothing had been reset.
    ASSERT_NE(generator().getParameter(200), initial[200]);

    page->initButtonPressed();
    ASSERT_NE(page->lastAlert(), nullptr);
    EXPECT_EQ(page->lastAlert()->title(), "Initialize");
    EXPECT_EQ(page->lastAlert()->message(), "TBD");
    // Cancel is allowed to have no handler, hence the check before it is called; OK is called
    // without one.
    ASSERT_EQ(page->lastAlert()->actions().size(), 2u);
    // Cancel changes nothing.
    if (action("Cancel").handler)
        action("Cancel").handler();
    EXPECT_FLOAT_EQ(generator().getParameter(200), 0.25f);
    action("OK").handler();
    // Compares every parameter and not just the two that were changed, and prints the index of one
    // that was missed.
    for (std::int32_t i = 0; i < generator().numParameters(); ++i)
        EXPECT_FLOAT_EQ(generator().getParameter(i), initial[std::size_t(i)]) << i;
}

TEST_F(DeveloperPageOperationsTest, TheEditedNameBecomesTheCurrentProgramName) {
    auto& controller = *piano->plugin->macroController;
    ui::TextField field;
    // A plain name is replaced whole; an encoded stored name keeps its other fields.
    controller.setProgramName("Plain");
    // The field belongs to no screen; the page takes the new name from the field passed to it.
    field.setText("Bright Hall");
    page->textFieldDidEndEditing(field);
    EXPECT_EQ(controller.getProgramName(), "Bright Hall");
    // Seven fields separated by '#', with the name in the sixth. The text field still holds
    // "Bright Hall", so only "Rock Piano" may change.
    controller.setProgramName("1#0#1#1#1#Rock Piano#Live Rock");
    page->textFieldDidEndEditing(field);
    EXPECT_EQ(controller.getProgramName(), "1#0#1#1#1#Bright Hall#Live Rock");
}

// The names a developer screen shows of stored program names, and what a rename stores.
TEST(DeveloperProgramName, ShowsTheNameFieldOfAStoredNameAndARenameKeepsTheOtherFields) {
    // The shown name serves twice: as the expected display text, and as the input of a rename that
    // must change nothing.
    struct Case {
        const char* stored;
        const char* shown;
        const char* renamedToHall;
    };
    // In the second row "$s" stands for '#' and "$$" for '$', so "A$sB$$C" reads as "A#B$C" and a
    // '#' inside a name is not taken for a separator. A stored name without separators is the name
    // itself, and an empty one simply takes the new name.
    const Case cases[] = {
        {"1#0#1#1#1#Rock Piano#Live Rock", "Rock Piano", "1#0#1#1#1#Hall#Live Rock"},
        {"1#2#3#1#8#A$sB$$C#Var", "A#B$C", "1#2#3#1#8#Hall#Var"},
        {"Grand Hall", "Grand Hall", "Hall"},
        {"", "", "Hall"},
    };
    // The last check in the loop needs decoding and encoding to be exact inverses: renaming the
    // second row to "A#B$C" has to store "A$sB$$C" again.
    for (const Case& c : cases) {
        EXPECT_EQ(vesk::morv::displayedProgramName(c.stored), c.shown) << c.stored;
        EXPECT_EQ(vesk::morv::renamedStoredProgramName(c.stored, "Hall"), c.renamedToHall) << c.stored;
        // Ending an edit without a change leaves the stored name as it was.
        EXPECT_EQ(vesk::morv::renamedStoredProgramName(c.stored, c.shown),
                  std::string(c.stored).empty() ? "" : c.stored);
    }
}

TEST_F(DeveloperPageOperationsTest, MacroTemplateGivesEveryParameterALinearControlAndWritesTheBundle) {
    // One call does both jobs tested here: it rebuilds the controls in the controller and writes
    // the bundle to disk.
    ASSERT_TRUE(page->buildMacroTemplate());
    auto& controller = *piano->plugin->macroController;
    ASSERT_EQ(controller.getNumControls(), std::size_t(generator().numParameters()));
    for (std::int32_t p = 0; p < generator().numParameters(); ++p) {
        // Control p belongs to parameter p, so a single index serves the control, its only curve
        // and the description.
        const auto& control = controller.getControl(std::size_t(p));
        ASSERT_EQ(control.getNumCurves(), 1u) << p;
        EXPECT_EQ(control.getCurve(0).getIndex(), p);
        EXPECT_EQ(control.getCurve(0).getType(), 0) << "linear";
        EXPECT_EQ(control.getCurve(0).getValue(0.0f), 0.0f);
        EXPECT_EQ(control.getCurve(0).getValue(1.0f), 1.0f);
        vesk::morv::ParameterDescription d{};
        ASSERT_TRUE(generator().getParameterDescription(p, d));
        // strnlen stops at the end of the array in case the name fills it without a terminator;
        // the control then keeps at most 16 characters of it.
        EXPECT_EQ(control.getName(), std::string(d.name, strnlen(d.name, sizeof d.name)).substr(0, 16)) << p;
        // Counts positions, both ends included: a step of 0.25 gives ceil(4) + 1 = 5, for 0, 0.25,
        // 0.5, 0.75 and 1. A step of zero or less gives a count of 0.
        const std::int32_t steps =
            d.step > 0 ? static_cast<std::int32_t>(std::ceil(1.0 / double(d.step)) + 1.0) : 0;
        EXPECT_EQ(control.getStepCount(), steps) << p;
    }
    // Every bank's records follow the control count.
    for (std::size_t b = 0; b < 2; ++b)
        for (std::size_t r = 0; r < controller.getBank(b).getNumPrograms(); ++r)
            EXPECT_EQ(controller.getBank(b).getProgramValues(r).size(), controller.getNumControls());
    // The bundle lands in a folder named after the plug-in, under the temporary directory the
    // fixture set through the environment.
    const fs::path bundle = temporary.path() / "BramelAPiano";
    for (const char* file : {"readme.json", "program.bin", "macro.bin"})
        EXPECT_TRUE(fs::exists(bundle / file)) << file;
}

TEST_F(DeveloperPageOperationsTest, WriteButtonTogglesTheProgramWritePopover) {
    // Follows the presented controllers to the topmost one and returns its write list, or null.
    // With nothing presented the walk ends at the page's own navigation controller, whose first
    // controller is the plug-in page, so the cast gives null and "closed" needs no separate check.
    const auto shownWriteList = [&]() -> vesk::morv::PXMockProgramWriteViewController* {
        ui::ViewController* top = navigation.get();
        while (top->presentedViewController() != nullptr)
            top = top->presentedViewController();
        auto* nav = dynamic_cast<ui::NavigationController*>(top);
        if (nav == nullptr || nav->viewControllers().empty())
            return nullptr;
        return dynamic_cast<vesk::morv::PXMockProgramWriteViewController*>(
            nav->viewControllers().front().get());
    };
    page->writeButtonPressed();
    // Gives the presentation a second of test time before the chain is inspected; the closing
    // below gets the same.
    clock.advance(1.0);
    auto* list = shownWriteList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->plugin(), piano->plugin.get());
    page->writeButtonPressed();
    clock.advance(1.0);
    EXPECT_EQ(shownWriteList(), nullptr) << "a second press closes it";
}

// The write list as the user reads and uses it: the bank's programs by their names (not their stored
// encodings), and a row written through its confirmation that then shows the written program's name.
TEST_F(DeveloperPageOperationsTest, TheWriteListShowsProgramNamesAndAWrittenRowTheWrittenName) {
    const auto& bank = piano->plugin->macroController->getBank(0);
    ASSERT_GT(bank.getNumPrograms(), 2u);
    // Bank names are stored encoded, so the expected row text is taken from the decoded name
    // field.
    const std::string name = vesk::uilayer::ProgramDescriptor::DecodeName(bank.getProgramName(1)).ProgramName;
    ASSERT_FALSE(name.empty()) << "the factory bank stores encoded names: " << bank.getProgramName(1);
    page->writeButtonPressed();
    clock.advance(1.0);
    ui::ViewController* top = navigation.get();
    while (top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    auto* nav = dynamic_cast<ui::NavigationController*>(top);
    ASSERT_NE(nav, nullptr);
    auto* list =
        dynamic_cast<vesk::morv::PXMockProgramWriteViewController*>(nav->viewControllers().front().get());
    ASSERT_NE(list, nullptr);
    // The popover's table is laid out before it is asked for a cell.
    window->layoutNow();
    auto cell = list->tableView().cellForRow(ui::IndexPath{0, 1});
    ASSERT_NE(cell, nullptr);
    // Rows read as index, " : " and name, with the index counted from 0, so the second row starts
    // with "1".
    EXPECT_EQ(cell->textLabel().text(), "1 : " + name);

    // Selecting a row does not write yet: it puts a confirmation on top of the list, which is why
    // the chain is walked again.
    list->selectRow(1);
    clock.advance(1.0);
    top = navigation.get();
    while (top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    auto* alert = dynamic_cast<ui::AlertController*>(top);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), vesk::morv::PXMockProgramWriteViewController::kConfirmTitle);
    alert->performAction(0); // "OK"
    clock.advance(1.0);
    // Asked for again, so that the check does not rest on the cell object from before the write.
    // The row must now show the controller's current program name instead of the bank's earlier
    // one.
    cell = list->tableView().cellForRow(ui::IndexPath{0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel().text(),
              "1 : " + vesk::morv::displayedProgramName(piano->plugin->macroController->getProgramName()));
}

TEST_F(DeveloperPageOperationsTest, ProgramListShowsTheMacroPageAndRemovesAMacro) {
    auto list = std::make_shared<vesk::morv::PXMockProgramViewController>(piano.get());
    auto stack = std::make_shared<ui::NavigationController>(list);
    // Replaces the fixture's page as the window's root; TearDown detaches whichever root is set.
    window->setRootViewController(stack);
    window->layoutNow();
    // This local hides the fixture's member of the same name for the rest of the test.
    auto page = list->showMacro();
    ASSERT_NE(page, nullptr);
    clock.advance(1.0);
    EXPECT_EQ(stack->viewControllers().back(), page);
    auto* macro = dynamic_cast<vesk::morv::PXMockMacroViewController*>(page.get());
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->plugin(), piano->plugin.get());

    // Five named macros and two programs.
    orvane::testsupport::resetMacros(*piano->plugin, 5);
    auto& controller = *piano->plugin->macroController;
    for (std::size_t m = 0; m < 5; ++m)
        orvane::testsupport::nameMacro(controller.getControl(m), "Macro " + std::to_string(m));
    // One value per macro, in macro order. The values within a program all differ, so the results
    // below show exactly which column was removed.
    orvane::testsupport::addProgram(*piano->plugin, 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    orvane::testsupport::addProgram(*piano->plugin, 0, {0.5f, 0.4f, 0.3f, 0.2f, 0.1f});
    const std::size_t before = controller.getNumControls();
    const std::string second = controller.getControl(2).getName();
    ASSERT_TRUE(list->itemRemoved(1));
    EXPECT_EQ(controller.getNumControls(), before - 1);
    // The macros after the removed one move down by one, so the former macro 2 now answers at
    // index 1.
    EXPECT_EQ(controller.getControl(1).getName(), second);
    ASSERT_EQ(controller.getBank(0).getNumPrograms(), 2u);
    // Removing macro 1 takes the second value out of each program: 0.2 from the first and 0.4 from
    // the second. Exact comparison holds because the values are only moved, never recalculated.
    EXPECT_EQ(controller.getBank(0).getProgramValues(0), (std::vector<float>{0.1f, 0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(controller.getBank(0).getProgramValues(1), (std::vector<float>{0.5f, 0.3f, 0.2f, 0.1f}));
    // With five macros at the start this asks for row 10. Indexes past the end and negative ones
    // are refused and leave the count alone.
    EXPECT_FALSE(list->itemRemoved(static_cast<long>(before + 5)));
    EXPECT_FALSE(list->itemRemoved(-1));
    EXPECT_EQ(controller.getNumControls(), before - 1);
}

} // namespace
