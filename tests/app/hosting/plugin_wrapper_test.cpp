// The app's plug-in wrappers: the controllable that binds a generator to the engine, the effect
// wrapper's parameter mapping and pass-through, and the tone-generator wrapper's forwarding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/hosting/EffectBypass.h"
#include "app/hosting/OrvaneSynth.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/PluginEffect.h"
#include "tests/app/hosting/HostingTestSupport.h"

using orvane::testsupport::RecordingEventQueue;
using orvane::testsupport::StereoBlock;
using vesk::effect::EffectBypass;
using vesk::effect::EffectParameterInfo;
using vesk::effect::PluginEffect;
using vesk::morv::AppPluginControllable;
using vesk::morv::Generator;
using vesk::morv::MidiMessage;
using vesk::morv::ParameterDescription;

namespace {

// An effect with two integer parameters, one of them with a name longer than the description field.
struct TwoKnobEffect {
    // Each row holds name, minimum, maximum and default. The negative range shows whether a
    // mapping adds the minimum, and the long name forces truncation.
    static constexpr EffectParameterInfo kRows[2] = {{"Amount", -300, 0, -120},
                                                     {"AVeryLongParameterName", 0, 127, 127}};
    // Starts at the defaults given in kRows.
    std::int32_t values[2] = {-120, 127};
    int resets = 0;
    std::vector<MidiMessage> received;

    std::int32_t GetNumParameters() const { return 2; }
    const EffectParameterInfo* GetParameterInfo(std::int32_t i) const {
        return i >= 0 && i < 2 ? &kRows[i] : nullptr;
    }
    // There is no bounds check here, unlike GetParameterInfo, so the caller must keep the index at
    // 0 or 1.
    std::int32_t SetParameter(std::int32_t i, std::int32_t v) { return values[i] = v; }
    std::int32_t GetParameter(std::int32_t i) const { return values[i]; }
    void Reset() { ++resets; }
    // Assigning replaces the previous block's list, so received shows just the latest call, and a
    // count of zero leaves it empty.
    void SetMidiMessages(const MidiMessage* first, std::size_t count) {
        received.assign(first, first + count);
    }
    // Doubling the input makes the rendered output differ from a plain copy, so a wrapper that
    // skipped this call would be noticed.
    void Process(float* const* in, float* const* out, std::uint32_t frames) {
        for (std::uint32_t n = 0; n < frames; ++n) {
            out[0][n] = 2.0f * in[0][n];
            out[1][n] = 2.0f * in[1][n];
        }
    }
};

std::unique_ptr<Generator<float>> bypass() {
    return std::make_unique<PluginEffect<EffectBypass>>();
}

} // namespace

// The two names that start disabled are matched exactly: a trailing space or a change of case is
// enough to leave the plug-in enabled.
TEST(PluginControllable, StartsUnplacedAndAdoptsItsGenerator) {
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"HallReverb", false},   {"MasterLimiter", false}, {"HallReverb ", true},
                 {"masterlimiter", true}, {"Bypass", true},         {"ChannelStrip", true}};
    for (const auto& c : cases) {
        AppPluginControllable plugin(c.name, bypass());
        EXPECT_EQ(plugin.enabled.load(), c.enabled) << c.name;
        EXPECT_TRUE(plugin.running);
        EXPECT_EQ(plugin.pluginId, -1);
        EXPECT_EQ(plugin.sampleRate, 44100.0f);
        EXPECT_EQ(plugin.eventQueue.load(), nullptr);
        EXPECT_EQ(plugin.macroDelegate, nullptr);
        EXPECT_TRUE(plugin.trackName.empty());
        EXPECT_EQ(plugin.name, c.name);
        // The binding runs both ways: the generator reports to the controllable as its listener,
        // and the macro controller drives that same generator.
        EXPECT_EQ(plugin.generator->listener(), &plugin);
        EXPECT_EQ(plugin.macroController->getProcessor(), plugin.generator.get());
        EXPECT_TRUE(plugin.eventRing->empty());
        EXPECT_TRUE(plugin.midiRing->empty());
    }
}

