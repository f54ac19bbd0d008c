// The render thread plays the real instruments while other threads ask for program changes, restore
// states, turn knobs, read values and change the filters the loads read: no data race (the thread
// sanitizer watches), no lost state machine, and the output stays finite and within [-1, 1].
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/extension/audiounit/PluginRig.h"

namespace {

// Seconds of stress; ORVANE_STRESS_SECONDS asks for a longer run.
int stressSeconds() {
    // atoi gives 0 for text that is not a number, so an unset, unreadable, zero or negative
    // setting ends in the default of 3 seconds.
    const char* value = std::getenv("ORVANE_STRESS_SECONDS");
    const int seconds = value != nullptr ? std::atoi(value) : 0;
    return seconds > 0 ? seconds : 3;
}

// Render, host and screen threads share one layer, each with its own random generator, since
// std::mt19937 must not be shared without locking. Fixed seeds repeat each thread's sequence of
// choices, though not how the threads interleave.
TEST(ProgramLayerThreads, RenderLoadsRestoresAndEditsTogether) {
    plugintest::useContentContainer();
    plugintest::Rig rig({BramelInstrumentEPiano, BramelInstrumentOrgan, BramelInstrumentVA});
    OrvaneAUv3ProgramLayer& layer = *rig.layer;
    // Taken before any thread starts. Afterwards only the host thread reads it, so it needs no
    // lock.
    std::vector<std::uint8_t> state;
    layer.getFullState(state);
    const std::int32_t programs = layer.GetProgramCount(layer.GetMasterProgramFilter());
    // The count is used as a divisor in the host thread. A fatal assertion is also possible only
    // before the threads exist: returning with a joinable std::thread would terminate the process.
    ASSERT_GT(programs, 1);

    std::atomic<bool> stop{false};
    std::atomic<bool> bad{false};
    std::atomic<int> blocks{0};
    std::thread render([&] {
        // 512 samples match the largest block asked for below, 1 + 511. The out pointers refer
        // into these vectors, so they must not be resized while the loop runs.
        std::vector<float> left(512), right(512);
        float* out[2] = {left.data(), right.data()};
        std::mt19937 random(1);
        while (!stop) {
            if (random() % 8 == 0) {
                // Notes run from 48 to 71. The note-offs draw their pitch separately, so some
                // release a note that is not held and some notes sound for many blocks.
                layer.handleNoteOnEvent(static_cast<std::uint8_t>(48 + random() % 24), 100);
            }
            if (random() % 8 == 0) {
                layer.handleNoteOffEvent(static_cast<std::uint8_t>(48 + random() % 24), 0);
            }
            // The instrument is looked up anew on each pass, because the host thread's loads and
            // restores can change it at any time.
            layer.setParameterViaAU(layer.GetCurrentInstrument(), 2,
                                    static_cast<float>(random() % 128) / 127.0f);
            layer.setMIDILearn(static_cast<std::uint8_t>(random() % 128));
            layer.setTempo(100.0f + static_cast<float>(random() % 40));
            const auto frames = static_cast<std::uint32_t>(1 + random() % 512);
            layer.processReplacing(out, frames);
            for (std::uint32_t i = 0; i < frames; ++i) {
                if (!std::isfinite(left[i]) || std::fabs(left[i]) > 1.0f) {
                    // The flag is only ever set, so one bad sample in any block fails the test
                    // after the join.
                    bad = true;
                }
            }
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread host([&] {
        std::mt19937 random(2);
        while (!stop) {
            // About one pass in three restores the saved state and the others load a random
            // program, so both kinds of change meet in either order.
            if (random() % 3 == 0) {
                layer.setFullState(state);
            } else {
                layer.LoadProgram(layer.GetMasterProgramFilter(),
                                  static_cast<std::int32_t>(random() % programs));
            }
            // Saving runs straight after the change request, so it may coincide with a load that
            // is still under way.
            std::vector<std::uint8_t> saved;
            layer.getFullState(saved);
            layer.getGlobalState(saved);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::thread screen([&] {
        std::mt19937 random(3);
        while (!stop) {
            // The type may be out of date by the time it is used below, since the host thread can
            // switch instruments in between. The layer must accept calls for an instrument that is
            // no longer current.
            const auto type = layer.GetCurrentInstrument();
            layer.setParameterViaUI(type, 1 + static_cast<std::int32_t>(random() % 6),
                                    static_cast<float>(random() % 128) / 127.0f);
            // Goes to the synth whichever instrument is playing, so edits also reach one that is
            // not current.
            layer.setRawParameterViaUI(BramelInstrumentVA, 316, static_cast<float>(random() % 128) / 127.0f);
            (void)layer.getParameter(type, 2);
            (void)layer.getStatus(type, 3);
            (void)layer.GetCurrentProgramDescriptor();
            layer.invokeParameterChangeNotification();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(stressSeconds()));
    // Each loop tests the flag at its top and finishes the pass it is in. The threads hold
    // references to locals of this test, so all three must be joined before it returns.
    stop = true;
    render.join();
    host.join();
    screen.join();
    EXPECT_FALSE(bad);
    EXPECT_GT(blocks.load(), 0);
    // With the render thread gone, a last restore still goes through.
    EXPECT_TRUE(layer.setFullState(state));
    // No thread renders any more, so the restore has to finish without the help of a render call
    // and must not leave the state machine at Loading.
    EXPECT_NE(layer.getProgramChangeState(), OrvaneAUv3ProgramLayer::Loading);
}

TEST(ProgramLayerThreads, ScreensChangeFiltersAndPackagesWhileLoadsReadTheVariations) {
    plugintest::useContentContainer();
    plugintest::Rig rig({BramelInstrumentEPiano, BramelInstrumentOrgan, BramelInstrumentVA});
    OrvaneAUv3ProgramLayer& layer = *rig.layer;
    const std::int32_t programs = layer.GetProgramCount(layer.GetMasterProgramFilter());
    ASSERT_GT(programs, 1);
    // Counts the synth's variations, once before the threads start and once after they end, to
    // show that the filter edits left that list as it was.
    const auto variations = [&] {
        return layer.GetProgramCount(layer.GetVariationProgramFilter(BramelInstrumentVA));
    };
    const std::int32_t before = variations();
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread render([&] {
        std::vector<float> left(256), right(256);
        float* out[2] = {left.data(), right.data()};
        while (!stop) {
            layer.processReplacing(out, 256);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::thread host([&] {
        std::mt19937 random(4);
        while (!stop) {
            layer.LoadProgram(layer.GetMasterProgramFilter(), static_cast<std::int32_t>(random() % programs));
            // Counts requests, not successes, as the result of LoadProgram is not looked at.
            ++loads;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::thread screen([&] {
        std::mt19937 random(5);
        const vesk::uilayer::PackageDescriptor extra{7, 77};
        while (!stop) {
            // Selects the preset type that the variation filters hold. The filter is created, read
            // and deleted within one pass by this thread alone, so none pile up.
            auto* filter = layer.CreateProgramFilter([](const auto& d) { return d.Program.PresetType == 1; },
                                                     vesk::uilayer::ProgramFilter::SortTypeName);
            (void)layer.GetProgramCount(filter);
            (void)layer.GetProgramDescriptor(filter, 0);
            vesk::uilayer::CategoryTag tag;
            tag.Type = 1;
            // Covers Cate 0 to 13, so nearly every pass names another entry and replaces the
            // browser's selection.
            tag.Cate = static_cast<std::int32_t>(random() % 14);
            layer.SetBrowserState(tag);
            (void)layer.GetProgramCount(layer.GetBrowserProgramFilter());
            // Each registration is undone in the same pass, so the package list ends as it began.
            // Without that, the final comparison of variation counts would not start from equal
            // conditions.
            layer.RegisterPackage(extra);
            layer.UnregisterPackage(extra);
            layer.DeleteProgramFilter(filter);
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    render.join();
    host.join();
    screen.join();
    EXPECT_GT(loads.load(), 0);
    EXPECT_EQ(variations(), before);
}

} // namespace
