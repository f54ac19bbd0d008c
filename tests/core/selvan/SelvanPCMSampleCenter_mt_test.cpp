// Decoding of audio files into shared 16-bit samples, and their sharing and collection by the center.
#include "core/selvan/SelvanPCMSample.h"
#include "core/selvan/SelvanPCMSampleCenter.h"

#include "tests/core/selvan/SelvanTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

using namespace vesk::selvan;
using selvan_test::TempFolder;
using selvan_test::writeWave;

namespace {

// Amplitude 0.5 leaves headroom and gives a 16-bit peak of about 0.5 × 32767 = 16384.
double sine(double hz, double rate, std::int64_t frame) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(frame) / rate);
}

// Frequency from upward zero crossings of one channel.
double measuredHz(const SelvanPCMSample& s, int channel) {
    int crossings = 0;
    // A negative first means that no crossing has been seen yet.
    std::int64_t first = -1, last = -1;
    // Starts at 1 because each step also reads the frame before it. The data is interleaved, hence
    // the stride of channelCount.
    for (std::uint32_t f = 1; f < s.frameCount; ++f) {
        const int a = s.data[(f - 1) * s.channelCount + channel];
        const int b = s.data[f * s.channelCount + channel];
        // Zero counts as the upper side, so a wave that touches 0 on its way up is counted once.
        if (a < 0 && b >= 0) {
            if (first < 0) {
                // The first crossing only marks where measuring begins. Crossings at frames 100,
                // 200 and 300 thus count as 2 periods over 200 frames, which is 441 Hz at 44100.
                first = f;
            } else {
                ++crossings;
            }
            last = f;
        }
    }
    // With fewer than two crossings this is 0 / 0, a NaN, and the EXPECT_NEAR checks on it fail.
    return crossings * static_cast<double>(s.sampleRate) / static_cast<double>(last - first);
}

} // namespace

TEST(SelvanPCMSample, StereoAt48kHzDecodesAt44100) {
    TempFolder folder;
    const auto path = folder.file("stereo48k.wav");
    // One second of sound with a different tone in each channel, so swapped or mixed channels
    // would show up in the measured frequencies.
    writeWave(path, 48000, 2, 48000,
              [](std::int64_t f, int c) { return sine(c == 0 ? 1000.0 : 3000.0, 48000, f); });
    // With false as the last argument the sample is decoded when the constructor returns; no wait
    // on the reader queue is needed.
    SelvanPCMSample sample(path, 10.0f, false);
    ASSERT_TRUE(sample.isLoaded());
    EXPECT_EQ(sample.sampleRate, 44100.0f);
    EXPECT_EQ(sample.channelCount, 2u);
    EXPECT_EQ(sample.frameCount, 44100u);
    // 44100 frames × 2 channels. It is an assertion because the loops below index into the data.
    ASSERT_EQ(sample.data.size(), 88200u);
    EXPECT_NEAR(measuredHz(sample, 0), 1000.0, 1.0);
    EXPECT_NEAR(measuredHz(sample, 1), 3000.0, 1.0);
    // Level is kept through the rate conversion (away from the edges).
    int peak = 0;
    for (std::uint32_t f = 1000; f < 43000; ++f) {
        peak = std::max(peak, std::abs(static_cast<int>(sample.data[2 * f])));
    }
    EXPECT_NEAR(peak, 16384, 200);
    // The reader is gone once decoding has finished.
    EXPECT_EQ(sample.reader, nullptr);
}

TEST(SelvanPCMSample, LowerRatesAndChannelsAreKept) {
    TempFolder folder;
    const auto mono = folder.file("mono22k.wav");
    // A sawtooth from -100/128 to 99/128. As 22050 Hz is not converted, each frame can be compared
    // exactly: frame 0 is -0.78125 × 32767, rounded to -25599.
    writeWave(mono, 22050, 1, 1000, [](std::int64_t f, int) { return (f % 200 - 100) / 128.0; });
    SelvanPCMSample sample(mono, 10.0f, false);
    EXPECT_EQ(sample.sampleRate, 22050.0f);
    EXPECT_EQ(sample.channelCount, 1u);
    ASSERT_EQ(sample.frameCount, 1000u);
    for (int f = 0; f < 1000; ++f) {
        ASSERT_EQ(sample.data[f], std::lround((f % 200 - 100) / 128.0 * 32767.0)) << f;
    }
}