// Follows parameter changes from the block's ring through process2 to the queue, first with no
// queue set, then with a queue and a track id.
TEST(PluginControllable, ReportsAppliedParameterChangesOnlyOnceOnATrack) {
    auto effect = std::make_unique<PluginEffect<TwoKnobEffect>>();
    AppPluginControllable plugin("Test", std::move(effect));
    StereoBlock block;
    RecordingEventQueue queue;

    // Not on a track: changes apply, nothing is posted.
    block.ring.push(0, 1.0f);
    plugin.generator->process2(block.frames(16));
    // Full scale on the range -300 to 0 stores 0, which reads back as (0 + 300) / 300 = 1.
    EXPECT_EQ(plugin.generator->getParameter(0), 1.0f);
    EXPECT_TRUE(queue.events.empty());

    // From here on the plug-in has somewhere to post, and the id 7 comes back as the first
    // argument of the event.
    plugin.eventQueue.store(&queue);
    plugin.trackPluginId.store(7);
    // An empty ring posts nothing.
    plugin.generator->process2(block.frames(16));
    EXPECT_TRUE(queue.events.empty());
    // Three changes in one block post one event.
    block.ring.push(0, 0.0f);
    block.ring.push(1, 0.5f);
    block.ring.push(0, 0.5f);
    plugin.generator->process2(block.frames(16));
    // One event covers the block, whatever the number of changes or of parameters touched, and the
    // ring must be drained by the same call.
    ASSERT_EQ(queue.events.size(), 1u);
    EXPECT_EQ(queue.events[0].code, 0x10000);
    EXPECT_EQ(queue.events[0].argument1, 7);
    EXPECT_EQ(queue.events[0].argument2, 0);
    EXPECT_TRUE(block.ring.empty());
}

TEST(PluginEffectWrapper, MapsNormalisedValuesOntoIntegerRanges) {
    PluginEffect<TwoKnobEffect> g;
    EXPECT_EQ(g.kind(), vesk::morv::kGeneratorKindEffect);
    EXPECT_EQ(g.numInputs(), 2);
    EXPECT_EQ(g.numOutputs(), 2);
    EXPECT_EQ(g.numParameters(), 2);

    const struct {
        int index;
        float x;
        int stored;
        float readBack;
    } cases[] = {{1, 0.5f, 64, 64.0f / 127.0f},
                 {1, 1.0f, 127, 1.0f},
                 {1, 0.0f, 0, 0.0f},
                 {1, 1.7f, 127, 1.0f},
                 {0, 0.0f, -300, 0.0f},
                 {0, 1.0f, 0, 1.0f},
                 {0, 0.6f, -120, 180.0f / 300.0f}};
    for (const auto& c : cases) {
        g.setParameter(c.index, c.x);
        EXPECT_EQ(g.effect().values[c.index], c.stored) << c.index << " " << c.x;
        EXPECT_FLOAT_EQ(g.getParameter(c.index), c.readBack);
        // The display shows the stored integer, not the normalised value.
        EXPECT_EQ(g.getParameterDisplay(c.index), std::to_string(c.stored));
    }
    // TwoKnobEffect would index outside its array with these, so the wrapper has to stop them
    // before they reach the effect.
    g.setParameter(2, 0.3f); // no such parameter
    g.setParameter(-1, 0.3f);
    EXPECT_EQ(g.getParameter(5), 0.0f);

    ParameterDescription d;
    // Filling the record with a nonzero byte first means that a terminator or field found correct
    // below was really written by the call.
    std::memset(&d, 0x55, sizeof d);
    ASSERT_TRUE(g.getParameterDescription(1, d));
    EXPECT_EQ(std::string(d.name), "AVeryLongParame"); // 15 characters and a terminating zero
    EXPECT_EQ(d.name[15], '\0');
    EXPECT_EQ(d.minimum, 0.0f);
    EXPECT_EQ(d.maximum, 127.0f);
    EXPECT_EQ(d.defaultValue, 127.0f);
    // The step is one over the number of integer values, counting both ends: 0 to 127 gives 128
    // values, and -300 to 0 gives 301.
    EXPECT_FLOAT_EQ(d.step, 1.0f / 128.0f);
    ASSERT_TRUE(g.getParameterDescription(0, d));
    EXPECT_EQ(std::string(d.name), "Amount");
    // The same record still held the longer name, with an 'n' at position 7. A zero here, one past
    // the terminator of "Amount", shows that the rest of the field is cleared too.
    EXPECT_EQ(d.name[7], '\0');
    EXPECT_FLOAT_EQ(d.step, 1.0f / 301.0f);
    EXPECT_FALSE(g.getParameterDescription(2, d));
    EXPECT_FALSE(g.getParameterDescription(-1, d));

    // The count of exactly one also shows that neither construction nor the parameter calls above
    // reset the effect.
    g.resume();
    EXPECT_EQ(g.effect().resets, 1);
}

