// The engine at rest: the app's whole track set with the factory's real instruments and effects (twelve
// instrument tracks with their channel strips, the reverb bus, the master limiter). Once nothing sounds
// and nothing arrives the render core leaves the track pass out; what comes out must be exactly what the
// full pass gives, and anything arriving runs the full pass from its own block on.
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/engine/RenderCore.h"
#include "app/engine/Track.h"
#include "app/engine/TrackMidiRing.h"
#include "app/hosting/AppTundrelPlugin.h"
#include "app/hosting/HostingConstants.h"
#include "app/hosting/PXPindleFactory.h"
#include "core/midi/MidiMessage.h"
#include "core/pcm/SampleReaderQueue.h"
#include "platform/foundation/FoundationConstants.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tonegen/qtg/vst/QTGVst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;

namespace {

constexpr int kRestFrames = 256;
constexpr double kRestRate = 44100.0;
// Blocks of silence after which every effect has stopped (its idle wait of 270,000 frames, and more).
constexpr int kSettleBlocks = 2000;
constexpr int kTailBlocks = int(40 * kRestRate / kRestFrames); // the hall's tail dies away and it stops

// One engine over the factory's plug-ins, rendered block by block at host times of its own (block b
// starts at b * kRestFrames frames), so two runs see the same times.
class RestRig {
public:
    // `skipSilence`: blocks go through RenderUnlessSilent into buffers of garbage, and one left unwritten
    // counts as +0 (what the audio output writes for it).
    explicit RestRig(bool shortcut, bool skipSilence = false) : skipSilence_(skipSilence) {
        Engine::Options options;
        options.startSequencerThread = false;
        // The engine's clock (edits are stamped with it) reads the time of the next block.
        options.clock = [this] { return timeOf(block); };
        engine = std::make_unique<Engine>(options);
        engine->GetRenderCore().SetRestShortcut(shortcut);
        engine->OnInitializeApp();
        render(1);
        auto tracks = engine->ReadTracks();
        for (const auto& track : tracks->instrumentTracks)
            names.push_back(track->GetName());
    }
    ~RestRig() {
        engine.reset();
        TakeEngineEvents();
    }

    std::uint64_t timeOf(long block, int frame = 0) const {
        return std::uint64_t(std::llround((double(block) * kRestFrames + frame) * 1e9 / kRestRate));
    }
    // Renders `blocks` blocks; each block's output is kept, with whether its track pass was left out.
    void render(int blocks) {
        for (int b = 0; b < blocks; ++b) {
            std::vector<float> l(kRestFrames), r(kRestFrames);
            const std::uint64_t before = engine->GetRenderCore().RestedPasses();
            if (skipSilence_) {
                std::fill(l.begin(), l.end(), std::numeric_limits<float>::quiet_NaN());
                std::fill(r.begin(), r.end(), -1.0f);
                const bool unwritten =
                    engine->RenderUnlessSilent(timeOf(block), {}, {l.data(), r.data()}, kRestFrames);
                if (unwritten) {
                    std::fill(l.begin(), l.end(), 0.0f);
                    std::fill(r.begin(), r.end(), 0.0f);
                }
                unwrittenBlocks.push_back(unwritten);
            } else {
                engine->Render(timeOf(block), {}, {l.data(), r.data()}, kRestFrames);
            }
            rested.push_back(engine->GetRenderCore().RestedPasses() != before);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
            ++block;
        }
    }
    // A note on or off on instrument track `track`, at `frame` of the next block.
    void note(std::size_t track, bool on, int key, int frame) {
        engine->ReceiveMidi(names[track], RingMidiMessage::Make(on ? 0x90 : 0x80, std::uint8_t(key),
                                                                on ? 100 : 0, timeOf(block, frame)));
    }
    // The keyboard layers' pianos play; every other instrument is suspended, as the app leaves them.
    void onlyPianos() {
        suspendAllButPianos();
        render(200);
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
        render(100);
    }
    void suspendAllButPianos() {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i % 6 != 0)
                engine->SuspendTrackInstrument(names[i]);
        }
    }
    bool restedLast() const { return !rested.empty() && rested.back(); }
    // Whether every switched-on instrument says it is at rest (what a block left out must rest on).
    bool instrumentsAtRest() {
        auto tracks = engine->ReadTracks();
        for (const auto& track : tracks->instrumentTracks) {
            const EnginePlugin* plugin = engine->GetRenderCore().GetPlugin(track->GetPluginIds().front());
            if (plugin != nullptr && plugin->isActiveNow() && !plugin->atRest())
                return false;
        }
        return true;
    }
    // Renders `blocks` blocks, or fewer when `untilRested` and the track pass is left out; every block
    // left out must find the instruments at rest. Whether the last block was left out.
    bool renderChecked(int blocks, bool untilRested = false) {
        for (int b = 0; b < blocks && !(untilRested && restedLast()); ++b) {
            render(1);
            if (restedLast() && !instrumentsAtRest()) {
                ADD_FAILURE() << "block " << block - 1 << " was left out with an instrument awake";
                return false;
            }
        }
        return restedLast();
    }
    bool renderUntilRested(int blocks) { return renderChecked(blocks, true); }
    // The loudest sample of the blocks from `from` on.
    float peakSince(long from) const {
        float peak = 0.0f;
        for (std::size_t i = std::size_t(from) * kRestFrames; i < left.size(); ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        return peak;
    }
    // The hosting side of instrument track `track`'s instrument.
    vesk::morv::AppPluginControllable& instrument(std::size_t track) {
        auto tracks = engine->ReadTracks();
        const int id = tracks->instrumentTracks[track]->GetPluginIds().front();
        auto* plugin = dynamic_cast<HostedPlugin*>(engine->GetRenderCore().GetPlugin(id));
        EXPECT_NE(plugin, nullptr);
        return plugin->controllable();
    }

    std::unique_ptr<Engine> engine;
    std::vector<std::string> names;
    std::vector<float> left, right;
    std::vector<bool> rested;
    std::vector<bool> unwrittenBlocks;
    long block = 0;

private:
    bool skipSilence_;
};

