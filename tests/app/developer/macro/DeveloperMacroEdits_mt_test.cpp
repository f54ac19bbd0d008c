// The developer macro screens' in-place edits (macros added, deleted and moved, curves swapped and
// reshaped, quantized lists rewritten) on a real instance while the engine renders it on the offline
// device in real time, with macro values and notes arriving all the while: every edit pauses the
// output, so the render thread never applies a value through a curve or macro being changed.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "app/developer/macro/BramelMockKeyboardViewController.h"
#include "app/developer/macro/MacroCurveTypes.h"
#include "platform/dispatch/HostClock.h"
#include "tests/app/developer/macro/DeveloperMacroTestSupport.h"

using namespace vesk::morv;
using orvane::platform::audio::OfflineAudioDevice;
using orvane::testsupport::EngineRig;
using orvane::testsupport::waitUntil;

// Edits macros on the test thread for four seconds while the engine renders the same instance in
// real time. Each pass makes one kind of change through the editor, or presses a key, and then
// sends a value to every macro. The editor's gate stops the output around edits, and the test
// checks afterwards that it did stop, that it runs again, and that the bank records still match
// the number of macros.
TEST(DeveloperMacroEditThreads, StructuralEditsPauseTheRenderingInstance) {
    EngineRig rig(OfflineAudioDevice::Mode::RealTime);
    AppPluginComponent* placed = rig.place("BramelAPiano");
    ASSERT_NE(placed, nullptr);
    AppPluginControllable& plugin = *placed->plugin;
    // Shared with the editor, so the test can read afterwards how often the edits stopped the
    // output.
    auto gate = std::make_shared<MacroEditGate>(&rig.output());
    auto editor = std::make_shared<MacroEditor>(&plugin, gate);
    DeveloperController& macros = *editor->controller();
    const std::int32_t parameters = plugin.generator->numParameters();
    ASSERT_GT(parameters, 8);
    ASSERT_TRUE(rig.output().isRunning());

    BramelMockKeyboardViewController keyboard(placed, &rig.engine());
    // A fixed seed repeats the same sequence of choices, although the number of passes still
    // depends on the machine's speed.
    std::mt19937 random(74);
    // Returns an index from 0 to count - 1. The count must not be 0, since the unsigned
    // subtraction would wrap around.
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const unsigned long callbacksBefore = rig.device().callbackCount();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    long edits = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Tops the list up by one when it is short, so there is always at least one macro to pick,
        // even right after a removal.
        if (macros.getNumControls() < 4) {
            editor->addMacro();
        }
        const std::size_t count = macros.getNumControls();
        const std::size_t target = pick(count);
        // Fetched anew in each pass because macros are added, removed and moved. The cases that
        // use the reference change only curves, quantized values or the program name, not the list
        // of macros.
        DeveloperMacro& macro = macros.getControl(target);
        const auto parameter = static_cast<std::int32_t>(pick(static_cast<std::size_t>(parameters)));
        switch (edits % 7) {
        case 0:
            editor->addMacro();
            break;
        case 1:
            editor->removeMacro(target);
            break;
        case 2:
            editor->moveMacro(target, pick(count));
            break;
        case 3:
            // Subtracting 1 shifts the picked range to -1 through kTypeCount - 2, so the type -1
            // is exercised as well.
            editor->chooseCurveType(macro, parameter, static_cast<int>(pick(macrocurves::kTypeCount)) - 1,
                                    0.1f, 0.9f);
            break;
        case 4:
            // The curve has to be quantized before values are appended. The two appends guarantee
            // that indexes 0 and 1 exist for the move, the change and the removal that follow.
            editor->chooseCurveType(macro, parameter, macrocurves::kQuantizedType, 0.0f, 1.0f);
            editor->appendQuantizedValue(macro, parameter, 0.25f);
            editor->appendQuantizedValue(macro, parameter, 0.75f);
            editor->moveQuantizedValue(macro, parameter, 0, 1);
            editor->setQuantizedValue(macro, parameter, 0, 0.5f);
            editor->removeQuantizedValue(macro, parameter, 1);
            break;
        case 5:
            editor->chooseCurveType(macro, parameter, 0, 0.0f, 1.0f);
            editor->setCurveRange(macro, parameter, 0.3f, 0.7f);
            editor->setProgramName("Edit " + std::to_string(edits));
            break;
        default:
            // Keys pressed here stay down until the loop after the edits, so notes pile up while
            // the macros change.
            keyboard.keyDown(static_cast<int>(pick(BramelMockKeyboardViewController::kKeyCount)));
            break;
        }
        ++edits;
        // Values through every macro's curves, as the macro rows send them; the render thread applies them.
        ASSERT_NE(plugin.macroDelegate, nullptr);
        // Follows every edit at once, so values reach curves that have just changed. They run from
        // 0.0 to 0.9 with the pass number: after 17 edits each macro receives 0.7.
        for (std::size_t m = 0; m < macros.getNumControls(); ++m) {
            plugin.macroDelegate->macroValueChanged(
                plugin, static_cast<std::int32_t>(m), static_cast<float>(edits % 10) / 10.0f,
                orvane::platform::dispatch::HostClock::nowNanoseconds(), m % 2 == 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Releases every key, including those never pressed, since the random picks are not recorded.
    for (int key = 0; key < BramelMockKeyboardViewController::kKeyCount; ++key) {
        keyboard.keyUp(key);
    }
    EXPECT_GT(edits, 10);
    EXPECT_GT(gate->stopCount(), 0u) << "the edits found the output running";
    EXPECT_TRUE(rig.output().isRunning()) << "and started it again";
    // Callbacks are compared with the count from before the edits; waiting allows for an output
    // that has only just restarted.
    EXPECT_TRUE(waitUntil([&] { return rig.device().callbackCount() > callbacksBefore + 10; }))
        << "the engine rendered between the edits";
    // A record has a fixed part of 224 plus 4 for each macro, so ten macros give 264. Banks
    // without programs are skipped.
    const std::uint64_t recordSize = 224 + 4 * macros.getNumControls();
    for (std::size_t b = 0; b < DeveloperController::kBankCount; ++b) {
        if (macros.getBank(b).getNumPrograms() > 0) {
            EXPECT_EQ(macros.getBank(b).getRecordSize(), recordSize) << "bank " << b;
        }
    }
}

TEST(DeveloperMacroEditThreads, NestedPausesStopAndStartTheOutputOnce) {
    EngineRig rig(OfflineAudioDevice::Mode::RealTime);
    MacroEditGate gate(&rig.output());
    {
        // The pause lasts as long as this object, so it needs a name: an unnamed temporary would
        // end at the semicolon.
        const MacroEditGate::Pause outer = gate.pause();
        EXPECT_FALSE(rig.output().isRunning());
        {
            const MacroEditGate::Pause inner = gate.pause();
            EXPECT_FALSE(rig.output().isRunning());
        }
        EXPECT_FALSE(rig.output().isRunning()) << "the outer pause still holds";
    }
    EXPECT_TRUE(rig.output().isRunning());
    // Counts real stops, not pauses: the inner pause found the output already stopped and added
    // nothing.
    EXPECT_EQ(gate.stopCount(), 1u);
    // Stopped by hand this time, so the pause below has nothing to stop and must not start the
    // output when it ends.
    rig.output().stop();
    { const MacroEditGate::Pause pause = gate.pause(); }
    EXPECT_FALSE(rig.output().isRunning()) << "a stopped output stays stopped";
    EXPECT_EQ(gate.stopCount(), 1u);
}
