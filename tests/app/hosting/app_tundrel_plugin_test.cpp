// The app's build of the virtual-analogue synthesizer: the smooth sound transition between its two
// timbres as a listener hears it, the cut without it, mode changes, and the knob-assignment refresh of
// the timbre a program change moves to.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/hosting/AppTundrelPlugin.h"
#include "tests/app/hosting/AppToneTestSupport.h"
#include "tests/tonegen/va/PluginBlockHost.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelTG.h"
#include "tonegen/va/TundrelToneConstants.h"

using namespace vesk::bramel::plugin::va;
using orvane::testsupport::keyHz;
using orvane::testsupport::noteMessage;
using orvane::testsupport::toneLevel;

namespace {

constexpr int kCoarse = tg::kVcoFirst + 4; // oscillator 1 coarse tune: 0.5 is 0, 0.75 is +12 semitones
constexpr int kTundrelAmpSustain = tg::kEgFirst + 6; // the amplifier's envelope is the second one
constexpr int kTundrelAmpRelease = tg::kEgFirst + 7;
constexpr int kTundrelOldKey = 57; // 220 Hz with the first program
// The first program puts this key at 293.7 Hz and the second at 587.3 Hz. The latter falls between
// the old note's harmonics at 440 and 660 Hz, so the two notes can be measured apart in one
// render.
constexpr int kTundrelNewKey = 62; // an octave above its pitch with the second

class AppTundrelTest : public ::testing::Test, protected va_test::PluginBlockHost {
protected:
    void SetUp() override {
        plugin = std::make_unique<AppTundrelPlugin>();
        Attach(*plugin);
        // One saw through an open low-pass, held at full level while a key is down.
        for (int i = 0; i < tg::kParameterCount; ++i)
            plugin->setParameter(i, 0.0f);
        // The loop above has cleared the parameters below kParameterCount, so one that this list
        // leaves out stays at 0. Fractions such as 15.5/32 and 4.5/29 lie midway between two
        // steps, clear of a step's edge.
        const std::pair<int, float> program[] = {{tg::kVoiceCountParam, 15.5f / 32},
                                                 {tg::kTranspose, 0.5f},
                                                 {tg::kFineTune, 0.5f},
                                                 {tg::kVcoFirst, 1.0f},
                                                 {tg::kVcoFirst + 1, 1.0f / 126},
                                                 {tg::kVcoFirst + 2, 4.5f / 29},
                                                 {tg::kVcoFirst + 3, 0.5f},
                                                 {tg::kVcoFirst + 5, 0.5f},
                                                 {tg::kVcoFirst + 6, 0.5f},
                                                 {tg::kVcoFirst + 7, 1.0f},
                                                 {tg::kFilterType, 2.5f / 127},
                                                 {tg::kFilterCutoff, 1.0f},
                                                 {tg::kFilterEgInt, 0.5f},
                                                 {tg::kFilterKeyTrack, 0.5f},
                                                 {tg::kAmpLevel, 1.0f},
                                                 {kTundrelAmpSustain, 1.0f},
                                                 {kTundrelAmpRelease, 0.0f},
                                                 {tg::kMidiPitchbend, 0.5f},
                                                 {tg::kArpGate, 1.0f},
                                                 {tg::kArpActiveFirst, 1.0f},
                                                 {kInstLevelIndex, 1.0f},
                                                 {kOversamplingIndex, 0.0f}};
        for (const auto& [index, value] : program)
            plugin->setParameter(index, value);
        // The list omits kCoarse, which the clearing loop left at 0. This sets it to 0.5, so the
        // old key sounds untransposed.
        loadProgram(0);
    }
    // The two test programs differ in coarse tune alone: 0 octaves writes 0.5 and 1 octave writes
    // 0.75.
    void loadProgram(int octaves) {
        plugin->setParameter(kCoarse, 0.5f + 0.25f * static_cast<float>(octaves));
    }
    // The mode is taken over while rendering, so a block has to run between the request and the
    // check of TransitionApplied.
    void setTransition(bool on) {
        plugin->setSmoothSoundTransition(on);
        Process(256);
        ASSERT_EQ(plugin->TransitionApplied(), on);
    }
    double oldLevel(const std::vector<float>& x) { return toneLevel(x, keyHz(kTundrelOldKey)); }
    double newLevel(const std::vector<float>& x) { return toneLevel(x, 2.0 * keyHz(kTundrelNewKey)); }