class EngineRest : public ::testing::Test {
protected:
    EngineRest()
        : library_(orvane::platform::foundation::kEnvLibraryDir, (home_.path() / "Library").string()),
          tmp_(orvane::platform::foundation::kEnvTemporaryDir, home_.path().string()) {
        static const bool prepared = [] {
            vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(
                vesk::morv::PXPindleFactory::sharedInstance());
            return true;
        }();
        (void)prepared;
        TakeEngineEvents();
    }

    TemporaryDirectory home_;
    ScopedEnvironment library_, tmp_;
};

// Notes on both layers, their tails through the strips, the hall and the limiter, a long rest, a strip
// edit and a note again.
struct RestTake {
    std::vector<float> left, right;
    std::vector<bool> rested;
    std::vector<bool> unwritten; // blocks left unwritten as silence (skipping silence only)
    bool restedBeforeFirstNote = false, restedBeforeSecondNote = false;
    long firstNoteBlock = 0, secondNoteBlock = 0;
};

RestTake play(bool shortcut, bool skipSilence = false) {
    RestRig rig(shortcut, skipSilence);
    rig.onlyPianos();
    rig.render(kSettleBlocks);
    RestTake take;
    take.restedBeforeFirstNote = rig.restedLast();
    take.firstNoteBlock = rig.block;
    rig.note(0, true, 60, 100);
    rig.note(6, true, 67, 101);
    rig.render(80);
    rig.note(0, false, 60, 7);
    rig.note(6, false, 67, 200);
    rig.render(kTailBlocks);
    rig.engine->SendTrackParameterEvent(rig.names[0], Engine::kStripLevelControl, 0.5f);
    rig.render(3);
    take.restedBeforeSecondNote = rig.rested[rig.rested.size() - 4];
    take.secondNoteBlock = rig.block;
    rig.note(0, true, 64, 255);
    rig.render(40);
    rig.note(0, false, 64, 0);
    rig.render(400);
    take.left = std::move(rig.left);
    take.right = std::move(rig.right);
    take.rested = std::move(rig.rested);
    take.unwritten = std::move(rig.unwrittenBlocks);
    return take;
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return long(i);
    }
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

TEST_F(EngineRest, ARestingEngineSoundsExactlyAsOneThatNeverRests) {
    const RestTake full = play(false);
    const RestTake resting = play(true);

    // The shortcut took over in the rests, and the blocks that carried the notes ran the full pass.
    EXPECT_EQ(std::count(full.rested.begin(), full.rested.end(), true), 0);
    EXPECT_GT(std::count(resting.rested.begin(), resting.rested.end(), true), kTailBlocks / 4);
    EXPECT_TRUE(resting.restedBeforeFirstNote);
    EXPECT_TRUE(resting.restedBeforeSecondNote) << "the engine did not rest again after the hall's tail";
    EXPECT_FALSE(resting.rested[std::size_t(resting.firstNoteBlock)]);
    EXPECT_FALSE(resting.rested[std::size_t(resting.secondNoteBlock)]);

    float loudest = 0.0f;
    for (float v : full.left)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.01f) << "the notes reached the output";
    // Bit for bit, both channels, tails and the edited strip included.
    EXPECT_EQ(firstDifference(full.left, resting.left), -1) << "first differing left sample";
    EXPECT_EQ(firstDifference(full.right, resting.right), -1) << "first differing right sample";
}

