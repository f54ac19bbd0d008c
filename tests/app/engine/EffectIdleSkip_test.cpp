// Effects at rest in the render core: the app's real reverb, channel strip and limiter behind an
// instrument that plays a short burst and then nothing. Once an effect's tail has died away it stops
// running; what comes out matches a render in which every effect runs all the time, tail included, and
// a new sound or an edit runs it again.
#include "EngineTestPlugins.h"
#include "app/engine/EngineEventQueue.h"
#include "app/engine/EngineTasks.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/RenderCore.h"
#include "app/hosting/PXPindleFactory.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
using vesk::bramel::effect::OrvaneMultiEffect;
namespace boxed = vesk::nubix::core::boxed;

namespace {

constexpr int kBlock = 256;
constexpr int kIdleSkipRate = 44100;
// Long enough for the hall's tail to fall below the silence threshold (about 28 s from full level) and
// the effect to stop running after it.
constexpr int kRestSeconds = 40;

// One instrument track: a test instrument (a constant level while switched on) and the effect.
struct Rig {
    explicit Rig(const std::string& effectName) : core(float(kIdleSkipRate)), tasks(core, tracks) {
        core.GetOutputFader().SetHandshakeTimeout(20000);
        auto head = MakeInstrument(0.25f);
        instrument = head.get();
        instrument->active = false;
        const std::string name = MakeTrackName();
        tasks.PostTask(EngineTask(kTaskCreateTrack, boxed::box(Track::Type(Track::kInstrument)),
                                  boxed::box(name), boxed::box(PluginParcel::Of(std::move(head)))));
        auto effect = HostedPlugin::Create(effectName);
        ok = effect != nullptr;
        if (ok) {
            effectPlugin = effect.get();
            tasks.PostTask(EngineTask(kTaskSetPluginOnTrack, boxed::box(name),
                                      boxed::box(PluginParcel::Of(std::move(effect))), boxed::box(1)));
        }
        tasks.DrainMailbox();
        track = tracks.FindAnyTrackByName(name);
    }
    ~Rig() { core.CollectRetired(); }

    // Renders `frames`, appending the output's left channel.
    void render(int frames, std::vector<float>& out) {
        std::vector<float> left(kBlock), right(kBlock);
        for (int done = 0; done < frames; done += kBlock) {
            tasks.DrainMailbox();
            float* outputs[2] = {left.data(), right.data()};
            core.Render(1'000'000'000, nullptr, outputs, kBlock, tracks);
            out.insert(out.end(), left.begin(), left.end());
        }
    }
    const PluginSlot& effectSlot() const { return *core.GetSlot(track->GetPluginIdAt(1)); }

    RenderCore core;
    TrackList tracks;
    EngineTasks tasks;
    NullPlugin* instrument = nullptr;
    EnginePlugin* effectPlugin = nullptr;
    Track* track = nullptr;
    bool ok = false;
};

// A burst, a long rest, a second burst and its tail; whether the effect was found idle during the rest,
// and running again after the second burst.
struct Take {
    std::vector<float> out;
    bool idleInTheRest = false;
    bool runningAfterTheSecondBurst = false;
};

Take play(const std::string& effectName) {
    Rig rig(effectName);
    Take run;
    if (!rig.ok)
        return run;
    rig.instrument->active = true;
    rig.render(16 * kBlock, run.out);
    rig.instrument->active = false;
    rig.render(kRestSeconds * kIdleSkipRate, run.out);
    run.idleInTheRest = rig.effectSlot().idle;
    rig.instrument->active = true;
    rig.render(16 * kBlock, run.out);
    run.runningAfterTheSecondBurst = !rig.effectSlot().idle;
    rig.instrument->active = false;
    rig.render(4 * kIdleSkipRate, run.out);
    return run;
}

class EffectIdleSkip : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(
            vesk::morv::PXPindleFactory::sharedInstance());
    }
    void TearDown() override { OrvaneMultiEffect::SetIdleSkipEnabled(true); }
};

TEST_P(EffectIdleSkip, AnEffectAtRestStopsRunningAndItsTailIsKept) {
    OrvaneMultiEffect::SetIdleSkipEnabled(false);
    const Take always = play(GetParam());
    OrvaneMultiEffect::SetIdleSkipEnabled(true);
    const Take skipping = play(GetParam());
    ASSERT_FALSE(always.out.empty()) << "no plug-in named " << GetParam();
    ASSERT_EQ(always.out.size(), skipping.out.size());

    EXPECT_FALSE(always.idleInTheRest);
    EXPECT_TRUE(skipping.idleInTheRest) << "the effect still ran after its tail had died away";
    EXPECT_TRUE(skipping.runningAfterTheSecondBurst);
    // The same sound throughout: the tail of the first burst, the second burst and its tail (what the
    // effect held while it did not run lies below the silence threshold).
    double worst = 0.0, loudest = 0.0;
    for (std::size_t i = 0; i < always.out.size(); ++i) {
        worst = std::max(worst, double(std::fabs(always.out[i] - skipping.out[i])));
        loudest = std::max(loudest, double(std::fabs(always.out[i])));
    }
    EXPECT_GT(loudest, 0.01) << "the burst reached the output";
    EXPECT_LE(worst, 1e-7) << "largest difference to the render in which the effect always runs";
}

TEST_P(EffectIdleSkip, AnEditRunsAnIdleEffectAgain) {
    Rig rig(GetParam());
    ASSERT_TRUE(rig.ok);
    std::vector<float> out;
    rig.render(12 * kIdleSkipRate, out);
    ASSERT_TRUE(rig.effectSlot().idle);
    PluginControlEvent edit{};
    edit.kind = PluginControlEvent::kParameter;
    edit.index = 0;
    edit.value = rig.effectPlugin->macroValue(0);
    ASSERT_TRUE(rig.effectPlugin->pushControlEvent(edit));
    rig.render(kBlock, out);
    EXPECT_FALSE(rig.effectSlot().idle);
}

INSTANTIATE_TEST_SUITE_P(AppEffects, EffectIdleSkip,
                         ::testing::Values("HallReverb", "ChannelStrip", "MasterLimiter"));

} // namespace