// Messages travel from the block record to the effect in the same process2 call that renders the
// audio.
TEST(PluginEffectWrapper, HandsTheBlockMessagesToTheEffectAndRenders) {
    PluginEffect<TwoKnobEffect> g;
    StereoBlock block;
    block.messages.push_back(MidiMessage::createInternalMessage(3, 0, 0, 5));
    block.messages.push_back(MidiMessage(0x90, 60, 100, 9));
    for (int n = 0; n < 32; ++n) {
        block.inL[n] = 0.25f;
        block.inR[n] = -0.125f;
    }
    g.process2(block.frames(32));
    ASSERT_EQ(g.effect().received.size(), 2u);
    // The time stamp is the last constructor argument and must reach the effect unchanged.
    EXPECT_EQ(g.effect().received[1].timeStamp, 9u);
    EXPECT_EQ(block.outL[31], 0.5f);
    EXPECT_EQ(block.outR[0], -0.25f);

    // The effect still holds two messages from the previous block, so an empty list afterwards
    // proves that it was told about the missing list and did not keep stale messages.
    block.record.midiMessages = nullptr; // no list: the effect gets none
    g.process2(block.frames(8));
    EXPECT_TRUE(g.effect().received.empty());
}

// With no parameters to map, the wrapper must still drain the ring, copy the audio and answer
// every query below with a neutral value.
TEST(PluginEffectWrapper, BypassPassesAudioAndHasNothingElse) {
    PluginEffect<EffectBypass> g;
    EXPECT_EQ(g.numParameters(), 0);
    EXPECT_EQ(g.effect().GetName(), std::string("Bypass"));
    StereoBlock block;
    for (int n = 0; n < 64; ++n) {
        block.inL[n] = static_cast<float>(n);
        block.inR[n] = -static_cast<float>(n);
    }
    block.ring.push(0, 1.0f); // drained and ignored
    g.process2(block.frames(64));
    EXPECT_TRUE(block.ring.empty());
    EXPECT_EQ(std::vector<float>(block.outL.begin(), block.outL.begin() + 64),
              std::vector<float>(block.inL.begin(), block.inL.begin() + 64));
    EXPECT_EQ(block.outR[63], -63.0f);
    // In place.
    float* same[2] = {block.inL.data(), block.inR.data()};
    // Outputs now point at the input buffers, so the samples must survive being read from and
    // written to the same memory.
    block.record.outputs = same;
    g.process2(block.frames(64));
    EXPECT_EQ(block.inL[10], 10.0f);

    ParameterDescription d{};
    // An effect without parameters accepts even index 12 and fills in a placeholder, whereas
    // TwoKnobEffect's wrapper refuses an index outside its rows.
    ASSERT_TRUE(g.getParameterDescription(12, d));
    EXPECT_EQ(std::string(d.name), "---");
    EXPECT_EQ(d.maximum, 0.0f);
    EXPECT_EQ(d.step, 1.0f);
    g.setParameter(0, 1.0f);
    EXPECT_EQ(g.getParameter(0), 0.0f);
    EXPECT_EQ(g.getParameterDisplay(0), "0");

    // Both variables start with values that are not the expected answer, so getChunk has to write
    // them even though there is nothing to save.
    void* chunk = reinterpret_cast<void*>(1);
    std::uint32_t size = 99;
    g.getChunk(&chunk, &size);
    EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(size, 0u);
    const std::uint8_t bytes[64] = {};
    g.setChunk(bytes, sizeof bytes); // ignored
    EXPECT_EQ(g.getStatus(0), 0.0f);
    EXPECT_EQ(g.getSampleLibrary(), nullptr);
    EXPECT_EQ(g.getProgramName(), "");
}