TEST(SelvanPCMSample, MoreThanTwoChannelsDecodeToTwo) {
    TempFolder folder;
    const auto path = folder.file("quad.wav");
    // Each channel has its own level, so the result shows which ones were kept. At frame 50 the
    // first two are 0.15 and 0.25, stored as 4915 and 8192; a mix of all four would give other
    // values.
    writeWave(path, 44100, 4, 100, [](std::int64_t f, int c) { return (c + 1) * 0.1 + f * 0.001; });
    SelvanPCMSample sample(path, 10.0f, false);
    ASSERT_EQ(sample.channelCount, 2u);
    ASSERT_EQ(sample.frameCount, 100u);
    EXPECT_EQ(sample.data[2 * 50], std::lround((0.1 + 0.05) * 32767.0));
    EXPECT_EQ(sample.data[2 * 50 + 1], std::lround((0.2 + 0.05) * 32767.0));
}

TEST(SelvanPCMSample, MaximumDurationLimitsTheFrames) {
    TempFolder folder;
    const auto path = folder.file("long.wav");
    writeWave(path, 44100, 1, 30 * 44100, [](std::int64_t f, int) { return sine(441.0, 44100, f); });
    // The limit is in seconds: 10 × 44100 = 441000 of the file's 1323000 frames.
    SelvanPCMSample sample(path, 10.0f, false);
    EXPECT_EQ(sample.frameCount, 441000u);
    EXPECT_EQ(sample.data.size(), 441000u);
    // A limit beyond the file's end adds no padding; the count is the file's own.
    SelvanPCMSample longer(path, 100.0f, false);
    EXPECT_EQ(longer.frameCount, 30u * 44100u);
}

TEST(SelvanPCMSample, UnreadableFilesAreSilent) {
    TempFolder folder;
    const auto garbage = folder.file("garbage.wav");
    {
        FILE* f = std::fopen(garbage.c_str(), "wb");
        std::fputs("RIFF\x10\0\0\0WAVEjunkjunkjunk", f);
        std::fclose(f);
    }
    for (const std::string& path : {folder.file("missing.wav"), garbage, std::string()}) {
        SelvanPCMSample sample(path, 10.0f, false);
        // A failed load still ends as loaded, so only the frame count tells it from a successful
        // one.
        EXPECT_TRUE(sample.isLoaded()) << path;
        EXPECT_EQ(sample.frameCount, 0u) << path;
        EXPECT_TRUE(sample.data.empty()) << path;
    }
}

TEST(SelvanPCMSampleCenter, SharesSamplesByPathAndDuration) {
    TempFolder folder;
    const auto path = folder.file("shared.wav");
    writeWave(path, 44100, 1, 4410, [](std::int64_t f, int) { return sine(441.0, 44100, f); });

    // An empty path gives no sample, so there is nothing to release for it.
    EXPECT_EQ(SelvanPCMSampleCenter::loadAsync("", 10.0f), nullptr);
    SelvanPCMSample* first = SelvanPCMSampleCenter::loadAsync(path, 10.0f);
    SelvanPCMSample* second = SelvanPCMSampleCenter::loadAsync(path, 10.0f);
    // The duration is part of the key: the same file with another limit is a separate sample, cut
    // to 0.05 × 44100 = 2205 frames.
    SelvanPCMSample* shorter = SelvanPCMSampleCenter::loadAsync(path, 0.05f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, shorter);
    // Pointers can be compared at once, but the decoded fields are read only after the queue has
    // run.
    SelvanPCMSample::waitForReaderQueue();
    ASSERT_TRUE(first->isLoaded());
    // Each loadAsync call adds one hold, and each needs its own unload with the same path and
    // duration.
    EXPECT_EQ(first->retainCount(), 2);
    EXPECT_EQ(first->frameCount, 4410u);
    EXPECT_EQ(shorter->frameCount, 2205u);

    // Released and asked for again within the grace time: the same decoded sample comes back.
    SelvanPCMSampleCenter::unload(path, 10.0f);
    SelvanPCMSampleCenter::unload(path, 10.0f);
    // Reading the sample at count 0 relies on the grace time, which puts off its deletion.
    EXPECT_EQ(first->retainCount(), 0);
    SelvanPCMSample* again = SelvanPCMSampleCenter::loadAsync(path, 10.0f);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->isLoaded());
    EXPECT_EQ(again->retainCount(), 1);

    // Unknown keys are ignored.
    SelvanPCMSampleCenter::unload(path + "x", 10.0f);
    SelvanPCMSampleCenter::unload("", 10.0f);
    // These two release the hold taken by the third load and the one on the shorter sample.
    SelvanPCMSampleCenter::unload(path, 10.0f);
    SelvanPCMSampleCenter::unload(path, 0.05f);
}

