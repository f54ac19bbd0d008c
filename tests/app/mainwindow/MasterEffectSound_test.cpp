// The program screen's master-effect section over the real engine and instruments (behind the offline
// audio device): a type picked in the section changes what the edited layer's instrument sounds like,
// and only that layer's.
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/IPhoneAudioIO.h"
#include "app/engine/TrackMidiRing.h"
#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelMainWindowBinding.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/setlists/SetListConstants.h"
#include "controls/PXHovastoKnob.h"
#include "core/param/CParameter.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/FxSlotDetector.h"
#include "effects/catalogue/AmbiFxLibrary.h"
#include "effects/catalogue/FxCatalogueTables.h"
#include "effects/catalogue/ModFxLibrary.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/mainwindow/MainWindowEngineRig.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel;
using vesk::bramel::testing::energy;
using vesk::bramel::testing::MainWindowEngineRig;
using vesk::bramel::testing::RecordingRig;
using vesk::morv::FxCatalogueTables;

// How different two takes are: the energy of their difference against the first's, in dB.
double differenceDb(const std::vector<float>& a, const std::vector<float>& b) {
    double d = 0, e = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        d += double(a[i] - b[i]) * (a[i] - b[i]);
        e += double(a[i]) * a[i];
    }
    return 10 * std::log10((d + 1e-20) / (e + 1e-20));
}

// What rings on after the key is let go (from 0.3 s after the release on).
std::vector<float> tailOf(const std::vector<float>& take) {
    const std::size_t from = std::min(take.size(), take.size() / 2 + std::size_t(0.3 * 44100));
    return std::vector<float>(take.begin() + std::ptrdiff_t(from), take.end());
}

// The app's engine notifier posts on the centre its screens observe (the default one, delivered on the main
// loop, which the screen clock runs); the rig's posts on its home's centre. Everything posted there goes
// on to the screens as in the app.
void passOnToTheScreens(RecordingRig& rig) {
    rig.home.center.addObserver("", [](const orvane::platform::foundation::Notification& notification) {
        orvane::platform::foundation::NotificationCenter::defaultCenter().post(notification);
    });
}

constexpr int kModulation = 0, kAmbience = 1;
constexpr int kBypass = 0, kDistortion = 11, kDelay = 1, kHallReverb = 7;

// The program screen over the rig (engine announcements reaching it as in the app), both keyboard layers
// sounding, and what its master-effect section shows against what the engine plays with: both types
// (the buttons' titles) and the four edit knobs (0..127; a bypassed slot's empty).
class ProgramStepBench {
public:
    using Section = std::array<std::string, 6>;

    bool start() {
        passOnToTheScreens(rig);
        if (!rig.start())
            return false;
        rig.settle();
        RegisterProgramScreen(m_screens);
        BramelAppContext context;
        context.engine = &rig.engine();
        context.programLayers = {rig.binding->programLayer(0), rig.binding->programLayer(1)};
        screen = std::dynamic_pointer_cast<BramelProgramViewController>(m_screens.programScreen(context));
        if (!screen)
            return false;
        screen->view();
        screen->viewWillAppear(false);
        rig.manager->setLayerSettingWithSongID(
            rig.manager->currentSongID(), 0,
            orvane::platform::foundation::PropertyValue(std::int64_t(LayerModeLayer)));
        settle();
        return true;
    }
    // The screen's clock runs on (its main loop delivering what the engine announced) and the screen
    // binds its plug-ins again, the engine not rendering meanwhile.
    void refreshWithoutRender() {
        clock.advance(1.0);
        screen->rebind();
        clock.advance(1.0);
    }
    void settle() {
        rig.render(8);
        refreshWithoutRender();
    }
    void edit(int layer) {
        screen->setCurrentLayerIndex(layer);
        screen->rebind();
        m_layer = layer;
    }
    vesk::uilayer::BramelProgramLayer& programLayer() { return *rig.binding->programLayer(m_layer); }
    void load(const char* name) {
        auto& layer = programLayer();
        const auto* filter = layer.GetBrowserProgramFilter();
        layer.LoadProgram(filter, layer.FindProgram(filter, vesk::uilayer::ProgramNameQuery(name)));
        settle();
    }
    std::string programName() { return programLayer().GetCurrentProgramDescriptor().Program.ProgramName; }

