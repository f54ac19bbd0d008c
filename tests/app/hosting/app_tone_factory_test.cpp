// The factory's instruments as the engine drives them: a program change taken from the plug-in's MIDI
// ring switches the timbre and loads the program, then the block renders. With the smooth sound
// transition a held note keeps sounding beside new notes; without it the change cuts the held note.
// The render path (switch, parameter changes, blocks) allocates nothing, takes no waiting lock and
// touches no file.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/ProgramChange.h"
#include "platform/foundation/FoundationConstants.h"
#include "tests/app/hosting/AppToneTestSupport.h"
#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/support/TemporaryDirectory.h"

using orvane::testsupport::keyHz;
using orvane::testsupport::noteMessage;
using orvane::testsupport::toneLevel;
using vesk::morv::AppPluginComponent;

namespace {

constexpr int kFactoryOldKey = 48;
constexpr int kFactoryNewKey = 75; // no harmonic of the old key lies near it (nor of the new one near it)
constexpr std::uint32_t kFactoryBlock = 512;
constexpr std::size_t kWindow = 8192;
constexpr double kAudible = 1e-3;
constexpr auto kDeadline = std::chrono::seconds(30);

class FactoryInstrumentTest : public ::testing::TestWithParam<const char*> {
protected:
    FactoryInstrumentTest()
        : library_(orvane::platform::foundation::kEnvLibraryDir, (temp_ / "Library").string()),
          group_(orvane::platform::foundation::kEnvAppGroupDir, (temp_ / "group").string()) {
        vesk::morv::PXPindleFactory factory;
        vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(factory);
        component = factory.create(GetParam());
        block.messages.reserve(16);
    }
    vesk::morv::Generator<float>& generator() { return *component->plugin->generator; }

    // One block as the engine renders it: a queued program change switches the timbre and loads the
    // program, then the block's messages and parameters go to the generator.
    void renderBlock(std::uint32_t frames) {
        vesk::morv::AppPluginControllable& plugin = *component->plugin;
        vesk::morv::MidiMessage change;
        while (plugin.midiRing->pop(change)) {
            plugin.generator->switchTimbre();
            plugin.macroController->loadProgram(change.extraValue, change.data[1]);
        }
        plugin.generator->process2(block.frames(frames));
        block.messages.clear();
    }
    std::vector<float> render(std::size_t frames) {
        std::vector<float> left;
        while (left.size() < frames) {
            renderBlock(kFactoryBlock);
            left.insert(left.end(), block.outL.begin(), block.outL.begin() + kFactoryBlock);
        }
        return left;
    }
    void play(bool on, int key) { block.messages.push_back(noteMessage(on, key)); }
    // Renders until the last kWindow frames hold the key's tone above `level` (the samples a program
    // names load in the background) or the deadline passes; returns those frames.
    std::vector<float> renderUntilSounding(int key, double level) {
        std::vector<float> window;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            renderBlock(kFactoryBlock);
            window.insert(window.end(), block.outL.begin(), block.outL.begin() + kFactoryBlock);
            if (window.size() > kWindow)
                window.erase(window.begin(), window.begin() + kFactoryBlock);
            if (window.size() == kWindow && toneLevel(window, keyHz(key)) > level)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return window;
    }
    // Holds the old key until it sounds; its level over a whole window.
    double holdOldNote() {
        play(true, kFactoryOldKey);
        renderUntilSounding(kFactoryOldKey, kAudible);
        return toneLevel(render(kWindow), keyHz(kFactoryOldKey));
    }
    // A program change as the program layer posts it, then the new key until it sounds.
    std::vector<float> changeProgramAndPlayNewNote() {
        EXPECT_TRUE(vesk::morv::postProgramChange(*component->plugin,
                                                  vesk::morv::makeProgramSelection(0, otherProgram())));
        renderBlock(kFactoryBlock);
        play(true, kFactoryNewKey);
        return renderUntilSounding(kFactoryNewKey, kAudible);
    }
    // The second factory program, or the first when there is only one.
    std::uint32_t otherProgram() const {
        return component->plugin->macroController->getBank(0).getNumPrograms() > 1 ? 1 : 0;
    }