// The audio output's way at rest: blocks of +0 are left unwritten (the output writes their silence
// where it goes). Across rest, notes, tails and rest again that sounds exactly as the full pass, and only
// blocks of silence with nothing left to settle are left unwritten.
TEST_F(EngineRest, BlocksLeftUnwrittenAtRestSoundExactlyAsTheFullPass) {
    const RestTake full = play(false);
    const RestTake skipping = play(true, true);

    const auto unwritten = std::count(skipping.unwritten.begin(), skipping.unwritten.end(), true);
    EXPECT_GT(unwritten, kTailBlocks / 4);
    ASSERT_EQ(skipping.unwritten.size(), skipping.rested.size());
    for (std::size_t b = 0; b < skipping.unwritten.size(); ++b) {
        if (skipping.unwritten[b]) {
            ASSERT_TRUE(skipping.rested[b]) << "block " << b << " left unwritten without resting";
        }
    }
    EXPECT_TRUE(skipping.unwritten[std::size_t(skipping.firstNoteBlock) - 1]);
    EXPECT_FALSE(skipping.unwritten[std::size_t(skipping.firstNoteBlock)]);
    EXPECT_FALSE(skipping.unwritten[std::size_t(skipping.secondNoteBlock)]);
    EXPECT_EQ(firstDifference(full.left, skipping.left), -1) << "first differing left sample";
    EXPECT_EQ(firstDifference(full.right, skipping.right), -1) << "first differing right sample";
}

// Each way something reaches a resting engine runs the full pass on the block it arrives for, and the
// engine rests again once it has passed.
TEST_F(EngineRest, AnythingArrivingRunsTheFullPassOnItsOwnBlock) {
    struct Case {
        const char* what;
        std::function<void(RestRig&)> send;
    };
    const std::vector<Case> cases = {
        {"a short note on a track",
         [](RestRig& rig) {
             rig.note(6, true, 72, 128);
             rig.note(6, false, 72, 200);
         }},
        {"a note off for no note", [](RestRig& rig) { rig.note(0, false, 40, 255); }},
        {"a long message on a track (its bytes in the ring's store)",
         [](RestRig& rig) {
             const std::uint8_t identityRequest[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
             rig.engine->GetRenderCore().PushBytesToTrackRing(
                 rig.names[2], identityRequest, int(sizeof identityRequest), rig.timeOf(rig.block, 3), false);
         }},
        {"a channel strip edit",
         [](RestRig& rig) {
             rig.engine->SendTrackParameterEvent(rig.names[3], Engine::kStripLevelControl, 0.7f);
         }},
        {"a tempo change", [](RestRig& rig) { rig.engine->SetTempo(97.0f); }},
        {"a parameter set through the hosting layer",
         [](RestRig& rig) {
             rig.instrument(6).eventRing->push(vesk::morv::PluginEvent{vesk::morv::kPluginEventParameter, 0,
                                                                       0.25f, 0, rig.timeOf(rig.block)});
         }},
        {"a suspended instrument resumed",
         [](RestRig& rig) { rig.engine->ResumeTrackInstrument(rig.names[1]); }},
        {"a program change on a layer's piano (stamped with the rig's clock, as the app's run on one clock)",
         [](RestRig& rig) {
             auto change =
                 vesk::morv::MidiMessage::programChange(vesk::morv::hosting::kProgramChangeChannel, 0, 1);
             change.timeStamp = rig.timeOf(rig.block, 9);
             ASSERT_TRUE(rig.instrument(0).midiRing->push(change));
         }},
    };
    RestRig rig(true);
    rig.onlyPianos();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int b = 0; b < 2 * kTailBlocks && !rig.restedLast(); ++b)
            rig.render(1);
        ASSERT_TRUE(rig.restedLast()) << "the engine never came to rest";
        c.send(rig);
        rig.render(1);
        EXPECT_FALSE(rig.restedLast()) << "the block it arrived for was left out";
    }
    for (int b = 0; b < 2 * kTailBlocks && !rig.restedLast(); ++b)
        rig.render(1);
    EXPECT_TRUE(rig.restedLast()) << "the engine stayed awake after the last case";
}