    Section shown() const {
        Section s{screen->modFxButton()->currentTitle(), screen->ambiFxButton()->currentTitle()};
        for (std::size_t k = 0; k < 4; ++k)
            s[2 + k] = std::to_string(CParameter::QuantizeToInt(screen->fxEditKnobs()[k]->value(), 128, 0));
        return s;
    }
    // What the edited layer's current instrument plays with; `track` is its track.
    Section played(std::string& track) {
        const auto type = programLayer().GetCurrentInstrument();
        HostedPlugin* plugin = rig.plugin(m_layer, type, track);
        auto value = [&](int knob) {
            return plugin->macroValue(vesk::uilayer::FxSlotDetector::GetFxEditSlot(type, knob));
        };
        const auto choice = [&](int knob, const auto& types) {
            const int t = CParameter::Quantize(value(knob), 46, 0);
            return std::min<std::size_t>(
                std::size_t(std::find(types.begin(), types.end(), t) - types.begin()), types.size() - 1);
        };
        const std::size_t mod = choice(0, FxCatalogueTables::sm_modFxTypes);
        const std::size_t ambi = choice(3, FxCatalogueTables::sm_ambiFxTypes);
        Section s{upper(m_modulation.getSampleName(int(mod))), upper(m_ambience.getSampleName(int(ambi)))};
        for (std::size_t k = 0; k < 4; ++k) {
            const bool bypassed = (k < 2 ? mod : ambi) == 0;
            const int knob = k < 2 ? int(k) + 1 : int(k) + 2;
            s[2 + k] = std::to_string(bypassed ? 0 : CParameter::QuantizeToInt(value(knob), 128, 0));
        }
        return s;
    }
    static std::string text(const Section& s) {
        std::string t;
        for (const auto& part : s)
            t += part + " ";
        return t;
    }
    // One step of the modulation's second edit knob (up, or down from the top): how much the level of a
    // note played before and after moves, in dB.
    double levelStepOfSecondModEdit(const std::string& track) {
        const std::vector<float> untouched = rig.steadyPlay(track, 1.0);
        EXPECT_GT(energy(untouched, 0, untouched.size()), 1e-3) << "the note sounds";
        auto& knob = *screen->fxEditKnobs()[1];
        const int value = CParameter::QuantizeToInt(knob.value(), 128, 0);
        EXPECT_TRUE(knob.changeValue(value + (value < 127 ? 1 : -1)));
        settle();
        const std::vector<float> touched = rig.steadyPlay(track, 1.0);
        return 10 * std::log10(energy(touched, 0, touched.size()) / energy(untouched, 0, untouched.size()));
    }

    orvane::testing::UiTestClock clock;
    RecordingRig rig;
    std::shared_ptr<BramelProgramViewController> screen;

private:
    static std::string upper(std::string name) {
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }
    BramelAppScreens m_screens;
    vesk::morv::ModFxLibrary m_modulation;
    vesk::morv::AmbiFxLibrary m_ambience;
    int m_layer = 0;
};

} // namespace

