// Several processors render on threads of their own while playing chords: they draw on one voice
// counter, which is back at 0 once every voice has ended and never drifts.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "extension/audiounit/OrvaneAUProcessorTundrel.h"

namespace {

using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

// With 256 frames to a block, the 2000 tail blocks come to 512000 frames for each processor.
constexpr int kThreads = 3;
constexpr int kRounds = 30;
constexpr std::uint32_t kBlock = 256;
// Long enough for every released voice to end.
constexpr int kTailBlocks = 2000;

// Renders without input buffers and discards the sound, since only the voices starting and ending
// matter here.
void render(OrvaneAUProcessorTundrel& processor, int blocks) {
    std::vector<float> left(kBlock), right(kBlock);
    float* out[2] = {left.data(), right.data()};
    for (int b = 0; b < blocks; ++b) {
        processor.processReplacing(nullptr, out, kBlock);
    }
}

TEST(VoiceCounterAcrossRenderThreads, CountReturnsToZeroWithoutDrift) {
    std::vector<std::unique_ptr<OrvaneAUProcessorTundrel>> processors;
    for (int t = 0; t < kThreads; ++t) {
        processors.push_back(std::make_unique<OrvaneAUProcessorTundrel>());
        // Every processor is resumed on the main thread before any render thread starts.
        processors.back()->resume();
    }
    auto counter = OrvaneSharedVoiceCounter::GetInstance();
    std::atomic<bool> sawVoices{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads are starting. Each
        // thread uses only its own processor, so the counter is what they have in common.
        threads.emplace_back([&, t] {
            OrvaneAUProcessorTundrel& p = *processors[t];
            for (int round = 0; round < kRounds; ++round) {
                for (int note = 0; note < 4; ++note) {
                    // Thread 0 plays 48, 51, 54 and 57, and thread 1 starts at 55. The note-offs
                    // below repeat the formula so that each note is released.
                    p.midiProc(0x90, static_cast<std::uint8_t>(48 + 7 * t + 3 * note), 100);
                }
                render(p, 4);
                // Checked while this thread's chord is still held. Voices of the other threads
                // count as well.
                if (counter->GetVoiceCount() > 0) {
                    sawVoices = true;
                }
                for (int note = 0; note < 4; ++note) {
                    p.midiProc(0x80, static_cast<std::uint8_t>(48 + 7 * t + 3 * note), 0);
                }
                // Just two blocks follow the release, so the next chord can start while old voices
                // are still fading.
                render(p, 2);
            }
            render(p, kTailBlocks);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Without this, a counter that never moved from 0 would pass the next check.
    EXPECT_TRUE(sawVoices);
    EXPECT_EQ(counter->GetVoiceCount(), 0u);
    // Processors go first and the test's own reference second, so a count left behind by
    // destroying them would show in the instance fetched next.
    processors.clear();
    counter.reset();
    EXPECT_EQ(OrvaneSharedVoiceCounter::GetInstance()->GetVoiceCount(), 0u);
}

} // namespace