TEST(SelvanPCMSampleCenter, UnusedSamplesAreDeletedAfterTheGraceTime) {
    TempFolder folder;
    const auto kept = folder.file("kept.wav");
    const auto dropped = folder.file("dropped.wav");
    for (const auto& path : {kept, dropped}) {
        writeWave(path, 44100, 1, 441, [](std::int64_t f, int) { return sine(441.0, 44100, f); });
    }
    SelvanPCMSample* keptSample = SelvanPCMSampleCenter::loadAsync(kept, 1.0f);
    ASSERT_NE(SelvanPCMSampleCenter::loadAsync(dropped, 1.0f), nullptr);
    SelvanPCMSampleCenter::unload(dropped, 1.0f);
    // The release alone does not remove the sample; it stays findable until its collection runs.
    EXPECT_TRUE(SelvanPCMSampleCenter::hasSample(dropped, 1.0f));
    // Collections run one after another, each 4 s after its release; wait with a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls, since the collection runs on another thread. The deadline turns a collection that
    // never comes into a failure instead of a hang.
    while (SelvanPCMSampleCenter::hasSample(dropped, 1.0f) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(SelvanPCMSampleCenter::hasSample(dropped, 1.0f));
    EXPECT_TRUE(SelvanPCMSampleCenter::hasSample(kept, 1.0f));
    // The sample still held survives the collection.
    EXPECT_EQ(SelvanPCMSampleCenter::loadAsync(kept, 1.0f), keptSample);
    // Two releases, because the comparison above took a second hold on top of the first load.
    SelvanPCMSampleCenter::unload(kept, 1.0f);
    SelvanPCMSampleCenter::unload(kept, 1.0f);
}

// Ending the workers (the last user of the center going away) collects what nobody holds at once,
// keeps what is still held, leaves no worker thread, and the next release starts the worker again.
TEST(SelvanPCMSampleCenter, EndingTheWorkersCollectsAtOnceAndTheNextReleaseStartsThemAgain) {
    TempFolder folder;
    const auto kept = folder.file("held.wav");
    const auto dropped = folder.file("released.wav");
    for (const auto& path : {kept, dropped}) {
        writeWave(path, 44100, 1, 441, [](std::int64_t f, int) { return sine(441.0, 44100, f); });
    }
    SelvanPCMSample* keptSample = SelvanPCMSampleCenter::loadAsync(kept, 2.0f);
    ASSERT_NE(SelvanPCMSampleCenter::loadAsync(dropped, 2.0f), nullptr);
    SelvanPCMSampleCenter::unload(dropped, 2.0f); // its collection waits out the grace time
    // The checks follow without any polling, so the collection must be complete when this call
    // returns.
    SelvanPCMSampleCenter::endWorkers();
    EXPECT_FALSE(SelvanPCMSampleCenter::hasSample(dropped, 2.0f));
    EXPECT_TRUE(SelvanPCMSampleCenter::hasSample(kept, 2.0f));
    // Nothing waited for the reader queue before this, so the held sample's decoding must also be
    // complete by the time the workers have ended.
    EXPECT_TRUE(keptSample->isLoaded());

    // Loaded and released again: the collection works as before.
    ASSERT_NE(SelvanPCMSampleCenter::loadAsync(dropped, 2.0f), nullptr);
    SelvanPCMSample::waitForReaderQueue();
    SelvanPCMSampleCenter::unload(dropped, 2.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SelvanPCMSampleCenter::hasSample(dropped, 2.0f) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(SelvanPCMSampleCenter::hasSample(dropped, 2.0f));
    SelvanPCMSampleCenter::unload(kept, 2.0f);
    // With the last hold released, this collects the sample at once instead of leaving it to wait
    // out the grace time.
    SelvanPCMSampleCenter::endWorkers();
    EXPECT_FALSE(SelvanPCMSampleCenter::hasSample(kept, 2.0f));
}
