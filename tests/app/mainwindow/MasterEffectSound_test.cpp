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
#include "core/program/BramelInstrumentType.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/app/mainwindow/MainWindowEngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel;
using vesk::bramel::testing::MainWindowEngineRig;

// The rig with the engine's output kept, left channel.
class RecordingRig : public MainWindowEngineRig, private vesk::morv::AudioIOListener {
public:
    RecordingRig() { io_->SetListener(this); }
    ~RecordingRig() override { io_->SetListener(engine_.get()); }
    std::vector<float> left;

    // The instrument plug-in of a keyboard layer's track of `type`, and that track's name.
    HostedPlugin* plugin(int layer, BramelInstrumentType type, std::string& track) {
        track = binding->toolkit(layer).trackKeys.at(type);
        Track* t = engine().FindTrackByName(track);
        return t != nullptr ? dynamic_cast<HostedPlugin*>(t->GetPluginAt(0)) : nullptr;
    }
    // Plays C4 on `track` for `seconds` and lets it ring out as long again; what was heard.
    std::vector<float> play(const std::string& track, double seconds) {
        const int blocks = int(seconds * 44100 / vesk::bramel::testing::kRigFrames);
        left.clear();
        engine().ReceiveMidi(track, RingMidiMessage::Make(0x90, 60, 100, vesk::bramel::testing::Now()));
        render(blocks);
        engine().ReceiveMidi(track, RingMidiMessage::Make(0x80, 60, 0, vesk::bramel::testing::Now()));
        render(blocks);
        std::vector<float> heard = left;
        // Silence before the next take.
        render(blocks * 2);
        return heard;
    }

private:
    void Render(std::uint64_t hostTime, const std::vector<float*>& inputs, const std::vector<float*>& outputs,
                std::uint32_t frames) override {
        engine_->Render(hostTime, inputs, outputs, frames);
        if (!outputs.empty() && outputs[0] != nullptr) left.insert(left.end(), outputs[0], outputs[0] + frames);
    }
    void OnAudioIOEvent(int code) override { engine_->OnAudioIOEvent(code); }
};

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < std::min(to, x.size()); ++i) e += double(x[i]) * x[i];
    return e;
}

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

constexpr int kModulation = 0, kAmbience = 1;
constexpr int kBypass = 0, kDistortion = 11, kDelay = 1, kHallReverb = 7;

}  // namespace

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
    const std::vector<float> dry = rig.play(tracks[0], 1.0);
    ASSERT_GT(energy(dry, 0, dry.size()), 1e-3) << "the note sounds";
    EXPECT_LT(differenceDb(dry, rig.play(tracks[0], 1.0)), -30.0) << "the same note plays the same";

    pick(kModulation, kDistortion);
    const std::vector<float> distorted = rig.play(tracks[0], 1.0);
    pick(kModulation, kBypass);
    pick(kAmbience, kDelay);
    const std::vector<float> delayed = rig.play(tracks[0], 1.0);
    pick(kAmbience, kHallReverb);
    const std::vector<float> hall = rig.play(tracks[0], 1.0);
    const double tail = 10 * std::log10((energy(tailOf(dry), 0, dry.size()) + 1e-20) / energy(dry, 0, dry.size() / 2));
    std::printf("layer 1 piano: the take differs by %.1f dB with Distortion; the tail (%.1f dB below the held note dry) "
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
