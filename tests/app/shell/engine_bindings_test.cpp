// The program layers', settings' and control layer's engine calls reach the app engine.
#include "app/engine/Engine.h"
#include "app/shell/EngineBindings.h"
#include "app/shell/EngineMidiCiState.h"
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

// MIDI-CI reads the engine's instrument tracks, their plug-ins and the settings through the app state.
TEST_F(EngineBindingsTest, MidiCiStateReportsTheEnginesInstrumentTracks) {
    engine.OnInitializeApp();
    Block().render(engine);
    TakeEngineEvents();
    orvane::platform::foundation::PropertyValue::Dictionary table;
    table.emplace("k", orvane::platform::foundation::PropertyValue(std::int64_t(1)));
    EngineMidiCiState state(
        engine, [] { return 5; }, [table] { return table; });
    ASSERT_EQ(state.InstrumentTrackCount(), 12);
    for (int track = 0; track < 12; ++track) {
        const int id = state.InstrumentPluginIdOfTrack(track);
        ASSERT_GE(id, 0);
        EXPECT_EQ(state.PluginName(id), Engine::InstrumentNames()[std::size_t(track % 6)]) << track;
    }
    EXPECT_EQ(state.InstrumentPluginIdOfTrack(12), -1);
    EXPECT_EQ(state.PluginName(-1), std::nullopt);
    EXPECT_EQ(state.GlobalMidiChannel(), 5);
    EXPECT_EQ(state.MidiCCSettings().size(), 1u);
    EXPECT_EQ(state.NumOfSongs(), 0) << "no set lists yet";
    EXPECT_EQ(state.SequencerLayerMidiChannel(0), engine.GetSequencer().GetLayerMidiChannel(0));
}

} // namespace
