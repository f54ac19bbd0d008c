// Program changes through the layer: the queue, the fade, the load on the load thread, variations, and
// MIDI forwarding; a constant-output processor shows the exact gains, the real instruments the sound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/program/ProgramDescriptor.h"
#include "core/program/ProgramQuery.h"
#include "extension/audiounit/OrvaneAUv3OutputStage.h"
#include "tests/core/macro/MacroTestUtil.h"
#include "tests/extension/audiounit/PluginRig.h"
#include "tests/support/RenderThreadGuard.h"
#include "tonegen/qtg/QTGTG.h"
#include "tonegen/qtg/vst/QTGVst.h"

namespace {

using namespace orvane::extension;
using vesk::uilayer::ProgramDescriptor;
using vesk::uilayer::TotalDescriptor;

// Renders a constant level and records what it is told.
class ConstantProcessor : public macrotest::SpyProcessor {
public:
    // The gate works once per arming: exchange(false) lets just the first resume after it stop
    // here, announce itself through gateEntered and poll until the test sets gateOpen. The flags
    // are atomic because the load thread waits while the test thread sets them.
    void resume() override {
        ++resumes;
        if (gateArmed.exchange(false)) {
            gateEntered = true;
            while (!gateOpen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    void suspend() override { ++suspends; }
    // Both channels get the bare level, so whatever differs in the layer's output is the layer's
    // own fade and clipping.
    void processReplacing(float**, float** out, std::uint32_t n) override {
        for (std::uint32_t i = 0; i < n; ++i) {
            out[0][i] = level;
            out[1][i] = level;
        }
    }
    void midiProc(std::uint8_t s, std::uint8_t d1, std::uint8_t d2) override { midi.push_back({s, d1, d2}); }
    void setTempo(float bpm) override { tempo = bpm; }

    float level = 0.5f;
    std::atomic<bool> gateArmed{false};
    std::atomic<bool> gateEntered{false};
    std::atomic<bool> gateOpen{false};
    int resumes = 0;
    int suspends = 0;
    float tempo = 0.0f;
    std::vector<std::array<std::uint8_t, 3>> midi;
};

// In these banks preset type 0 marks a program and 1 a variation. A program names the variation it
// wants in VariationName, which is matched against the ProgramName of the type 1 entries.
std::string stored(const std::string& name, std::int32_t presetType, const std::string& variation = "") {
    ProgramDescriptor d;
    d.PresetType = presetType;
    d.CategoryID = 1;
    d.Package = {1, 1};
    d.ProgramName = name;
    d.VariationName = variation;
    return vesk::uilayer::EncodeName(d);
}

// Controllers and bank programs must agree on this count, and both indices below must lie under
// it.
constexpr std::uint32_t kProgramControls = 300;
constexpr std::int32_t kProgramHidden = 10;
constexpr std::int32_t kProgramEpTremoloDepth = 281;

// Two instruments of constant processors: the electric piano with programs A, B, C (variation "Warm")
// and two variations, and the synthesizer with one program.
class ProgramChangeTest : public ::testing::Test {
protected:
    // The controllers keep the address of their processor. That works because std::map does not
    // move its elements when others are added.
    void SetUp() override {
        for (auto type : {BramelInstrumentEPiano, BramelInstrumentVA}) {
            auto& controller = controllers[type];
            controller = std::make_unique<OrvaneAUMacroController>(&processors[type]);
            controller->loadMacroControls(std::vector<vesk::morv::MacroControlDefinition>(kProgramControls));
            knobs[type] = OrvaneAUv3KnobTable::KnobList(type);
            assigns[type] = OrvaneAUv3KnobTable::DspAssigns(type);
        }
        // The numbers tell the sources apart. After loading A, tremolo 0.8 can only come from A
        // (Warm holds 0.3), and hidden 0.5 can only come from Warm (A itself holds 0.1). "Nothing"
        // matches no entry on purpose, and Bright stands before Warm, which makes it the fallback.
        bank(BramelInstrumentEPiano, {{stored("A", 0, "Warm"), "", 0, values(0.8f, 0.1f)},
                                      {stored("B", 0, "Warm"), "", 0, values(0.7f, 0.2f)},
                                      {stored("C", 0, "Nothing"), "", 0, values(0.6f, 0.3f)},
                                      {stored("Bright", 1, "Bright"), "", 0, values(0.2f, 0.9f)},
                                      {stored("Warm", 1, "Warm"), "", 0, values(0.3f, 0.5f)}});
        // There is no type 1 entry here, so the program's own hidden value, 0.45, has to survive
        // the load.
        bank(BramelInstrumentVA, {{stored("Lead", 0, "Other"), "", 0, values(0.4f, 0.45f)}});
    }

    static std::vector<float> values(float tremolo, float hidden) {
        std::vector<float> v(kProgramControls, 0.0f);
        v[kProgramEpTremoloDepth] = tremolo;
        v[kProgramHidden] = hidden;
        return v;
    }
    // Loads bank 0 of one controller. It belongs before build(), since start() picks its first
    // program from what the banks hold.
    void bank(BramelInstrumentType type, const std::vector<macrotest::Program>& programs) {
        const auto chunk = macrotest::bank300(kProgramControls, programs);
        controllers[type]->getBank(0).loadChunk(chunk.data(), kProgramControls, chunk.size());
    }
    // Kept apart from SetUp so that a test can change banks or controllers first. The loop runs
    // over the controllers, so erasing one leaves its instrument out of both maps.
    void build() {
        OrvaneAUv3ProgramLayer::ProcessorMap p;
        OrvaneAUv3ProgramLayer::ControllerMap c;
        for (auto& [type, controller] : controllers) {
            p[type] = &processors[type];
            c[type] = controller.get();
        }
        layer = std::make_unique<OrvaneAUv3ProgramLayer>(p, c, knobs, assigns);
        layer->start();
    }
    // One block; the left channel's samples.
    std::vector<float> block(std::uint32_t frames) {
        // Each call also moves the program change on: fade, taking of the queue and start of the
        // load advance only as blocks are rendered.
        std::vector<float> left(frames), right(frames);
        float* out[2] = {left.data(), right.data()};
        layer->processReplacing(out, frames);
        return left;
    }
    // Returns at once unless the state is Loading, so call it only after the block that takes the
    // queue. It gives up after 60,000 sleeps of 1 ms. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    void waitForIdle() {
        for (int i = 0; i < 60000 && layer->getProgramChangeState() == OrvaneAUv3ProgramLayer::Loading; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(layer->getProgramChangeState(), OrvaneAUv3ProgramLayer::Loading);
    }
    // LoadProgram takes a position within a filter, so names are looked up in the same filter that
    // is passed to it.
    std::int32_t masterIndex(const std::string& name) {
        return layer->FindProgram(layer->GetMasterProgramFilter(), vesk::uilayer::ProgramNameQuery(name));
    }
    // Renders blocks until the queued change has loaded.
    void renderThroughChange(std::uint32_t frames = 512) {
        // At 512 frames the fade of 2,205 samples needs five blocks and the sixth takes the queue,
        // well within 20. A load that ends before the state is read here is not missed: the loop
        // merely renders its remaining blocks.
        for (int i = 0; i < 20 && layer->getProgramChangeState() != OrvaneAUv3ProgramLayer::Loading; ++i) {
            block(frames);
        }
        waitForIdle();
        // Parameter events that waited for the load are applied by the next block, so one more is
        // rendered before the test looks at values.
        block(frames);
    }
    float hidden(BramelInstrumentType type) { return controllers[type]->getMacroValue(kProgramHidden); }

    // Members are destroyed in reverse order: the layer goes first, then the controllers, then the
    // processors they point to. Keep this order.
    std::map<BramelInstrumentType, ConstantProcessor> processors;
    std::map<BramelInstrumentType, std::unique_ptr<OrvaneAUMacroController>> controllers;
    OrvaneAUv3ProgramLayer::KnobMap knobs;
    OrvaneAUv3ProgramLayer::AssignMap assigns;
    std::unique_ptr<OrvaneAUv3ProgramLayer> layer;
};

TEST_F(ProgramChangeTest, StartLoadsTheFirstProgramWithItsVariation) {
    // No block is rendered in this test, so all that is checked below must be in place when
    // start() returns.
    build();
    const TotalDescriptor current = layer->GetCurrentProgramDescriptor();
    EXPECT_EQ(current.Program.ProgramName, "A");
    EXPECT_EQ(layer->GetCurrentInstrument(), BramelInstrumentEPiano);
    EXPECT_EQ(controllers[BramelInstrumentEPiano]->getMacroValue(kProgramEpTremoloDepth),
              0.8f);                                 // from the program
    EXPECT_EQ(hidden(BramelInstrumentEPiano), 0.5f); // from "Warm"
    EXPECT_EQ(processors[BramelInstrumentEPiano].tempo, OrvaneAUv3ProgramLayer::kDefaultTempo);
    EXPECT_GE(processors[BramelInstrumentEPiano].resumes, 1);
}

TEST_F(ProgramChangeTest, FadeGainsAndTheLastOfThreeQueuedLoads) {
    build();
    // Without a change under way the gain is one, and only the soft clipping acts on the level.
    EXPECT_NEAR(block(64)[0], SoftClip(0.5f), 1e-7);
    // All three requests are made before any block is rendered, so they meet in the queue and only
    // the last is to be loaded.
    for (const char* name : {"B", "C", "Lead"}) {
        layer->LoadProgram(layer->GetMasterProgramFilter(), masterIndex(name));
    }
    std::vector<float> faded;
    for (int b = 0; b < 5; ++b) {
        // The state is read before each block. Asking for a program leaves it Idle; the first
        // block rendered afterwards begins the fade.
        EXPECT_EQ(layer->getProgramChangeState(),
                  b == 0 ? OrvaneAUv3ProgramLayer::Idle : OrvaneAUv3ProgramLayer::Fading);
        const auto out = block(512);
        faded.insert(faded.end(), out.begin(), out.end());
    }
    // Five blocks are 2,560 samples, so the fade of 2,205 ends inside the fifth. The load waits
    // for the block after it.
    EXPECT_EQ(layer->getProgramChangeState(), OrvaneAUv3ProgramLayer::FadeDone);
    // The first two samples, the middle of the fade, its last sample (2204), the first after it
    // and the last one rendered. The gain is applied before the clipping, hence SoftClip around
    // the product.
    for (std::uint64_t i : {0ull, 1ull, 1102ull, 2204ull, 2205ull, 2559ull}) {
        EXPECT_NEAR(faded[i], SoftClip(0.5f * FadeGain(i)), 1e-7) << i;
    }
    block(512); // takes the queue
    waitForIdle();
    EXPECT_EQ(layer->GetCurrentProgramDescriptor().Program.ProgramName, "Lead");
    EXPECT_EQ(layer->GetCurrentInstrument(), BramelInstrumentVA);
    // The synthesizer is its own variation.
    EXPECT_EQ(hidden(BramelInstrumentVA), 0.45f);
    // C would have left 0.9 here, from the fallback variation.
    EXPECT_EQ(hidden(BramelInstrumentEPiano), 0.5f); // B and C never loaded
    EXPECT_NEAR(block(64)[0], SoftClip(0.5f), 1e-7); // no fade-in
}

TEST_F(ProgramChangeTest, ChangeAskedDuringALoadFollowsWithItsOwnFade) {
    build();
    // The load of B is held inside the processor's resume (after the queue was taken).
    auto& piano = processors[BramelInstrumentEPiano];
    // Armed after build(), so that the load at the start is not held. The next resume, during the
    // load of B, uses the arming up, and C later loads without a stop.
    piano.gateArmed = true;
    layer->LoadProgram(layer->GetMasterProgramFilter(), masterIndex("B"));
    // Five blocks cover the fade, and the sixth takes the queue and starts the load.
    for (int i = 0; i < 6; ++i) {
        block(512);
    }
    ASSERT_EQ(layer->getProgramChangeState(), OrvaneAUv3ProgramLayer::Loading);
    // Once the load thread stands in the gate, the state cannot leave Loading until the test opens
    // it, which makes the next steps independent of timing.
    while (!piano.gateEntered) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // B has already left the queue, so this request does not replace it as it would have before
    // the load.
    layer->LoadProgram(layer->GetMasterProgramFilter(), masterIndex("C"));
    EXPECT_EQ(block(64)[0], 0.0f); // silent while loading
    piano.gateOpen = true;
    waitForIdle();
    EXPECT_EQ(layer->GetCurrentProgramDescriptor().Program.ProgramName, "B");
    // A block of 64 is far shorter than the fade, so C's change is caught while still Fading.
    block(64);
    EXPECT_EQ(layer->getProgramChangeState(), OrvaneAUv3ProgramLayer::Fading);
    renderThroughChange();
    // Hidden 0.9 is Bright's value; C itself stores 0.3.
    EXPECT_EQ(layer->GetCurrentProgramDescriptor().Program.ProgramName, "C");
    // "Nothing" names no variation: the first variation of the instrument is used.
    EXPECT_EQ(hidden(BramelInstrumentEPiano), 0.9f);
}

TEST_F(ProgramChangeTest, VariationKeepsTheProgramAndItsKnobs) {
    build();
    // 0.33 is neither A's 0.8 nor Bright's 0.2, so finding it after the load proves that the
    // variation left the knob alone.
    controllers[BramelInstrumentEPiano]->getControl(kProgramEpTremoloDepth).applyValue(0.33f);
    const auto* variations = layer->GetVariationProgramFilter(BramelInstrumentEPiano);
    layer->LoadProgram(variations, layer->FindProgram(variations, vesk::uilayer::ProgramNameQuery("Bright")));
    renderThroughChange();
    const TotalDescriptor current = layer->GetCurrentProgramDescriptor();
    EXPECT_EQ(current.Program.ProgramName, "A");
    EXPECT_EQ(current.Program.VariationName, "Bright");
    EXPECT_EQ(controllers[BramelInstrumentEPiano]->getMacroValue(kProgramEpTremoloDepth), 0.33f);
    EXPECT_EQ(hidden(BramelInstrumentEPiano), 0.9f);
    EXPECT_EQ(layer->GetVariationDescriptor("Warm").Program.ProgramName, "Warm");
    // An unknown name gives the first variation in the list, the same fallback a program load
    // uses.
    EXPECT_EQ(layer->GetVariationDescriptor("Unknown").Program.ProgramName, "Bright");
}

TEST_F(ProgramChangeTest, OutOfRangeRequestsAndEmptyListsDoNothing) {
    // Together with the empty bank this leaves one instrument without programs, so the master list
    // has no entries.
    controllers.erase(BramelInstrumentVA);
    bank(BramelInstrumentEPiano, {});
    build(); // an empty master list: start loads nothing
    EXPECT_EQ(layer->GetCurrentProgramDescriptor().Program.ProgramName, "");
    // With an empty list index 0 is already past the end. The other two try a negative index and a
    // missing filter.
    layer->LoadProgram(layer->GetMasterProgramFilter(), 0);
    layer->LoadProgram(layer->GetMasterProgramFilter(), -1);
    layer->LoadProgram(nullptr, 0);
    // Had any request been queued, this block would have begun a fade and the state would be
    // Fading.
    block(512);
    EXPECT_EQ(layer->getProgramChangeState(), OrvaneAUv3ProgramLayer::Idle);
    EXPECT_EQ(layer->GetVariationDescriptor("x").Program.ProgramName, "");
}

TEST_F(ProgramChangeTest, MidiForwarding) {
    build();
    auto& p = processors[BramelInstrumentEPiano];
    // Drops whatever the load at the start may have sent, so the list holds just the events below.
    p.midi.clear();
    layer->handleNoteOnEvent(60, 100);
    // Velocity 0 means note-off in MIDI, so this arrives as 0x80 with velocity 0.
    layer->handleNoteOnEvent(61, 0);
    // Data bytes end at 127. This note and the controller value 128 further down are dropped,
    // which leaves seven messages from nine calls.
    layer->handleNoteOnEvent(128, 10);
    layer->handleNoteOffEvent(60, 64);
    layer->handlePolyKeyPressureEvent(60, 5);
    layer->handleControlChangeEvent(1, 127);
    layer->handleControlChangeEvent(1, 128);
    layer->handleChannelPressureEvent(9);
    layer->handlePitchBendEvent(0, 64);
    const std::vector<std::array<std::uint8_t, 3>> expected = {
        {0x90, 60, 100}, {0x80, 61, 0}, {0x80, 60, 64}, {0xA0, 60, 5},
        {0xB0, 1, 127},  {0xD0, 9, 0},  {0xE0, 0, 64}};
    // No block was rendered in between: the layer forwards MIDI within the call itself, in order.
    // Channel pressure has one data byte, so its third byte is 0.
    EXPECT_EQ(p.midi, expected);
    layer->setTempo(99.0f);
    EXPECT_EQ(p.tempo, 99.0f);
}

TEST_F(ProgramChangeTest, ParameterEventsDuringALoadWaitForIt) {
    build();
    auto& piano = processors[BramelInstrumentEPiano];
    piano.gateArmed = true;
    layer->LoadProgram(layer->GetMasterProgramFilter(), masterIndex("B"));
    std::vector<float> left(512), right(512);
    float* out[2] = {left.data(), right.data()};
    // This first block takes the state from Idle to Fading; without it the loop below would end at
    // once.
    layer->processReplacing(out, 512);
    while (layer->getProgramChangeState() == OrvaneAUv3ProgramLayer::Fading) {
        layer->processReplacing(out, 512);
    }
    EXPECT_EQ(layer->getProgramChangeState(), OrvaneAUv3ProgramLayer::FadeDone);
    layer->processReplacing(out, 512); // Loading: the load thread runs now
    while (!piano.gateEntered) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Sent while the load thread is held in resume. 0.125 occurs in none of the programs, so it
    // can only come from this event.
    layer->setParameterViaAU(BramelInstrumentEPiano, 6, 0.125f); // tremolo depth
    layer->handleNoteOnEvent(60, 100);                           // dropped while loading
    piano.gateOpen = true;
    waitForIdle();
    // The end of the load alone does not apply the event; the next block does.
    EXPECT_NE(controllers[BramelInstrumentEPiano]->getMacroValue(kProgramEpTremoloDepth), 0.125f);
    // Cleared after the load, so a note that had merely been put off would show up in the block
    // below.
    piano.midi.clear();
    layer->processReplacing(out, 64);
    EXPECT_EQ(controllers[BramelInstrumentEPiano]->getMacroValue(kProgramEpTremoloDepth), 0.125f);
    EXPECT_TRUE(piano.midi.empty());
}

// A program change while notes sound on the real electric piano: the output fades to silence over
// 2,205 samples with no step larger than the note's own.
TEST(ProgramChangeSound, FadeWhileNotesSoundHasNoClick) {
    plugintest::useContentContainer();
    plugintest::Rig rig({BramelInstrumentEPiano, BramelInstrumentOrgan});
    auto& layer = *rig.layer;
    rig.settle();
    // A chord keeps sounding through the change, since no note-off follows.
    for (std::uint8_t note : {60, 64, 67}) {
        layer.handleNoteOnEvent(note, 110);
    }
    std::vector<float> sounding, sr;
    rig.render(sounding, sr, 11025, 512);
    // The largest difference between neighbouring samples of the plain chord is the yardstick: a
    // click would appear as a larger jump.
    float largestStep = 0.0f, level = 0.0f;
    for (std::size_t i = 1; i < sounding.size(); ++i) {
        largestStep = std::max(largestStep, std::fabs(sounding[i] - sounding[i - 1]));
        level = std::max(level, std::fabs(sounding[i]));
    }
    // Guards against a silent instrument, for which the comparison of steps would say nothing.
    ASSERT_GT(level, 0.01f);
    layer.LoadProgram(layer.GetMasterProgramFilter(), 1);
    std::vector<float> change, cr;
    // Eight blocks of 512: five for the fade, the sixth takes the queue, and the rest run during
    // or after the load.
    rig.render(change, cr, 4096, 512);
    float changeStep = 0.0f;
    for (std::size_t i = 1; i < change.size(); ++i) {
        changeStep = std::max(changeStep, std::fabs(change[i] - change[i - 1]));
    }
    std::printf("largest step while sounding %.5f, during the change %.5f\n", largestStep, changeStep);
    // The margin of a tenth allows for the chord's own movement between the two stretches.
    EXPECT_LE(changeStep, largestStep * 1.1f);
    // Stops at 2,560, the end of the fifth block. From the sixth on the load may finish at any
    // time, so silence is certain only up to there.
    for (std::size_t i = 2205; i < 2560; ++i) {
        EXPECT_EQ(change[i], 0.0f) << i;
    }
}

// Where an offline render's transport starts, the render thread starts the instrument's sound afresh:
// what sounded stops, controllers, modulators and effects start again, as after a load but with the
// samples it has. It allocates nothing, takes no waiting lock, and a sampled instrument asks for none
// of its multisounds again (sending every parameter again would: a load on the loader threads while the
// render goes on, and a reload at the next note).
TEST(ProgramChangeSound, ARestartOnTheRenderThreadStopsTheSoundAndLoadsNoSamplesAgain) {
    plugintest::useContentContainer();
    // Takes a start index so that the checks can skip the first samples, where a note is still
    // starting or an old one dying away.
    const auto peak = [](const std::vector<float>& x, std::size_t from) {
        float most = 0.0f;
        for (std::size_t i = from; i < x.size(); ++i) {
            most = std::max(most, std::fabs(x[i]));
        }
        return most;
    };
    // One sampled instrument and one synthesizer, each alone in its own rig.
    for (const BramelInstrumentType type : {BramelInstrumentEPiano, BramelInstrumentVA}) {
        SCOPED_TRACE(kBramelInstrumentDisplayNames[type]);
        plugintest::Rig rig({type});
        auto& layer = *rig.layer;
        rig.settle();
        layer.handleNoteOnEvent(60, 110);
        std::vector<float> left, right;
        rig.render(left, right, 8192, 512);
        ASSERT_GT(peak(left, 4096), 0.01f);
        // Clears what set-up and rendering may have recorded, so that the total below belongs to
        // the restart alone.
        orvane::testing::resetRenderThreadViolations();
        {
            // The inner scope ends the guard right after restartSound(); the checks that follow
            // may allocate.
            const orvane::testing::RenderThreadGuard guard;
            layer.restartSound();
        }
        EXPECT_EQ(orvane::testing::renderThreadViolations().total(), 0)
            << orvane::testing::renderThreadViolationSummary();
        // The synthesizer's processor is of another class, so the cast below is valid only behind
        // this test.
        if (type != BramelInstrumentVA) {
            const auto& qtg = static_cast<const OrvaneAUProcessorQTG&>(*rig.processors[type]);
            for (std::size_t tg = 0; tg < qtg.vst().TGCount(); ++tg) {
                // Checked before the next render and the next note, so a load found here can only
                // have been asked for by the restart.
                EXPECT_EQ(qtg.vst().TG(tg)->PendingLoads(), 0) << "tone generator " << tg;
            }
        }
        rig.render(left, right, 4096, 512);
        // Note 60 was never released, so silence must come from the restart. The first 2,048
        // samples are left out to give the sound time to end.
        EXPECT_LT(peak(left, 2048), 1e-4f) << "the held note sounds on after the restart";
        // The instrument must still play with the samples it has, at the same threshold as before
        // the restart.
        layer.handleNoteOnEvent(64, 110);
        rig.render(left, right, 8192, 512);
        EXPECT_GT(peak(left, 4096), 0.01f) << "no note after the restart";
    }
}

} // namespace