    std::unique_ptr<AppTundrelPlugin> plugin;
};

TEST_F(AppTundrelTest, TransitionKeepsTheHeldNoteWhileNewNotesUseTheNewProgram) {
    setTransition(true);
    midi_.push_back(noteMessage(true, kTundrelOldKey));
    // The old note's level on its own is the yardstick for the relative limits below; the
    // assertion after it keeps them from being compared with silence.
    const double alone = oldLevel(Render(8192));
    ASSERT_GT(alone, 0.01);

    // The switch comes before the load, so the new coarse tune lands on the timbre that new notes
    // use. The held note stays with the other timbre and must still be found at 220 Hz.
    plugin->switchTimbre();
    loadProgram(1);
    EXPECT_EQ(plugin->CurrentTimbre(), 1u);
    EXPECT_TRUE(plugin->TransitionInProgress());
    midi_.push_back(noteMessage(true, kTundrelNewKey));
    const std::vector<float> both = Render(8192);
    EXPECT_GT(oldLevel(both), 0.5 * alone) << "the held note stopped at the program change";
    EXPECT_GT(newLevel(both), 0.01) << "the new note does not play the new program";
    // With the old coarse tune the new key would sound at 293.7 Hz. A note at 587.3 Hz has no
    // partial there, so a tenth of its level is ample margin.
    EXPECT_LT(toneLevel(both, keyHz(kTundrelNewKey)), 0.1 * newLevel(both))
        << "the new note played the old program";

    // Releasing the old key lets its timbre fall silent, which ends the transition. The 16384
    // frames in between are thrown away so the release does not leak into the measured window.
    midi_.push_back(noteMessage(false, kTundrelOldKey));
    Render(16384);
    const std::vector<float> after = Render(8192);
    EXPECT_LT(oldLevel(after), 0.01 * alone);
    EXPECT_GT(newLevel(after), 0.01);
    EXPECT_FALSE(plugin->TransitionInProgress());
}

TEST_F(AppTundrelTest, WithoutTransitionAProgramChangeCutsEverySound) {
    midi_.push_back(noteMessage(true, kTundrelOldKey));
    const double alone = oldLevel(Render(8192));
    ASSERT_GT(alone, 0.01);
    // The transition is off unless a test turns it on. The switch then stays on timbre 0, and
    // since no note-off is sent, the silence measured below comes from the switch itself.
    plugin->switchTimbre();
    EXPECT_EQ(plugin->CurrentTimbre(), 0u);
    Render(2048);
    EXPECT_LT(oldLevel(Render(8192)), 0.01 * alone);
}

TEST_F(AppTundrelTest, SilentSwitchStaysAndAModeChangeRestartsOnTimbreZero) {
    setTransition(true);
    // Nothing sounds yet, so there is no note to preserve and the switch keeps timbre 0. Once a
    // held note has been rendered, the same call moves to timbre 1.
    plugin->switchTimbre();
    EXPECT_EQ(plugin->CurrentTimbre(), 0u);
    midi_.push_back(noteMessage(true, kTundrelOldKey));
    Render(2048);
    plugin->switchTimbre();
    // This must hold before the mode change, or finding timbre 0 afterwards would prove nothing.
    ASSERT_EQ(plugin->CurrentTimbre(), 1u);
    plugin->setSmoothSoundTransition(false);
    Process(256);
    EXPECT_EQ(plugin->CurrentTimbre(), 0u);
    EXPECT_FALSE(plugin->TransitionInProgress());
    Render(2048);
    EXPECT_LT(oldLevel(Render(8192)), 1e-4) << "a mode change passes through a full suspend";
}

TEST_F(AppTundrelTest, SuspendWithTransitionRingsOutThenFades) {
    setTransition(true);
    midi_.push_back(noteMessage(true, kTundrelOldKey));
    const double alone = oldLevel(Render(8192));
    // No note-off goes with the suspension, so the held note is expected to go on at half its
    // level or more. The render state reaches 0 after the key is released and 60484 further frames
    // have run.
    plugin->suspend();
    EXPECT_GT(oldLevel(Render(8192)), 0.5 * alone) << "the held note stops at a suspension";
    midi_.push_back(noteMessage(false, kTundrelOldKey));
    Render(44100 + 16384);
    EXPECT_EQ(plugin->renderState(), 0);
    plugin->resume();
    midi_.push_back(noteMessage(true, kTundrelOldKey));
    EXPECT_GT(oldLevel(Render(8192)), 0.5 * alone);
}

TEST_F(AppTundrelTest, TheNewTimbreTakesTheStoredValuesAndKnobAssignments) {
    // Knob 1 drives oscillator 1's coarse tune between its minimum (0) and maximum (1) points.
    const int slot = kAssignFirstIndex;
    plugin->setParameter(slot, 1.0f / 128);                    // source: knob 1
    plugin->setParameter(slot + 1, (kCoarse + 1.0f) / 734.0f); // destination: coarse
    plugin->setParameter(slot + 2, 0.5f);
    plugin->setParameter(slot + 3, 0.625f);
    plugin->setParameter(slot + 4, 0.75f);
    // At full travel the knob selects the point in slot + 4, so the coarse tune reads 0.75
    // although loadProgram(0) stored 0.5.
    plugin->setParameter(kKnobFirstIndex, 1.0f);
    EXPECT_FLOAT_EQ(plugin->getParameter(kCoarse), 0.75f);

    setTransition(true);
    midi_.push_back(noteMessage(true, kTundrelOldKey));
    Render(2048);
    // No program is loaded after this switch. The new key can reach 587.3 Hz just when timbre 1
    // has received the knob-driven 0.75; at 0.5 it would sound an octave lower.
    plugin->switchTimbre();
    ASSERT_EQ(plugin->CurrentTimbre(), 1u);
    midi_.push_back(noteMessage(true, kTundrelNewKey));
    EXPECT_GT(newLevel(Render(8192)), 0.01) << "the stored program did not reach the new timbre";
}

} // namespace