TEST(MasterEffectSound, PickedTypesChangeTheSoundOfTheEditedLayersInstrumentOnly) {
    RecordingRig rig;
    ASSERT_TRUE(rig.start());
    rig.settle();
    std::array<std::string, 2> tracks;
    std::array<HostedPlugin*, 2> pianos{};
    for (int layer = 0; layer < 2; ++layer) {
        pianos[std::size_t(layer)] = rig.plugin(layer, BramelInstrumentAPiano, tracks[std::size_t(layer)]);
        ASSERT_NE(pianos[std::size_t(layer)], nullptr) << layer;
    }
    ASSERT_NE(pianos[0], pianos[1]);

    BramelAppScreens screens;
    RegisterProgramScreen(screens);
    BramelAppContext context;
    context.engine = &rig.engine();
    context.programLayers = {rig.binding->programLayer(0), rig.binding->programLayer(1)};
    auto screen = std::dynamic_pointer_cast<BramelProgramViewController>(screens.programScreen(context));
    ASSERT_TRUE(screen);
    screen->view();
    auto pick = [&](int mode, int choice) {
        screen->fxChanged(mode, choice);
        rig.render(4);
    };

    // Both layers' pianos without master effects: the reference takes.
    for (int layer : {1, 0}) {
        screen->setCurrentLayerIndex(layer);
        screen->rebind();
        pick(kModulation, kBypass);
        pick(kAmbience, kBypass);
    }
    const std::vector<float> dry = rig.steadyPlay(tracks[0], 1.0);
    ASSERT_GT(energy(dry, 0, dry.size()), 1e-3) << "the note sounds";
    EXPECT_LT(differenceDb(dry, rig.play(tracks[0], 1.0)), -30.0) << "the same note plays the same";

    pick(kModulation, kDistortion);
    const std::vector<float> distorted = rig.play(tracks[0], 1.0);
    pick(kModulation, kBypass);
    pick(kAmbience, kDelay);
    const std::vector<float> delayed = rig.play(tracks[0], 1.0);
    pick(kAmbience, kHallReverb);
    const std::vector<float> hall = rig.play(tracks[0], 1.0);
    const double tail =
        10 * std::log10((energy(tailOf(dry), 0, dry.size()) + 1e-20) / energy(dry, 0, dry.size() / 2));
    std::printf("layer 1 piano: the take differs by %.1f dB with Distortion; the tail (%.1f dB below the "
                "held note dry) "
                "differs by %.1f dB with Delay, %.1f dB with Hall Reverb\n",
                differenceDb(dry, distorted), -tail, differenceDb(tailOf(dry), tailOf(delayed)),
                differenceDb(tailOf(dry), tailOf(hall)));
    EXPECT_GT(differenceDb(dry, distorted), -10.0) << "Distortion changes the sound";
    EXPECT_GT(differenceDb(tailOf(dry), tailOf(delayed)), -3.0) << "Delay leaves echoes";
    EXPECT_GT(differenceDb(tailOf(dry), tailOf(hall)), -10.0) << "Hall Reverb leaves a tail";

    // Layer 2 edited: its piano takes the effect, layer 1's stays as it was.
    pick(kAmbience, kBypass);
    const std::vector<float> second = rig.play(tracks[1], 1.0);
    screen->setCurrentLayerIndex(1);
    screen->rebind();
    pick(kModulation, kDistortion);
    EXPECT_LT(differenceDb(dry, rig.play(tracks[0], 1.0)), -30.0) << "layer 1's piano is unchanged";
    EXPECT_GT(differenceDb(second, rig.play(tracks[1], 1.0)), -10.0) << "layer 2's piano is distorted";
}

