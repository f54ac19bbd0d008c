// The MIDI-CI product across its two threads: a receive thread reading every resource and starting and
// ending subscriptions while the main thread switches layers, moves knobs, changes programs and the set
// list. The receive thread only ever sees whole snapshots.
#include "tests/app/midi/MidiCiProductTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace orvane::testsupport;

// The receive thread does a fixed number of rounds, and the main thread keeps changing the app
// until they are done, so the two overlap for the whole run. How the steps interleave differs from
// run to run; only results that hold for every interleaving are checked.
TEST(MidiCiProductThreads, ReceiveThreadReadsWhileTheMainThreadChangesTheApp) {
    ProductRig rig;
    auto& knobs = rig.app.addKnobLayer(0, BramelInstrumentAPiano, pianoKnobs());
    rig.app.addKnobLayer(1, BramelInstrumentAPiano, pianoKnobs());
    rig.app.setInstrument(0, BramelInstrumentAPiano);
    rig.app.setInstrument(1, BramelInstrumentAPiano);
    rig.app.addSongs(40);
    // The instruments and songs above were set without a notification. The refresh must come
    // before the thread starts, or its first Get could be answered from the earlier state.
    rig.product.RefreshSnapshot();

    constexpr int kRounds = 300;
    std::atomic<int> roundsDone{0};
    // Bad replies are counted in an atomic and checked once after the join.
    std::atomic<int> badBodies{0};
    std::thread receive([&] {
        const char* resources[] = {"ChannelList", "ProgramList", "X-ParameterList", "X-ProgramEdit",
                                   "DeviceInfo"};
        const char* subscribable[] = {"ChannelList", "ProgramList", "X-ProgramEdit"};
        const char* ids[] = {"chlst", "pglst", "param"};
        for (int round = 0; round < kRounds; ++round) {
            // Three initiators rotate against five resources, so 15 rounds bring each initiator to
            // each resource.
            const std::uint32_t initiator = 0x0100000 + std::uint32_t(round % 3);
            const auto [header, body] =
                rig.get(std::string("{\"resource\":\"") + resources[round % 5] + "\"}", initiator);
            // rfind with position 0 matches only at the start, so this asks whether the header
            // begins with status 200.
            if (!jsonError(body).empty() || header.rfind("{\"status\":200", 0) != 0)
                ++badBodies;
            rig.handle(MidiCi::kSubscription, initiator,
                       std::string("{\"command\":\"start\",\"resource\":\"") + subscribable[round % 3] +
                           "\"}");
            // The id index runs one ahead of the resource just started: round 0 starts ChannelList
            // and ends "pglst".
            if (round % 4 == 0) {
                rig.handle(MidiCi::kSubscription, initiator,
                           std::string("{\"command\":\"end\",\"subscribeId\":\"") + ids[(round + 1) % 3] +
                               "\"}");
            }
            // This happens in rounds 49, 99 and so on to 299, six times, which takes each of the
            // three initiators away twice. Its next request has to work as that of a new device.
            if (round % 50 == 49) {
                const MidiCi::Bytes gone = MidiCi::MakeInvalidateMuid(initiator);
                rig.devices.HandleMessage(gone.data() + 1, gone.size() - 1, rig.connections);
            }
            roundsDone = round + 1;
        }
    });

    // The main thread: what the screens, the engine and the set list do meanwhile.
    for (int step = 0; roundsDone.load() < kRounds; ++step) {
        // Knob 0 is the unused one, so steps go through 1 to 6, with values from 0 to 127 / 127 =
        // 1.
        knobs.SetParameter(1 + step % 6, float(step % 128) / 127.0f);
        rig.notifications.post("BramelEventPluginParameterUpdated");
        if (step % 7 == 0) {
            rig.notifications.post(BramelProgramViewControllerNotificationLayerChanged, nullptr,
                                   {{"currentLayer", step % 2}});
        }
        if (step % 11 == 0) {
            // The app is changed before the post, because the handlers run inside it on this
            // thread and would otherwise find the old program. The song change below keeps the
            // same order.
            rig.app.setProgram(FakeMidiCiApp::pluginOf(0, BramelInstrumentAPiano), "P" + std::to_string(step),
                               "Var");
            rig.notifications.post("BramelEventMacroProgramChanged");
        }
        if (step % 13 == 0) {
            rig.app.currentSong = step % 40;
            rig.notifications.post(BramelSetListDidChangeCurrentSongIDNotification);
            rig.notifications.post(BramelSetListDidChangeNumOfSongsNotification);
        }
        rig.scheduler.now += 100'000'000;
        std::this_thread::yield();
    }
    // The join must come before the checks and before the rig is destroyed, since the thread uses
    // the rig by reference.
    receive.join();
    EXPECT_EQ(badBodies.load(), 0);
    EXPECT_LE(rig.subscriptions->Subscriptions().size(), 4u);
}

} // namespace