    orvane::testing::TemporaryDirectory temp_;
    orvane::testing::ScopedEnvironment library_;
    orvane::testing::ScopedEnvironment group_;
    std::unique_ptr<AppPluginComponent> component;
    orvane::testsupport::StereoBlock block;
};

TEST_P(FactoryInstrumentTest, TransitionKeepsTheHeldNoteAcrossAProgramChange) {
    ASSERT_NE(component, nullptr);
    generator().setSmoothSoundTransition(true);
    const double alone = holdOldNote();
    ASSERT_GT(alone, kAudible) << "the instrument does not sound";
    const std::vector<float> both = changeProgramAndPlayNewNote();
    EXPECT_GT(toneLevel(both, keyHz(kFactoryNewKey)), kAudible) << "the new note does not sound";
    EXPECT_GT(toneLevel(both, keyHz(kFactoryOldKey)), 0.1 * alone)
        << "the held note stopped at the program change";
}

TEST_P(FactoryInstrumentTest, WithoutTransitionTheProgramChangeCutsTheHeldNote) {
    ASSERT_NE(component, nullptr);
    const double alone = holdOldNote();
    ASSERT_GT(alone, kAudible) << "the instrument does not sound";
    const std::vector<float> after = changeProgramAndPlayNewNote();
    EXPECT_GT(toneLevel(after, keyHz(kFactoryNewKey)), kAudible) << "the new note does not sound";
    EXPECT_LT(toneLevel(render(kWindow), keyHz(kFactoryOldKey)), 0.01 * alone)
        << "the held note kept sounding";
}

TEST_P(FactoryInstrumentTest, RenderAcrossProgramChangesWithTransitionTouchesNoHeapLockOrFile) {
    ASSERT_NE(component, nullptr);
    vesk::morv::Generator<float>& g = generator();
    g.setSmoothSoundTransition(true);
    renderBlock(kFactoryBlock); // the mode changes at the start of a render
    // One switch before the guard: the second timbre takes the loaded program and loads the samples it
    // names (a program with other samples loads them on every change, in the background).
    play(true, kFactoryOldKey);
    renderUntilSounding(kFactoryOldKey, kAudible);
    g.switchTimbre();
    play(false, kFactoryOldKey);
    play(true, kFactoryNewKey);
    renderUntilSounding(kFactoryNewKey, kAudible);
    play(false, kFactoryNewKey);
    render(kWindow);
    // The values a program load hands to the generator: every parameter, taken from the generator.
    std::vector<float> values(static_cast<std::size_t>(g.numParameters()));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = g.getParameter(static_cast<std::int32_t>(i));

    orvane::testing::resetRenderThreadViolations();
    {
        orvane::testing::RenderThreadGuard guard;
        for (int change = 0; change < 4; ++change) {
            block.messages.push_back(noteMessage(true, kFactoryOldKey + change));
            g.process2(block.frames(kFactoryBlock));
            block.messages.clear();
            g.switchTimbre();
            for (std::size_t i = 0; i < values.size(); i += 7) {
                block.ring.push(static_cast<std::int32_t>(i), values[i]);
            }
            block.messages.push_back(noteMessage(true, kFactoryNewKey));
            block.messages.push_back(noteMessage(false, kFactoryOldKey + change));
            for (std::uint32_t frames : {kFactoryBlock, 61u, 2048u}) {
                g.process2(block.frames(frames));
                block.messages.clear();
            }
        }
        g.setSmoothSoundTransition(false);
        g.process2(block.frames(kFactoryBlock));
    }
    const orvane::testing::RenderThreadViolations v = orvane::testing::renderThreadViolations();
    EXPECT_EQ(v.allocations + v.frees + v.fileAccesses, 0) << orvane::testing::lastRenderThreadViolation();
    // Loads run on loader threads and the sample storage's lock is only tried: no waiting lock either.
    EXPECT_EQ(v.waitingLocks, 0) << orvane::testing::lastRenderThreadViolation();
}

INSTANTIATE_TEST_SUITE_P(BothInstrumentKinds, FactoryInstrumentTest,
                         ::testing::Values("BramelOrgan", "BramelVA"));

} // namespace