// A type picked in the list: its edit knobs show the values the effect plays with at once, also while the
// engine has not rendered since (a loaded machine: the offline device renders only when asked), through
// the screen's clock running on and the refreshes the app makes meanwhile; once the engine has taken
// them the knobs show the engine's own values, so the first small touch of a knob moves the sound by a
// small step; a bypassed slot shows empty knobs. On both layers.
TEST(MasterEffectSound, APickedTypesKnobsShowWhatItPlaysWithAndAFirstTouchIsASmallStep) {
    orvane::testing::UiTestClock clock;
    RecordingRig rig;
    passOnToTheScreens(rig);
    ASSERT_TRUE(rig.start());
    rig.settle();
    BramelAppScreens screens;
    RegisterProgramScreen(screens);
    BramelAppContext context;
    context.engine = &rig.engine();
    context.programLayers = {rig.binding->programLayer(0), rig.binding->programLayer(1)};
    auto screen = std::dynamic_pointer_cast<BramelProgramViewController>(screens.programScreen(context));
    ASSERT_TRUE(screen);
    screen->view();
    screen->viewWillAppear(false);
    // What happens on the screen while the engine has not rendered: its clock runs on, a plug-in reports
    // a parameter change and a program change elsewhere has the screen bind its plug-ins again.
    auto refreshWithoutRender = [&] {
        clock.advance(1.0);
        rig.home.center.post(BramelEventPluginParameterUpdated, nullptr, {{"PluginID", 0}});
        screen->rebind();
    };
    auto settleScreen = [&] {
        rig.render(8);
        refreshWithoutRender();
    };
    auto pick = [&](int mode, int choice) {
        screen->fxChanged(mode, choice);
        settleScreen();
    };
    const auto& knobs = screen->fxEditKnobs();
    auto shown = [&](std::size_t knob) { return CParameter::QuantizeToInt(knobs[knob]->value(), 128, 0); };
    // The song in Layer mode: both keyboard layers sound.
    rig.manager->setLayerSettingWithSongID(
        rig.manager->currentSongID(), 0,
        orvane::platform::foundation::PropertyValue(std::int64_t(LayerModeLayer)));
    rig.settle();
    for (int layer : {0, 1}) {
        SCOPED_TRACE("layer " + std::to_string(layer + 1));
        std::string track;
        HostedPlugin* piano = rig.plugin(layer, BramelInstrumentAPiano, track);
        ASSERT_NE(piano, nullptr);
        screen->setCurrentLayerIndex(layer);
        screen->rebind();
        auto engineValue = [&](int knob) {
            const int slot = vesk::uilayer::FxSlotDetector::GetFxEditSlot(BramelInstrumentAPiano, knob);
            return CParameter::QuantizeToInt(piano->macroValue(slot), 128, 0);
        };
        pick(kAmbience, kBypass);
        // Each modulation pick from Bypass (edit values 0 and 0), the engine not rendering before the
        // screen has refreshed: the pick's own values (GAIN and LEVEL 64 for Distortion); then rendered:
        // the engine plays with what the knobs show.
        const std::array<std::array<int, 3>, 3> picks{{{kDistortion, 64, 64}, {1, 64, 80}, {13, 30, 80}}};
        for (const auto& [choice, edit1, edit2] : picks) {
            SCOPED_TRACE("choice " + std::to_string(choice));
            pick(kModulation, kBypass);
            ASSERT_EQ(engineValue(1), 0);
            screen->fxChanged(kModulation, choice);
            refreshWithoutRender();
            EXPECT_EQ(shown(0), edit1) << "before the engine renders";
            EXPECT_EQ(shown(1), edit2) << "before the engine renders";
            EXPECT_EQ(engineValue(1), 0) << "the engine has not taken the pick yet";
            settleScreen();
            EXPECT_EQ(engineValue(1), edit1);
            EXPECT_EQ(engineValue(2), edit2);
            EXPECT_EQ(shown(0), engineValue(1));
            EXPECT_EQ(shown(1), engineValue(2));
        }
        // Distortion untouched, then its LEVEL one step up: a small change of level.
        pick(kModulation, kDistortion);
        const std::vector<float> untouched = rig.steadyPlay(track, 1.0);
        ASSERT_TRUE(knobs[1]->changeValue(shown(1) + 1));
        settleScreen();
        EXPECT_EQ(engineValue(2), 65);
        const std::vector<float> touched = rig.steadyPlay(track, 1.0);
        const double step =
            10 * std::log10(energy(touched, 0, touched.size()) / energy(untouched, 0, untouched.size()));
        std::printf("layer %d Distortion: LEVEL shown %d/127 before the touch, one step up changes the "
                    "level by %+.2f dB\n",
                    layer + 1, shown(1) - 1, step);
        EXPECT_LT(std::fabs(step), 1.0) << "one step of LEVEL";
        // Bypass: the knobs are empty, before and after the engine takes it.
        screen->fxChanged(kModulation, kBypass);
        refreshWithoutRender();
        EXPECT_EQ(knobs[0]->value(), 0.0f);
        EXPECT_EQ(knobs[1]->value(), 0.0f);
        settleScreen();
        EXPECT_EQ(knobs[0]->value(), 0.0f);
        EXPECT_EQ(knobs[1]->value(), 0.0f);
        pick(kAmbience, kHallReverb);
        EXPECT_EQ(shown(2), engineValue(4));
        EXPECT_GT(knobs[2]->value(), 0.0f);
        pick(kAmbience, kBypass);
        EXPECT_EQ(knobs[2]->value(), 0.0f);
        EXPECT_EQ(knobs[3]->value(), 0.0f);
    }
}

