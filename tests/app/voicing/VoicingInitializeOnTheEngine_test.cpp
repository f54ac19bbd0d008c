// The voicing editor's Initialize on the instruments the app plays (the real engine behind the offline
// audio device) with the program screen beside it: the panel then shows the values the instrument plays
// with, and turning one of its knobs changes the sound. Program mode on the acoustic piano, Variation mode
// on the organ.
#include "app/engine/BramelEventNotifier.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/panels/BramelMacroPanel.h"
#include "app/voicing/BramelVoicingEditorViewController.h"
#include "core/program/BramelInstrumentType.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/app/mainwindow/MainWindowEngineRig.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using vesk::bramel::testing::RecordingRig;
using vesk::voicing::BramelVoicingEditorViewController;

// Mean energy per sample in decibels. The tiny addend keeps the logarithm finite, so a take of
// pure silence reads -200 dB.
double levelDb(const std::vector<float>& take) {
    return 10 * std::log10(vesk::bramel::testing::energy(take, 0, take.size()) / double(take.size()) + 1e-20);
}

// The engine's announcements reach the screens, which observe the default centre.
struct Forwarder {
    // Must be given a centre other than the default one, or each forwarded post would come
    // straight back to this observer.
    explicit Forwarder(NotificationCenter& from) : m_from(from) {
        m_token = from.addObserver("", [](const Notification& n) {
            // Searching backwards from position 0 can match only at the start, so this is a test
            // for the prefix.
            if (n.name.rfind("BramelEvent", 0) == 0)
                NotificationCenter::defaultCenter().post(n);
        });
    }
    // The centre is held by reference and must still exist here; the fixture declares the rig
    // before the forwarder, so the forwarder goes first.
    ~Forwarder() { m_from.removeObserver(m_token); }
    NotificationCenter& m_from;
    NotificationCenter::Token m_token;
};

struct InitializeOnTheEngine : ::testing::Test {
    orvane::testing::UiTestClock clock;
    RecordingRig rig;
    std::unique_ptr<Forwarder> forward;
    std::shared_ptr<BramelProgramViewController> screen;
    std::shared_ptr<orvane::platform::ui::Window> window =
        std::make_shared<orvane::platform::ui::Window>(orvane::platform::ui::Rect(0, 0, 1200, 800));
    BramelAppScreens screens;

    void SetUp() override {
        ASSERT_TRUE(rig.start());
        rig.settle();
        // In place before the screen is made, so no announcement after that point is missed.
        forward = std::make_unique<Forwarder>(rig.home.center);
        // The registration has to come before programScreen is asked for, since that call gets its
        // screen from what was registered.
        RegisterProgramScreen(screens);
        BramelAppContext context;
        context.engine = &rig.engine();
        context.programLayers = {rig.binding->programLayer(0), rig.binding->programLayer(1)};
        screen = std::dynamic_pointer_cast<BramelProgramViewController>(screens.programScreen(context));
        ASSERT_TRUE(screen);
        // This screen is never put in the window, so the test itself asks for its view and tells
        // it that it appears.
        screen->view();
        screen->viewWillAppear(false);
    }
    // Lets go of the editor while the engine objects it points to still exist.
    void TearDown() override { window->setRootViewController(nullptr); }

    // The engine renders and its announcements reach the screens; the screens' clock runs on.
    void settle() {
        // Repeated because each side can give the other new work: an announcement moves a screen,
        // and the screen may in turn change the engine. The screens' clock advances 1.8 seconds in
        // all.
        for (int i = 0; i < 3; ++i) {
            rig.settle();
            clock.advance(0.6);
        }
    }
    vesk::uilayer::BramelProgramLayer& layer() { return *rig.binding->programLayer(0); }
    BramelMacroPanel& panelOf(BramelInstrumentType type) {
        auto panel = std::dynamic_pointer_cast<BramelMacroPanel>(screen->panel(type, false));
        EXPECT_TRUE(panel);
        return *panel;
    }
    // The editor as the app presents it for layer 1's current instrument, in `mode`; "Initialize" confirmed.
    void initialize(std::int32_t mode) {
        const auto& toolkit = rig.binding->toolkit(0);
        const BramelInstrumentType type = layer().GetCurrentInstrument();
        auto editor = std::make_shared<BramelVoicingEditorViewController>();
        editor->setProgramLayer(&layer());
        editor->setPlugin(toolkit.plugins.at(type));
        editor->setUilayer(toolkit.uis.at(type));
        editor->setDspAssigns(layer().GetDspAssigns());
        editor->setSoundMode(mode);
        // The editor becomes the root only after its layer, plugin, knobs, assigns and mode are
        // set, so it is laid out with all of them.
        window->setRootViewController(std::make_shared<orvane::platform::ui::NavigationController>(editor));
        window->layoutNow();
        settle();
        // Called on a settled editor, and followed by another settle so that the new program has
        // reached the engine and the panel before a test reads either.
        editor->processInit(0);
        settle();
    }
    // Every knob of the panel shows the value its control holds in the engine's instrument.
    void expectPanelShowsTheInstrument(BramelInstrumentType type) {
        BramelMacroPanel& panel = panelOf(type);
        vesk::dspif::TrackUILayer& knobs = *rig.binding->toolkit(0).uis.at(type);
        for (const auto& [index, shown] : panel.knob()) {
            // The panel's map can hold keys that are no usable knob of this instrument; index 0
            // and those past the count are passed over.
            if (index <= 0 || index >= knobs.GetKnobCount())
                continue;
            // Controls run from 0 to 1 and the panel shows whole numbers up to 127. A control at
            // 0.5 is 63.5, so 63 and 64 both pass.
            EXPECT_NEAR(shown, knobs.GetParameter(index) * 127, 1.0) << knobs.GetKnobInfo(index).name;
        }
    }
};

