// Program changes of the factory's instruments, taken on the render thread, allocate nothing, take no
// waiting lock and touch no file: two organs and the synthesizer change programs while notes sound,
// one organ blending each program with a second one.
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/hosting/ProgramChange.h"
#include "platform/foundation/FoundationConstants.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace vesk::bramel;
using namespace vesk::bramel::testing;
using orvane::testing::ScopedEnvironment;
using orvane::testing::TemporaryDirectory;

TEST(EngineProgramLoad, ProgramChangesOnTheRenderThreadNeitherAllocateNorWait) {
    TemporaryDirectory home;
    // The directory is declared before the two variables that point into it, so it outlives them,
    // and both are set before the engine is built.
    ScopedEnvironment library(orvane::platform::foundation::kEnvLibraryDir,
                              (home.path() / "Library").string());
    ScopedEnvironment tmp(orvane::platform::foundation::kEnvTemporaryDir, home.path().string());
    vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(vesk::morv::PXPindleFactory::sharedInstance());
    Engine::Options options;
    options.startSequencerThread = false;
    Engine engine(options);
    engine.OnInitializeApp();
    Block block;
    block.render(engine);

    std::vector<std::string> names;
    std::vector<vesk::morv::AppPluginControllable*> players;
    {
        // The inner block lets go of the track list before any further rendering; only the names
        // and the plug-in pointers are kept.
        auto tracks = engine.ReadTracks();
        for (std::size_t i : {3u, 9u, 5u}) { // organ (layer 1), organ (layer 2), synthesizer (layer 1)
            names.push_back(tracks->instrumentTracks[i]->GetName());
            players.push_back(
                &static_cast<HostedPlugin*>(tracks->instrumentTracks[i]->GetPluginAt(0))->controllable());
        }
    }
    // The rounds below select programs 0 to 3.
    for (auto* player : players)
        ASSERT_GE(player->macroController->getBank(0).getNumPrograms(), 4u);
    // The second organ blends every program half and half with program 3.
    auto& blending = *players[1]->macroController;
    blending.setVariationProgram(3, 0);
    blending.setDspBuilder(
        [](const std::vector<float>& program, const std::vector<float>& variation, std::vector<float>& out) {
            // Starting from a copy keeps the program's own values past the end of a shorter
            // variation. The program must be at least as long as the variation. Values 0.2 and 0.8
            // blend to 0.5, and program 3 blended with itself stays unchanged.
            out = program;
            for (std::size_t i = 0; i < variation.size(); ++i)
                out[i] = 0.5f * (program[i] + variation[i]);
        });

    // No note is released later, so the three keys on each instrument are still held when the
    // programs change.
    for (const std::string& name : names) {
        for (int key : {48, 55, 64})
            engine.ReceiveMidi(name, RingMidiMessage::Make(0x90, std::uint8_t(key), 100, 0));
    }
    for (int b = 0; b < 40; ++b)
        block.render(engine); // first sounds, outside the guard

    // Built before the guard exists, so that creating this vector is not counted as an allocation
    // while rendering.
    const std::vector<float*> outputs = block.outputs();
    // Cleared once, not in each round, so the totals read at the end cover all eight rounds and
    // nothing from the setup.
    orvane::testing::resetRenderThreadViolations();
    for (int round = 0; round < 8; ++round) {
        const int program = round % 4;
        // Posting happens before the guard is created, and the guard ends with each round, so only
        // the four Render calls are watched.
        for (auto* player : players)
            ASSERT_TRUE(vesk::morv::postProgramChange(
                *player, vesk::morv::makeProgramSelection(0, std::uint32_t(program))));
        orvane::testing::RenderThreadGuard guard;
        for (int b = 0; b < 4; ++b)
            engine.Render(Now(), {}, outputs, 256);
    }
    const orvane::testing::RenderThreadViolations violations = orvane::testing::renderThreadViolations();
    EXPECT_EQ(violations.total(), 0) << orvane::testing::lastRenderThreadViolation() << " (allocations "
                                     << violations.allocations << ", frees " << violations.frees << ", locks "
                                     << violations.waitingLocks << ", files " << violations.fileAccesses
                                     << ")";
    // The last round is 7, and 7 % 4 = 3.
    for (auto* player : players)
        EXPECT_EQ(player->macroController->getCurrentProgramIndex(), 3u);
    // Blending changes the values but not the name, which is still that of the selected program.
    EXPECT_EQ(blending.getProgramName(), blending.getBank(0).getProgramName(3));
}
