// The render path under the render-thread guard: draining an empty mailbox and rendering blocks with
// track MIDI (System Exclusive too), control events, program changes, macro notices, suspended tracks and
// fader ramps makes no allocation, takes no waiting lock and touches no file.
#include "EngineTestPlugins.h"
#include "app/engine/EngineEventQueue.h"
#include "app/engine/EngineTasks.h"
#include "app/engine/RenderCore.h"
#if __has_include("tests/support/RenderThreadGuard.h")
#include "tests/support/RenderThreadGuard.h"
// Set only when the guard header is found, so the test below still compiles without it and then
// skips.
#define ORVANE_HAVE_RENDER_THREAD_GUARD 1
#endif

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
namespace boxed = vesk::nubix::core::boxed;

namespace {

// Installed in the middle of the run, so that guarded blocks run with a curve other than the first
// one.
class DoublingCurve : public VelocityCurveBase {
public:
    void Apply(float* v, int count) override {
        for (int i = 0; i < count; ++i)
            v[i] *= 2.0f;
    }
};

} // namespace

TEST(RenderCoreRealtime, RenderingTouchesNoAllocatorLockOrFile) {
#ifndef ORVANE_HAVE_RENDER_THREAD_GUARD
    GTEST_SKIP() << "the render-thread guard of tests/support is not in this tree";
#else
    RenderCore core(44100.0f);
    TrackList tracks;
    EngineTasks tasks(core, tracks);
    MessageQueue queue;
    tasks.SetEventQueue(&queue);
    std::vector<std::string> names;
    const std::string master = MakeTrackName(), bus = MakeTrackName();
    // Takes generic arguments because the second and third boxed values change places between
    // strings, parcels and positions from task to task.
    auto post = [&](int kind, auto a1, auto a2, auto a3) {
        tasks.PostTask(EngineTask(kind, boxed::box(a1), boxed::box(a2), boxed::box(a3)));
    };
    post(kTaskCreateTrack, Track::kMaster, master, PluginParcel::Of(MakeMixer()));
    post(kTaskSetPluginOnTrack, master, PluginParcel::Of(MakeStrip()), 1);
    post(kTaskCreateTrack, Track::kBus, bus, PluginParcel::Of(MakeMixer()));
    post(kTaskSetPluginOnTrack, bus, PluginParcel::Of(MakeStrip()), 1);
    for (int i = 0; i < 12; ++i) {
        names.push_back(MakeTrackName());
        post(kTaskCreateTrack, Track::kInstrument, names.back(),
             PluginParcel::Of(MakeInstrument(0.01f * float(i + 1))));
        post(kTaskSetPluginOnTrack, names.back(), PluginParcel::Of(MakeStrip()), 1);
    }
    // Builds the tracks outside the guard, where allocation is allowed; the drains inside the loop
    // then find an empty mailbox.
    tasks.DrainMailbox();
    auto* first = static_cast<NullPlugin*>(core.GetPlugin(tracks.instrumentTracks[0]->GetPluginIdAt(0)));
    vesk::morv::MidiMessage program(0xC0, 0, 0, 0);
    program.size = 2;
    program.extraValue = 3;
    for (int i = 0; i < 4; ++i)
        first->queueMidi(program);

    std::vector<float> left(4096), right(4096);
    float* outputs[2] = {left.data(), right.data()};
    core.GetOutputFader().SetHandshakeTimeout(20000);
    std::atomic<bool> faderDone{false};
    // The fader calls wait for answers from rendered blocks, so they need a thread of their own
    // while this one keeps rendering.
    std::thread main([&] {
        core.GetOutputFader().FinishProgramChange();
        core.GetOutputFader().SetMono(true);
        core.GetOutputFader().PrepareProgramChange(true);
        core.GetOutputFader().FinishProgramChange();
        faderDone = true;
    });

    std::vector<std::uint8_t> sysEx(700, 0x11); // System Exclusive, of many lengths below
    sysEx.front() = 0xF0;
    // Clears earlier counts, so that the total read at the end belongs to this loop.
    orvane::testing::resetRenderThreadViolations();
    const int sizes[] = {1, 64, 256, 2048, 4096};
    // Runs at least 400 blocks and then until the fader thread is done, since stopping sooner
    // would leave its handshakes unanswered.
    for (int block = 0; block < 400 || !faderDone; ++block) {
        // Other threads' work between blocks: MIDI into the rings, control events, a new curve.
        for (std::size_t t = 0; t < names.size(); t += 3) {
            core.PushToTrackRing(names[t],
                                 RingMidiMessage::Make(0x90, std::uint8_t(40 + block % 40), 100, 0));
            core.PushToTrackRing(names[t], RingMidiMessage::Make(0xB0, 64, 127, 0));
        }
        // The length runs from 700 down to 501 bytes and starts again every 200 blocks.
        core.PushBytesToTrackRing(names[0], sysEx.data(), int(sysEx.size()) - block % 200, 0);
        first->pushControlEvent({PluginControlEvent::kSetMacro, block % 8, 0.5f, 0});
        first->pushControlEvent({PluginControlEvent::kParameter, 3, 0.25f, 0});
        if (block == 100)
            core.SetVelocityCurve(std::make_unique<DoublingCurve>());
        const int frames = sizes[block % 5];
        {
            // The inner braces end the guard right after Render, so pushing, installing the curve
            // and collecting stay outside it.
            orvane::testing::RenderThreadGuard guard;
            tasks.DrainMailbox();
            core.Render(std::uint64_t(block) * 1'000'000, nullptr, outputs, frames, tracks);
        }
        // Kept out of the guarded scope, so that anything freed here is not counted against the
        // render path.
        core.CollectRetired();
        // Bounds the loop if the fader thread never finishes; its calls then end by their own
        // timeout and the join returns.
        if (block > 100000)
            break;
    }
    main.join();
    const auto violations = orvane::testing::renderThreadViolations();
    EXPECT_EQ(violations.total(), 0) << orvane::testing::lastRenderThreadViolation();
    // Shows that messages and events did reach the plugin; without this, zero violations could
    // come from blocks that did nothing.
    EXPECT_GT(first->receivedCount + first->appliedCount, 0);
    EXPECT_EQ(first->loadedProgram, 3);
    EngineEvent event;
    // Empties the shared ring, so that this run's notices do not show up in a later test.
    while (PluginEventRing().pop(event)) {
    }
#endif
}
