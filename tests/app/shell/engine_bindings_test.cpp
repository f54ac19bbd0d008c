// The program layers', settings' and control layer's engine calls reach the app engine.
#include "app/engine/Engine.h"
#include "app/shell/EngineBindings.h"
#include "tests/app/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;

namespace {

class EngineBindingsTest : public ::testing::Test {
protected:
    EngineBindingsTest() : engine(TestEngineOptions()), bindings(engine) { TakeEngineEvents(); }
    ~EngineBindingsTest() override { TakeEngineEvents(); }
    Engine engine;
    EngineBindings bindings;
};

} // namespace

TEST_F(EngineBindingsTest, SettingsReachTheEngineAndItsSequencer) {
    SettingsEngine& settings = bindings;
    settings.SetTranspose(-5);
    EXPECT_EQ(engine.GetTranspose(), -5);
    settings.SetMidiChannel(9);
    EXPECT_EQ(engine.GetSequencer().GetMidiChannel(), 9);
    settings.SetTempo(0, 96.0f);
    engine.GetSequencer().Advance(Now(), PindleSequencer::kPassNanoseconds); // the sequencer's next pass
    EXPECT_FLOAT_EQ(engine.GetSequencer().GetTempo(), 96.0f);
}

TEST_F(EngineBindingsTest, ProgramLayerSwitchesTheSequencerLayers) {
    ProgramLayerEngine& layers = bindings;
    for (std::uint8_t layer : {0, 1}) {
        layers.SetLayerEnabled(layer, true);
        EXPECT_TRUE(engine.IsLayerEnabled(layer));
        layers.SetLayerEnabled(layer, false);
        EXPECT_FALSE(engine.IsLayerEnabled(layer));
    }
}

TEST_F(EngineBindingsTest, ControlChangeCallbackAnswersForTheEngine) {
    ControlChangeEngine& controls = bindings;
    std::string seenTrack;
    int seenCc = -1, seenValue = -1;
    controls.SetControlChangeCallback([&](const std::string& track, int cc, int value) {
        seenTrack = track;
        seenCc = cc;
        seenValue = value;
        return cc == 64;
    });
    EXPECT_TRUE(engine.HandleControlChange("t1", 64, 127));
    EXPECT_EQ(seenTrack, "t1");
    EXPECT_EQ(seenCc, 64);
    EXPECT_EQ(seenValue, 127);
    EXPECT_FALSE(engine.HandleControlChange("t1", 7, 100)) << "not consumed: the instrument gets it";
    controls.SetControlChangeCallback({});
    seenCc = -1;
    EXPECT_FALSE(engine.HandleControlChange("t1", 64, 0));
    EXPECT_EQ(seenCc, -1) << "removed";
}

// The stored mono-mix setting is applied at start-up, before any program change has turned the output
// on through the fader: the output must stay on (it used to fall silent until the first program change).
TEST_F(EngineBindingsTest, MonoMixAppliedBeforeTheFirstBlockKeepsTheOutputOn) {
    auto& fader = engine.GetRenderCore().GetOutputFader();
    fader.SetHandshakeTimeout(1); // no audio thread runs here: the next block applies it
    static_cast<SettingsEngine&>(bindings).SetMonoMix(false);
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    fader.Process(left.data(), right.data(), 64);
    EXPECT_FLOAT_EQ(left.back(), 0.5f);
    EXPECT_FLOAT_EQ(right.back(), 0.5f);
}