// A program stepped with the section's arrow on a loaded machine (the engine renders only later): until the
// engine has taken the new program the master-effect section shows what is still heard, and once it has,
// what the new program plays with (its types and edit values, on another instrument or the same one);
// then the first small touch of an edit knob is a small step of the sound. On both layers.
TEST(MasterEffectSound, AfterAProgramStepTheKnobsShowWhatTheNewProgramPlaysWith) {
    ProgramStepBench bench;
    ASSERT_TRUE(bench.start());
    struct Step {
        const char* from;
        const char* to;
    };
    const std::array<Step, 2> steps{{{"Wide Piano", "Tine Classic"}, {"Mellow Grand", "Felt Piano"}}};
    for (int layer : {0, 1}) {
        SCOPED_TRACE("layer " + std::to_string(layer + 1));
        bench.edit(layer);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.from) + " to " + step.to);
            bench.load(step.from);
            std::string track;
            const auto before = bench.played(track);
            ASSERT_EQ(bench.shown(), before);

            bench.screen->shiftProgramNumber(1);
            ASSERT_EQ(bench.programName(), step.to);
            bench.refreshWithoutRender();
            EXPECT_EQ(bench.shown(), before) << "the engine has not taken the step yet";

            bench.settle();
            const auto after = bench.played(track);
            ASSERT_NE(after, before) << "the two programs' master effects differ";
            EXPECT_EQ(bench.shown(), after) << "the engine has taken the step";
            const double step1 = bench.levelStepOfSecondModEdit(track);
            std::printf("layer %d %s (%s) to %s (%s): one step of the second modulation knob moves the "
                        "level by %+.2f dB\n",
                        layer + 1, step.from, ProgramStepBench::text(before).c_str(), step.to,
                        ProgramStepBench::text(after).c_str(), step1);
            // A knob shown stale jumps many steps (from Wide Piano's 112 over Tine Classic's 91: ~5 dB).
            EXPECT_LT(std::fabs(step1), 2.0) << "one step of the knob";
        }
    }
}

