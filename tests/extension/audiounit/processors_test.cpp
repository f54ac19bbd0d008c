// The two instrument processors behind the plug-in's processor interface.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "extension/audiounit/OrvaneAUProcessorQTG.h"
#include "extension/audiounit/OrvaneAUProcessorTundrel.h"
#include "tonegen/va/TundrelPlugin.h"

namespace {

using vesk::bramel::plugin::OrvaneSharedVoiceCounter;

// Starts at zero, so an empty or silent buffer gives 0.0 and fails the "greater than zero" checks
// below.
float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples) {
        p = std::max(p, std::fabs(s));
    }
    return p;
}

// Owns two zero-filled channels. channels() sets both pointers anew at each call, and they hold as
// long as the vectors are neither resized nor destroyed.
struct Stereo {
    explicit Stereo(std::size_t frames) : left(frames), right(frames) {}
    float** channels() {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

TEST(OrvaneAUProcessorTundrel, MidiGoesWithTheNextBlockThenTheListEmpties) {
    OrvaneAUProcessorTundrel processor;
    processor.setSampleRate(44100.0f);
    processor.resume();
    processor.midiProc(0x90, 69, 100);
    // midiProc has only queued the note: it waits, stamped 0, until processReplacing hands it
    // over.
    ASSERT_EQ(processor.pendingMidi().size(), 1u);
    EXPECT_EQ(processor.pendingMidi()[0].timeStamp, 0u);
    EXPECT_EQ(processor.pendingMidi()[0].data[0], 0x90);
    Stereo out(128);
    processor.processReplacing(nullptr, out.channels(), 128);
    EXPECT_TRUE(processor.pendingMidi().empty());
    Stereo more(4096); // longer than one record: rendered in pieces
    processor.processReplacing(nullptr, more.channels(), 4096);
    EXPECT_GT(peak(more.left), 0.0f);
    // No note-off was sent, so the note from the first block is still held. Looking from sample
    // 2048 on shows that the later pieces were rendered too.
    EXPECT_GT(peak(std::vector<float>(more.left.begin() + 2048, more.left.end())), 0.0f);
}

TEST(OrvaneAUProcessorTundrel, ChunkLeavesTheSynthesizerUnchangedAndStatusAnswers) {
    OrvaneAUProcessorTundrel processor;
    processor.setParameter(10, 0.25f);
    // Read back instead of assuming 0.25, so the comparison holds even if the parameter is rounded
    // when stored.
    const float before = processor.plugin().getParameter(10);
    const std::vector<std::uint8_t> junk(100, 0xAB);
    processor.setChunk(junk.data(), junk.size());
    EXPECT_EQ(processor.plugin().getParameter(10), before);
    processor.resume();
    // The last byte is the high seven bits: 0x60 is 96, and 96 * 128 = 12288, above the centre of
    // 8192.
    processor.midiProc(0xE0, 0, 0x60); // bend up
    processor.midiProc(0xB0, 1, 127);  // modulation wheel full
    Stereo out(64);
    // Both controllers are still queued here; the status values can follow them only once a block
    // has been rendered.
    processor.processReplacing(nullptr, out.channels(), 64);
    EXPECT_GT(processor.getStatus(3), 0.5f);
    EXPECT_FLOAT_EQ(processor.getStatus(4), 1.0f);
}

TEST(OrvaneAUProcessorQTG, StatusIsZeroAndABadChunkIsReported) {
    OrvaneAUProcessorQTG processor(true);
    EXPECT_EQ(processor.getStatus(3), 0.0f);
    const std::vector<std::uint8_t> junk(100, 0xAB);
    processor.setChunk(junk.data(), junk.size());
    EXPECT_NE(processor.lastChunkResult(), vesk::bramel::plugin::QTG::AllDataChunk::Result::kLoaded);
}

TEST(OrvaneSharedVoiceCounterInProcessors, ProcessorsShareOneCounterThatStartsAgainAtZero) {
    // Weak, so the test itself does not keep the counter alive past the scope below.
    std::weak_ptr<OrvaneSharedVoiceCounter> first;
    {
        OrvaneAUProcessorQTG piano(true);
        OrvaneAUProcessorTundrel synthesizer;
        first = OrvaneSharedVoiceCounter::GetInstance();
        // The pointer returned by GetInstance() is gone by the end of the line above, so the count
        // includes no owner from this test.
        EXPECT_GE(first.use_count(), 2); // the two processors' tone generators hold it
        synthesizer.resume();
        synthesizer.midiProc(0x90, 60, 100);
        Stereo out(256);
        // The note reaches the synthesizer with this block; before it there is no voice to count.
        synthesizer.processReplacing(nullptr, out.channels(), 256);
        EXPECT_GT(OrvaneSharedVoiceCounter::GetInstance()->GetVoiceCount(), 0u);
        EXPECT_EQ(OrvaneSharedVoiceCounter::GetMaxVoice(), 80);
    }
    // Leaving the scope destroyed both processors, and with them the last owners of the counter.
    // The next GetInstance() therefore makes a new one, which starts at zero.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(OrvaneSharedVoiceCounter::GetInstance()->GetVoiceCount(), 0u);
}

} // namespace
