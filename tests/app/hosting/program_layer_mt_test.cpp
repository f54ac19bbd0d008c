// The program layer used from the main thread and the engine's sequencer thread at once: the sequencer
// reads the current instrument and program, writes knobs and asks for loads while the main thread
// browses, loads, saves, deletes and moves programs and switches instruments and packages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/program/ProgramQuery.h"
#include "tests/app/hosting/ProgramLayerTestSupport.h"

using orvane::testsupport::InstrumentRig;
using vesk::uilayer::CategoryTag;
using vesk::uilayer::ProgramFilter;
using vesk::uilayer::TotalDescriptor;

// Two threads call one InstrumentRig layer for ten seconds of real time. The sequencer thread
// polls the current state, writes knobs and queues load requests, while the main loop walks
// through six kinds of action chosen by its round number. No order between the threads is fixed,
// so the checks at the end ask only that both made progress and that a program with a variation is
// still current. Shutdown runs in steps: stop the sequencer, join it, then wait for the loads it
// had asked for.
TEST(ProgramLayerThreads, MainAndSequencerThreadsShareTheLayer) {
    InstrumentRig rig;
    auto& layer = *rig.layer;
    const auto runFor = std::chrono::seconds(10);
    std::atomic<bool> stop{false};
    std::atomic<long> sequencerRounds{0};

    std::thread sequencer([&] {
        auto& backend = *rig.backends[BramelInstrumentClav];
        // Both filter pointers are fetched once and used for the whole run, so they must stay
        // valid while the main thread unregisters packages and refreshes the lists.
        const ProgramFilter* clavVariations = layer.GetVariationProgramFilter(BramelInstrumentClav);
        const ProgramFilter* organPrograms = layer.GetPluginFactoryProgramFilter(BramelInstrumentOrgan);
        bool pickupA = true;
        auto nextRequest = std::chrono::steady_clock::now();
        while (!stop.load()) {
            const BramelInstrumentType instrument = layer.GetCurrentInstrument();
            const TotalDescriptor current = layer.GetCurrentProgramDescriptor();
            const std::string variation = layer.GetEditVariationName();
            // The written value depends on both names just read, so those strings are really used.
            // For "Prog 0a" over "Var A" it is (7 + 5) / 64 = 0.1875. The parameter index cycles
            // through 0 to 3.
            backend.SetParameter(static_cast<std::int32_t>(sequencerRounds.load() % 4),
                                 static_cast<float>(current.Program.ProgramName.size() + variation.size()) /
                                     64.0f);
            (void)instrument;
            (void)layer.GetVariationProgramFilter();
            if (std::chrono::steady_clock::now() >= nextRequest) {
                // A pickup switch, then a program change from MIDI, at most one pair every 250 ms (each load
                // pauses 50 ms).
                const std::string code = pickupA ? "A" : "B";
                pickupA = !pickupA;
                // The code is captured by value because the request runs later on the load thread,
                // when this block's string is already gone.
                layer.RequestProgramLoad(clavVariations, [code](const TotalDescriptor& d) {
                    return d.Program.VariationName.find(code) != std::string::npos;
                });
                layer.RequestProgramLoad(organPrograms,
                                         static_cast<std::int32_t>(sequencerRounds.load() % 3));
                nextRequest += std::chrono::milliseconds(250);
            }
            sequencerRounds.fetch_add(1);
            std::this_thread::yield();
        }
    });

    const auto end = std::chrono::steady_clock::now() + runFor;
    int round = 0;
    for (; std::chrono::steady_clock::now() < end; ++round) {
        // Walks through the instruments round after round; the remainder keeps the cast inside the
        // enum's range.
        const auto instrument = static_cast<BramelInstrumentType>(round % kBramelInstrumentCount);
        CategoryTag tag;
        tag.Type = CategoryTag::kTypeCategory;
        tag.Cate = round % 14;
        layer.SetBrowserState(tag);
        (void)layer.GetProgramCount(layer.GetBrowserProgramFilter());
        (void)layer.GetProgramDescriptor(layer.GetMasterProgramFilter(), round % 10);
        switch (round % 6) {
        case 0:
            layer.LoadProgram(layer.GetPluginFactoryProgramFilter(instrument), round % 2);
            break;
        case 1: {
            std::string name = "Take";
            layer.SaveUserProgram(name);
            break;
        }
        case 2: {
            // Created and deleted within one round and never handed to the other thread, so the
            // sequencer cannot hold a pointer to it.
            ProgramFilter* user =
                layer.CreateProgramFilter([](const TotalDescriptor& d) { return d.Program.PresetType == 2; },
                                          ProgramFilter::SortTypeListOrder);
            layer.MoveProgram(user, 0, 1);
            // Deletes only above eight user programs, which keeps the saves of the other rounds
            // from adding up without end. FindProgram gives -1 when no "Take 2" exists, so
            // DeleteProgram can be handed -1 here.
            if (layer.GetProgramCount(user) > 8) {
                layer.DeleteProgram(user, layer.FindProgram(user, vesk::uilayer::ProgramNameQuery("Take 2")));
            }
            layer.DeleteProgramFilter(user);
            break;
        }
        case 3:
            layer.SetCurrentInstrument(instrument);
            layer.DisableLayer();
            layer.EnableLayer();
            break;
        case 4:
            // Between these two calls every list is empty, so a load requested by the sequencer
            // may find no match.
            layer.UnregisterPackage({1, 1});
            layer.RegisterPackage({1, 1});
            break;
        default:
            layer.LoadProgram(layer.GetVariationProgramFilter(BramelInstrumentClav), 0);
            break;
        }
        // The render thread's part stays out: it would take the program changes here.
        for (auto& [type, component] : rig.components) {
            // Nothing renders in this test, so without this loop the program changes would pile up
            // in the rings.
            while (component->plugin->midiRing->peek() != nullptr) {
                component->plugin->midiRing->pop();
            }
        }
    }
    stop.store(true);
    sequencer.join();
    // Comes after the join, because until then the sequencer could still add requests.
    layer.WaitForRequestedLoads();
    EXPECT_GT(sequencerRounds.load(), 0);
    EXPECT_GT(round, 0);
    EXPECT_NE(layer.GetCurrentProgramDescriptor().Program.VariationName, "");
}
