// The render path of every app wrapper: draining the parameter ring, taking the block's messages,
// reporting to the engine and rendering allocate nothing, take no waiting lock and touch no file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "app/hosting/PluginMacroControllable.h"
#include "app/hosting/ProgramChange.h"
#include "tests/app/hosting/HostingTestSupport.h"
#include "tests/app/hosting/WrapperCases.h"
#include "tests/support/RenderThreadGuard.h"

using orvane::testsupport::RecordingEventQueue;
using orvane::testsupport::StereoBlock;
using orvane::testsupport::WrapperCase;
using orvane::testsupport::wrappers;
using vesk::morv::AppPluginControllable;
using vesk::morv::MidiMessage;

// Each wrapper gets its rings filled and its block set up first. The guard then covers eight
// blocks of popping, queueing and rendering, and the violations are read once the guard is gone,
// so building the failure text is not measured.
TEST(RenderPath, WrappersDrainTheirRingsWithoutAllocating) {
    for (const WrapperCase& c : wrappers()) {
        AppPluginControllable plugin(c.name, c.make());
        RecordingEventQueue queue;
        plugin.eventQueue.store(&queue);
        StereoBlock block;
        block.record.outputCount = 4;
        plugin.generator->resume();
        for (int i = 0; i < 7; ++i)
            vesk::morv::postProgramChange(plugin, vesk::morv::makeProgramSelection(1, i));
        for (int i = 0; i < 5; ++i)
            plugin.eventRing->push(vesk::morv::PluginEvent{});
        for (int n = 0; n < 512; ++n)
            block.inL[n] = block.inR[n] = 0.25f * std::sin(0.01f * n);

        // Building the wrapper, resuming it and filling the rings may allocate, so the count
        // starts from zero only here.
        orvane::testing::resetRenderThreadViolations();
        {
            orvane::testing::RenderThreadGuard guard;
            MidiMessage change;
            vesk::morv::PluginEvent event;
            for (int b = 0; b < 8; ++b) {
                // The first block drains what the setup posted; the other seven find the rings
                // empty, so popping from an empty ring is covered as well.
                while (plugin.midiRing->pop(change)) {
                }
                while (plugin.eventRing->pop(event)) {
                }
                // Clearing and refilling the messages happens under the guard too, so it must fit
                // in storage the block already holds.
                block.messages.clear();
                block.messages.push_back(MidiMessage::createInternalMessage(3, 0, 0, 17));
                block.messages.push_back(MidiMessage(0x90, 60, 100, 20));
                for (int p = 0; p < 6; ++p)
                    block.ring.push(p, 0.1f * static_cast<float>(p + b % 3));
                // Even blocks render 512 frames and odd ones 61, so the length changes on each
                // call, while the values pushed above stay between 0 and 0.7 (p 5 with b % 3 of
                // 2).
                plugin.generator->process2(block.frames(b % 2 == 0 ? 512 : 61));
            }
        }
        const orvane::testing::RenderThreadViolations v = orvane::testing::renderThreadViolations();
        EXPECT_EQ(v.total(), 0) << c.name << ": " << orvane::testing::lastRenderThreadViolation();
        // The mixer has no parameters and leaves the ring alone; every other wrapper reports.
        EXPECT_EQ(queue.events.empty(), std::string(c.name) == "GenericMixer") << c.name;
    }
}