// Whatever changes a resting instrument from outside the render pass (the screens, the loaders, the
// output's start and stop) wakes it: the block after the change runs the full pass, no block is left out
// while an instrument is awake, and the instrument plays after it.
TEST_F(EngineRest, EveryChangeMadeToARestingInstrumentWakesIt) {
    namespace Vst = vesk::bramel::plugin::QTG::VstParam;
    using Generator = vesk::morv::Generator<float>;
    struct Case {
        const char* what;
        bool synthesizer; // made to a suspended virtual-analogue instrument (else to a layer's piano)
        std::vector<std::function<void(RestRig&, Generator&)>> steps;
    };
    const int effectEdit = Vst::kInsertFirst + Vst::kFirstEditIndex;
    const std::vector<Case> cases = {
        {"an effect edit", false, {[&](RestRig&, Generator& g) {
             g.setParameter(effectEdit, g.getParameter(effectEdit));
         }}},
        {"the instrument's own state set again as a chunk", false, {[](RestRig&, Generator& g) {
             void* chunk = nullptr;
             std::uint32_t size = 0;
             g.getChunk(&chunk, &size);
             ASSERT_NE(chunk, nullptr);
             g.setChunk(chunk, size);
             std::free(chunk);
         }}},
        {"a tempo", false, {[](RestRig&, Generator& g) { g.setTempo(97.0f); }}},
        {"a sample rate", false, {[](RestRig&, Generator& g) { g.setSampleRate(float(kRestRate)); }}},
        {"the smooth sound transition switched", false, {[](RestRig& rig, Generator&) {
             rig.engine->SetSmoothSoundTransitionAvailable(true);
             rig.engine->SetSmoothSoundTransitionEnabled(!rig.engine->IsSmoothSoundTransitionWorking());
         }}},
        {"the output stopped and started again",
         false,
         {[](RestRig& rig, Generator&) { rig.engine->OnAudioIOEvent(vesk::morv::kAudioIOEventStopped); },
          [](RestRig& rig, Generator&) {
              rig.engine->OnAudioIOEvent(vesk::morv::kAudioIOEventStarted);
              rig.suspendAllButPianos(); // the start resumed every instrument
          }}},
        {"a suspended synthesizer resumed", true, {[](RestRig&, Generator& g) { g.resume(); }}},
        {"the synthesizer's smooth sound transition switched",
         true,
         {[](RestRig&, Generator& g) {
              g.setSmoothSoundTransition(
                  !dynamic_cast<vesk::bramel::plugin::va::AppTundrelPlugin&>(g).TransitionApplied());
          },
          [](RestRig&, Generator& g) { g.resume(); }}},
    };
    RestRig rig(true);
    rig.onlyPianos();
    std::size_t synthesizer = rig.names.size();
    for (std::size_t t = 0; t < rig.names.size() && synthesizer == rig.names.size(); ++t) {
        if (dynamic_cast<vesk::bramel::plugin::va::AppTundrelPlugin*>(rig.instrument(t).generator.get()) !=
            nullptr)
            synthesizer = t;
    }
    ASSERT_LT(synthesizer, rig.names.size()) << "no virtual-analogue instrument among the tracks";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t track = c.synthesizer ? synthesizer : 0;
        Generator& generator = *rig.instrument(track).generator;
        for (const auto& step : c.steps) {
            ASSERT_TRUE(rig.renderUntilRested(2 * kTailBlocks)) << "the engine never came to rest";
            step(rig, generator);
            ASSERT_FALSE(generator.isAtRest()) << "the change leaves the instrument at rest: nothing to wake";
            rig.render(1);
            EXPECT_FALSE(rig.restedLast()) << "the block after the change was left out";
        }
        rig.renderChecked(200);
        vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle(); // what the change loads is in
        const long from = rig.block;
        rig.note(track, true, 69, 10);
        rig.renderChecked(40);
        rig.note(track, false, 69, 0);
        rig.renderChecked(1);
        EXPECT_GT(rig.peakSince(from), 0.01f) << "a note after the change was not heard";
        rig.suspendAllButPianos();
    }
    EXPECT_TRUE(rig.renderUntilRested(2 * kTailBlocks)) << "the engine stayed awake after the last case";
}

} // namespace