TEST_F(InitializeOnTheEngine, ProgramModeOnThePianoKeepsTheSoundAndThePanelShowsAndMovesIt) {
    // The knob's index belongs to the instrument: LEVEL is 6 here but 5 on the organ.
    constexpr int kLevel = 6;
    std::string track;
    ASSERT_NE(rig.plugin(0, BramelInstrumentAPiano, track), nullptr);
    settle();
    BramelMacroPanel& panel = panelOf(BramelInstrumentAPiano);
    // A copy, because the panel's own values change during the test and are compared with these
    // after the initialize.
    const auto before = panel.knob();
    ASSERT_GT(before.at(kLevel), 0);
    // Has to be taken before the initialize, which replaces the factory program.
    const double factoryDb = levelDb(rig.steadyPlay(track, 1.0));

    initialize(BramelVoicingEditorViewController::kModeProgram);
    EXPECT_EQ(layer().GetCurrentProgramDescriptor().Program.ProgramName, "Init Program");
    EXPECT_EQ(screen->programNameLabel()->text(), "Init Program");
    EXPECT_EQ(screen->categoryNameLabel()->text(), "A.Piano");
    expectPanelShowsTheInstrument(BramelInstrumentAPiano);
    EXPECT_EQ(panel.knob(), before) << "the initialised program plays as the program it was made from";
    const double initDb = levelDb(rig.steadyPlay(track, 1.0));

    // LEVEL turned down on the panel.
    panel.setMacroParameterSafely(kLevel, 30);
    settle();
    const double lowerDb = levelDb(rig.steadyPlay(track, 1.0));
    std::printf("piano: factory program %.1f dBFS, initialised %.1f dBFS, LEVEL %d -> 30: %.1f dBFS\n",
                factoryDb, initDb, before.at(kLevel), lowerDb);
    // Loudness is compared within half a decibel, so the two takes need not match sample for
    // sample.
    EXPECT_NEAR(initDb, factoryDb, 0.5);
    // A drop of 6 dB is about half the amplitude, far more than the half decibel allowed above.
    EXPECT_LT(lowerDb, initDb - 6.0) << "LEVEL lowers the sound";
    EXPECT_EQ(panel.knob().at(kLevel), 30);
}

TEST_F(InitializeOnTheEngine, VariationModeOnTheOrganShowsItsKnobsAndItsLevelAndDriveAreHeard) {
    constexpr int kDrive = 4, kLevel = 5;
    // Loads the organ's first factory program and settles, so that the organ is the current
    // instrument before its plugin and track are looked up.
    layer().LoadProgram(layer().GetPluginFactoryProgramFilter(BramelInstrumentOrgan), 0);
    settle();
    std::string track;
    ASSERT_NE(rig.plugin(0, BramelInstrumentOrgan, track), nullptr);
    ASSERT_EQ(layer().GetCurrentInstrument(), BramelInstrumentOrgan);

    initialize(BramelVoicingEditorViewController::kModeVariation);
    EXPECT_EQ(layer().GetCurrentProgramDescriptor().Program.VariationName, "Init Variation");
    // The program section names the variation and the organ's own category.
    EXPECT_EQ(screen->programNameLabel()->text(), "Init Variation");
    EXPECT_EQ(screen->categoryNameLabel()->text(), "Organ");
    expectPanelShowsTheInstrument(BramelInstrumentOrgan);
    BramelMacroPanel& panel = panelOf(BramelInstrumentOrgan);
    ASSERT_GT(panel.knob().at(kLevel), 0);
    // The whole take is kept, not just its level, because the drive is judged sample by sample.
    const std::vector<float> init = rig.steadyPlay(track, 1.0);

    panel.setMacroParameterSafely(kDrive, 127);
    settle();
    const std::vector<float> driven = rig.steadyPlay(track, 1.0);
    // d gathers the energy of the difference and e that of the first take. Their ratio shows a
    // change of tone even when the loudness stays the same; -20 dB means the difference holds a
    // hundredth of the energy.
    double d = 0, e = 0;
    for (std::size_t i = 0; i < std::min(init.size(), driven.size()); ++i) {
        d += double(driven[i] - init[i]) * (driven[i] - init[i]);
        e += double(init[i]) * init[i];
    }
    const double driveDifferenceDb = 10 * std::log10((d + 1e-20) / (e + 1e-20));
    // DRIVE goes back to 0 as well, so the last take carries nothing over from the driven one.
    panel.setMacroParameterSafely(kDrive, 0);
    panel.setMacroParameterSafely(kLevel, 0);
    settle();
    const double silentDb = levelDb(rig.steadyPlay(track, 1.0));
    std::printf(
        "organ: initialised %.1f dBFS; DRIVE at 127 changes the take by %.1f dB; LEVEL at 0: %.1f dBFS\n",
        levelDb(init), driveDifferenceDb, silentDb);
    EXPECT_GT(driveDifferenceDb, -20.0) << "DRIVE is heard";
    // 30 dB less is a thousandth of the power; complete silence would read -200 dB and pass
    // easily.
    EXPECT_LT(silentDb, levelDb(init) - 30.0) << "LEVEL at 0 silences the organ";
}

} // namespace