namespace {

// Records what the tone-generator wrapper forwards.
struct FakeToneGenerator {
    static constexpr std::int32_t kNumParameters = 294;
    // Call log in order of arrival. Setters that only keep a value, such as
    // SetSmoothSoundTransition, SetForcePoly and the chunk calls, add nothing to it.
    std::vector<std::string> calls;
    std::vector<float> parameters = std::vector<float>(294, 0.0f);
    std::size_t routedMessages = 0;
    bool forcePoly = false;
    bool smooth = false;
    std::string programName;
    std::vector<std::uint8_t> chunk = {1, 2, 3, 4, 5};
    int constructedWith = 0;

    // The tag records which constructor argument the wrapper passed on.
    explicit FakeToneGenerator(int tag = 0) : constructedWith(tag) { calls.reserve(64); }
    void RouteMessages(const std::vector<MidiMessage>& m) {
        routedMessages = m.size();
        calls.push_back("route");
    }
    // Fills both channels with parameter 0, so the output tells whether a change was applied
    // before or after rendering.
    void ProcessReplacing(float**, float** out, int frames) {
        calls.push_back("render");
        for (int n = 0; n < frames; ++n)
            out[0][n] = out[1][n] = parameters[0];
    }
    void SwitchTimbre() { calls.push_back("switch"); }
    void SetSmoothSoundTransition(bool on) { smooth = on; }
    // The call is logged even when the index is out of range and the value is dropped.
    void SetParameter(int i, float x) {
        calls.push_back("set");
        if (i >= 0 && i < kNumParameters)
            parameters[static_cast<std::size_t>(i)] = x;
    }
    float GetParameter(int i) const {
        return i >= 0 && i < kNumParameters ? parameters[static_cast<std::size_t>(i)] : 0.0f;
    }
    bool GetParameterDescription(int i, ParameterDescription& d) {
        std::strcpy(d.name, "Row");
        return i < kNumParameters;
    }
    std::string GetParameterDisplay(int i) const { return "p" + std::to_string(i); }
    void SetHostTempo(float) { calls.push_back("tempo"); }
    void SetSampleRate(float) { calls.push_back("rate"); }
    void SetMasterTune(float) { calls.push_back("tune"); }
    void Resume() { calls.push_back("resume"); }
    void Suspend() { calls.push_back("suspend"); }
    // Hands out a pointer into its own storage, which stays valid only until the chunk is
    // replaced, so a caller that keeps the bytes must copy them.
    void GetChunk(const void*& data, std::size_t& size) {
        data = chunk.data();
        size = chunk.size();
    }
    void SetChunkAllData(const void* data, std::size_t size) {
        chunk.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    }
    void ResetToDefaults() { calls.push_back("defaults"); }
    std::string GetProgramName() const { return programName; }
    // Keeps at most 17 characters.
    void SetProgramName(const std::string& text) { programName = text.substr(0, 17); }
    float GetStatus(int selector) const { return 0.5f + static_cast<float>(selector); }
    void SetForcePoly(bool on) { forcePoly = on; }
};

} // namespace

