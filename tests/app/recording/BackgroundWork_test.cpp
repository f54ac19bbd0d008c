// Work the screens leave on workers: an owner that goes stops its drawing and waits for it, lets a save
// run to its end, and the app's quit does the same for owners that live on; a drawing told to stop ends
// early; the waveform cache going in the middle of a drawing.
#include "app/recording/AudioFileUtilities.h"
#include "app/recording/VQAudioImageCache.h"
#include "platform/dispatch/BackgroundWork.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace vesk::bramel;
using orvane::platform::dispatch::BackgroundWork;
namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;

namespace {

// Waits (without a deadline that could fail the test) until `started` is set.
void waitUntil(const std::atomic<bool>& started) {
    while (!started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void writeLongWave(const fs::path& path, std::size_t frames) {
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t((i * 37) % 20000 - 10000);
    std::string error;
    auto writer = AudioFileWriter::create(path, kAudioFormatLinearPCM, 44100, 2, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->write(samples.data(), frames));
    ASSERT_TRUE(writer->finish());
}

} // namespace

TEST(BackgroundWork, AnOwnerThatGoesStopsItsDrawingAndWaitsForItButLetsASaveFinish) {
    struct Case {
        const char* what;
        bool looksAtStop; // drawing looks at the flag; a save does not
    };
    for (const Case& c : {Case{"drawing", true}, Case{"saving", false}}) {
        SCOPED_TRACE(c.what);
        auto started = std::make_shared<std::atomic<bool>>(false);
        auto steps = std::make_shared<std::atomic<int>>(0);
        auto returned = std::make_shared<std::atomic<bool>>(false);
        {
            BackgroundWork owner;
            owner.run([=, looksAtStop = c.looksAtStop](const BackgroundWork::StopFlag& stop) {
                *started = true;
                for (int i = 0; i < 200; ++i) {
                    if (looksAtStop && stop)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++*steps;
                }
                *returned = true;
            });
            waitUntil(*started);
            EXPECT_EQ(owner.outstanding(), 1);
        }
        // The owner is gone only once its work returned.
        EXPECT_TRUE(returned->load());
        if (c.looksAtStop)
            EXPECT_LT(steps->load(), 200) << "the drawing did not stop";
        else
            EXPECT_EQ(steps->load(), 200) << "the save was cut short";
    }
}

TEST(BackgroundWork, TheQuitStopsAndWaitsForOwnersThatLiveOnAndLaterWorkSeesTheStop) {
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto lasting = std::make_unique<BackgroundWork>();
    lasting->run([=](const BackgroundWork::StopFlag& stop) {
        *started = true;
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *returned = true;
    });
    waitUntil(*started);
    BackgroundWork::stopAndWaitForAll();
    EXPECT_TRUE(returned->load());
    EXPECT_EQ(lasting->outstanding(), 0);
    // Work given after the stop still runs, and sees it.
    auto sawStop = std::make_shared<std::atomic<int>>(-1);
    lasting->run([=](const BackgroundWork::StopFlag& stop) { *sawStop = stop ? 1 : 0; });
    lasting.reset();
    EXPECT_EQ(sawStop->load(), 1);
}

TEST(BackgroundWork, AWaveformToldToStopEndsWhereItIs) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    writeLongWave(dir / "long.wav", 44100);
    std::atomic<bool> stop{true};
    const ui::Image stopped = AudioFileUtilities::generateWaveImage(dir / "long.wav", {100, 40}, 1.0, &stop);
    stop = false;
    const ui::Image whole = AudioFileUtilities::generateWaveImage(dir / "long.wav", {100, 40}, 1.0, &stop);
    ASSERT_EQ(stopped.pixelWidth(), 100);
    auto drawn = [](const ui::Image& image) {
        int n = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                n += image.pixels().pixelColor(x, y).alpha() > 0;
        return n;
    };
    EXPECT_EQ(drawn(stopped), 0);
    EXPECT_GT(drawn(whole), 0);
}

TEST(BackgroundWork, TheWaveformCacheWaitsForItsDrawingWhenItGoes) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    // Long enough that the drawing is still going when the cache goes.
    writeLongWave(dir / "take.wav", 44100 * 60);
    bool answered = false;
    {
        VQAudioImageCache cache(dir / "images", {500, 200}, 2.0);
        fs::create_directories(dir / "images");
        cache.imageForAudio(dir / "take.wav", [&](const ui::Image&, bool) { answered = true; });
    }
    // No late answer reaches the caller, and the files can go at once.
    clock.advance(0.1);
    EXPECT_FALSE(answered);
    std::error_code ec;
    EXPECT_GT(fs::remove_all(dir / "images", ec), 0u) << ec.message();
}