// A finger drags the modulation's LEVEL knob on the program screen slowly upwards (109 points over 3.6 s):
// the knob travels as far as the speed rule gives, five steps, not a step for every half step of travel;
// the engine plays with that step once the finger is lifted, the knob keeps showing it, and the note
// sounds as it does with LEVEL set to that step.
TEST(MasterEffectSound, ASlowDragOfAnEditKnobOnTheScreenIsHeardWithTheStepItsSpeedGives) {
    ProgramStepBench bench;
    ASSERT_TRUE(bench.start());
    bench.edit(0);
    bench.screen->fxChanged(kModulation, kDistortion);
    bench.settle();
    std::string track;
    ASSERT_EQ(bench.played(track)[3], "64") << "Distortion's LEVEL";
    PXHovastoKnob& level = *bench.screen->fxEditKnobs()[1];
    // The take with LEVEL five steps up, set directly, and back.
    ASSERT_TRUE(level.changeValue(69));
    bench.settle();
    ASSERT_EQ(bench.played(track)[3], "69");
    const std::vector<float> fiveUp = bench.rig.steadyPlay(track, 1.0);
    ASSERT_TRUE(level.changeValue(64));
    bench.settle();
    ASSERT_EQ(bench.played(track)[3], "64");
    const std::vector<float> untouched = bench.rig.steadyPlay(track, 1.0);
    ASSERT_GT(differenceDb(untouched, fiveUp), -40.0) << "five steps of LEVEL are heard";

    // The screen in a window of the device's size; a finger on the knob, moving a point every 1/30 s
    // after the start delay.
    namespace ui = orvane::platform::ui;
    const ui::Size size = ui::Device::screenSize(ui::Device::idiom());
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, size.width, size.height));
    window->setRootViewController(bench.screen);
    window->prepareForDisplay();
    bench.clock.advance(1.0);
    orvane::testing::TouchDriver touch(*window, bench.clock);
    auto c = level.convertPoint(level.bounds().center(), nullptr);
    touch.down(c);
    touch.wait(0.13);
    touch.move(c); // primes
    for (int i = 0; i < 109; ++i) {
        touch.wait(1.0 / 30);
        c.y -= 1;
        touch.move(c);
    }
    touch.wait(0.2);
    touch.up(c);
    // Five steps: 109 moves of d = 1 / (1/30 * 140), each adding d * d = 0.0459 steps.
    EXPECT_EQ(level.intValue(), 69) << "as far as the speed rule gives";
    bench.settle();
    const auto after = bench.played(track);
    EXPECT_EQ(after[3], "69") << "the engine plays with the dragged step";
    EXPECT_EQ(bench.shown(), after) << "the knob keeps it";
    const std::vector<float> dragged = bench.rig.steadyPlay(track, 1.0);
    std::printf("a slow drag of LEVEL: the take differs from LEVEL 69 set directly by %.1f dB, from the "
                "untouched one by %.1f dB\n",
                differenceDb(fiveUp, dragged), differenceDb(untouched, dragged));
    EXPECT_LT(differenceDb(fiveUp, dragged), -30.0) << "it sounds as LEVEL 69 does";
    window->setRootViewController(nullptr);
}

// A MIDI program change steps the set list to another song: until the engine has taken the song's
// program the section shows what is still heard, then the song's program with the master effect the
// user picked on it (Distortion over the first song's piano), both ways.
TEST(MasterEffectSound, AMidiProgramChangeStepsTheSongAndTheKnobsFollow) {
    ProgramStepBench bench;
    ASSERT_TRUE(bench.start());
    auto& manager = *bench.rig.manager;
    const auto first = manager.currentSongID();
    bench.load("Wide Piano");
    bench.screen->fxChanged(kModulation, kDistortion);
    bench.settle();
    const auto second = manager.addNewSongRecord();
    manager.setCurrentSongID(second);
    bench.settle();
    bench.load("Tine Classic");
    for (const auto song : {first, second, first}) {
        const int order = int(manager.songOrderWithSongID(song));
        SCOPED_TRACE("song " + std::to_string(order));
        std::string track;
        const auto before = bench.played(track);
        ASSERT_EQ(bench.shown(), before);
        // The sequencer's report of a program change on the MIDI input; the main window steps the song.
        bench.rig.engine().OnProgramChange("", order);
        bench.rig.render(1);
        ASSERT_EQ(manager.currentSongID(), song);
        bench.refreshWithoutRender();
        EXPECT_EQ(bench.shown(), before) << "the engine has not taken the song's program yet";
        bench.settle();
        const auto after = bench.played(track);
        std::printf("song %d: %s (%s)\n", order, bench.programName().c_str(),
                    ProgramStepBench::text(after).c_str());
        EXPECT_EQ(after[0], song == first ? "DISTORTION" : "COMPRESSOR");
        EXPECT_EQ(bench.shown(), after) << "the engine has taken the song's program";
    }
}
