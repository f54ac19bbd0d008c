// The smooth-transition switch may be turned from any thread while the render thread plays notes,
// switches timbres and renders: both app tone generators take it at a block start and keep rendering
// finite sound.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/hosting/AppQTGVst.h"
#include "app/hosting/AppTundrelPlugin.h"
#include "app/hosting/OrvaneSynth.h"
#include "tests/app/hosting/AppToneTestSupport.h"
#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/tonegen/qtg/QTGTestSource.h"

namespace QTG = vesk::bramel::plugin::QTG;
using orvane::testsupport::noteMessage;

namespace {

std::unique_ptr<vesk::morv::Generator<float>> makeSampleBased() {
    // The synth is given a function that builds its tone generator; the sample source made inside
    // it is moved into that generator.
    return std::make_unique<vesk::bramel::OrvaneSynth<QTG::AppQTGVst>>(true, [] {
        auto source = std::make_unique<qtgtest::TestSampleSource>();
        source->multisoundCounts[0] = 1;
        source->library[{0, 0}] = qtgtest::sineMultiSound({48, 60, 72});
        return std::make_unique<QTG::QTGTG>(std::move(source));
    });
}

// Renders 300 blocks of 128 frames on the calling thread while a second thread keeps flipping the
// switch, so a flip can fall at any point of a block.
void renderWhileAnotherThreadToggles(vesk::morv::Generator<float>& generator) {
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        bool on = false;
        while (!done.load(std::memory_order_acquire)) {
            on = !on;
            generator.setSmoothSoundTransition(on);
            std::this_thread::yield();
        }
    });
    orvane::testsupport::StereoBlock block;
    bool finite = true;
    for (int b = 0; b < 300; ++b) {
        block.messages.push_back(noteMessage(b % 2 == 0, 48 + b % 24));
        generator.process2(block.frames(128));
        // Without this the next block would deliver the old notes again.
        block.messages.clear();
        if (b % 5 == 0)
            generator.switchTimbre();
        // Failures collect in one flag that is checked after the join: leaving the function with
        // the toggler still joinable would end the process.
        for (std::size_t i = 0; i < 128; ++i)
            finite = finite && std::isfinite(block.outL[i]);
    }
    // The lambda holds done and the generator by reference, so the thread must be stopped and
    // joined before either goes.
    done.store(true, std::memory_order_release);
    toggler.join();
    EXPECT_TRUE(finite);
}

TEST(SmoothTransitionThreads, SampleBasedTakesTheSwitchFromAnotherThread) {
    auto generator = makeSampleBased();
    renderWhileAnotherThreadToggles(*generator);
}

TEST(SmoothTransitionThreads, SynthesizerTakesTheSwitchFromAnotherThread) {
    vesk::bramel::plugin::va::AppTundrelPlugin plugin;
    renderWhileAnotherThreadToggles(plugin);
}

} // namespace