// Checks the order of work within a block first, then the one-to-one forwarding of the control
// calls, and last the values that pass back through the wrapper.
TEST(OrvaneSynthWrapper, ForwardsToTheToneGeneratorInBlockOrder) {
    // The first argument ends up as the force-poly flag and the second goes to the tone
    // generator's constructor.
    vesk::bramel::OrvaneSynth<FakeToneGenerator> synth(true, 42);
    FakeToneGenerator& tg = synth.toneGenerator();
    EXPECT_TRUE(tg.forcePoly);
    EXPECT_EQ(tg.constructedWith, 42);
    EXPECT_EQ(synth.kind(), vesk::morv::kGeneratorKindInstrument);
    EXPECT_EQ(synth.numInputs(), 0);
    EXPECT_EQ(synth.numOutputs(), 2);
    EXPECT_EQ(synth.numParameters(), 294);

    StereoBlock block;
    block.messages.push_back(MidiMessage(0x90, 60, 100, 3));
    block.ring.push(0, 0.75f);
    // Clearing the log drops whatever was recorded before this point, so the comparison below
    // covers one block alone.
    tg.calls.clear();
    synth.process2(block.frames(16));
    // Messages are routed first, then queued parameter changes are applied, then audio is
    // rendered. That is why the 0.75 pushed for this block is already heard in its output.
    EXPECT_EQ(tg.calls, (std::vector<std::string>{"route", "set", "render"}));
    EXPECT_EQ(tg.routedMessages, 1u);
    EXPECT_EQ(block.outL[15], 0.75f);

    tg.calls.clear();
    synth.switchTimbre();
    synth.setSmoothSoundTransition(true);
    synth.setTempo(100.0f);
    synth.setSampleRate(48000.0f);
    synth.setMasterTune(442.0f);
    synth.resume();
    synth.suspend();
    synth.resetToDefaults();
    // Seven entries for eight calls: the smooth transition is not logged and is checked through
    // its flag instead.
    EXPECT_EQ(tg.calls,
              (std::vector<std::string>{"switch", "tempo", "rate", "tune", "resume", "suspend", "defaults"}));
    EXPECT_TRUE(tg.smooth);

    synth.setProgramName("A name of twenty chars");
    // The cut comes from the tone generator, whose 17 characters end with the space after
    // "twenty".
    EXPECT_EQ(synth.getProgramName(), "A name of twenty ");
    EXPECT_EQ(synth.getParameterDisplay(7), "p7");
    EXPECT_EQ(synth.getStatus(0), 0.5f);
    EXPECT_EQ(synth.getStatus(1), 1.5f);
    // The fake would answer 2.5 for selector 2, so the zero shows that the wrapper does not pass
    // this selector on.
    EXPECT_EQ(synth.getStatus(2), 0.0f);
    // An instrument returns a library object even when it holds no samples, while the effect
    // wrapper returns null.
    ASSERT_NE(synth.getSampleLibrary(), nullptr);
    EXPECT_EQ(synth.getSampleLibrary()->numberOfSamples(), 0);

    // The chunk is a copy the caller frees; setChunk hands the bytes over.
    void* data = nullptr;
    std::uint32_t size = 0;
    synth.getChunk(&data, &size);
    ASSERT_EQ(size, 5u);
    // A different address proves the copy. It is released with std::free, so the wrapper must
    // allocate it with the matching C allocator.
    EXPECT_NE(data, tg.chunk.data());
    EXPECT_EQ(static_cast<std::uint8_t*>(data)[4], 5);
    std::free(data);
    const std::uint8_t next[3] = {9, 8, 7};
    synth.setChunk(next, 3);
    EXPECT_EQ(tg.chunk, (std::vector<std::uint8_t>{9, 8, 7}));
}

// Covers the link between component and edit interface in both directions, then the creation of an
// edit screen with and without an installed creator.
TEST(PluginComponent, BuildsWithItsEditInterfaceAttached) {
    auto component = vesk::morv::makePluginComponent("Bypass", bypass());
    // The component holds its edit interface through a more general type, so the cast also checks
    // which kind was built.
    auto* edit = dynamic_cast<vesk::morv::MockEditInterface*>(component->editInterface.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->attachedComponent(), component.get());
    EXPECT_TRUE(component->programFileName.empty());
    EXPECT_EQ(component->plugin->name, "Bypass");
    EXPECT_EQ(component->getParameter(0), 0.0f);
    EXPECT_EQ(component->getParameterDisplay(0), "0");

    // No developer screen is installed: no edit screen; with one, it is built for this component.
    EXPECT_EQ(edit->createEditViewController(), nullptr);
    vesk::morv::AppPluginComponent* seen = nullptr;
    // The creator is shared by the whole class and not tied to this edit interface. It captures a
    // local by reference, so it must be removed before the test returns.
    vesk::morv::MockEditInterface::setScreenCreator([&seen](vesk::morv::AppPluginComponent* c) {
        seen = c;
        return std::make_unique<vesk::morv::EditViewController>();
    });
    EXPECT_NE(edit->createEditViewController(), nullptr);
    // The creator was handed the very component that owns this edit interface.
    EXPECT_EQ(seen, component.get());
    vesk::morv::MockEditInterface::setScreenCreator(nullptr);
    EXPECT_THROW(edit->describe(), std::runtime_error);
}
