// The demo songs of a package card with generated MP3 files, played on the offline device: the list
// (MP3 files only, by name), the time texts and the position line, play, pause and resume through the
// one process-wide player, an undecodable file, the waveform's lift of a quiet recording, and the
// drawing of a list that goes.
#include "app/store/BramelDemoSongViewController.h"
#include "platform/audio/AudioFilePlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/engine/AudioIOTestListener.h"
#include "tests/app/store/StoreTestSupport.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using namespace vesk::morv;
using orvane::platform::audio::OfflineAudioDevice;

class DemoSongsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new orvane::testing::TemporaryDirectory();
        const fs::path songs = folder_->path() / "songs";
        fs::create_directories(songs);
        ASSERT_TRUE(orvane::storetest::writeSineMp3(songs / "b Long.MP3", 200.0, 0.5));
        ASSERT_TRUE(orvane::storetest::writeSineMp3(songs / "a Short.mp3", 3.0, 0.5));
        ASSERT_TRUE(orvane::storetest::writeSineMp3(folder_->path() / "quiet.mp3", 4.0, 0.02));
        ASSERT_TRUE(orvane::storetest::writeSineMp3(folder_->path() / "loud.mp3", 4.0, 0.9));
        std::ofstream(songs / "c.wav") << "RIFF";
        std::ofstream(songs / "d.mp3.txt") << "text";
        std::ofstream(folder_->path() / "broken.mp3") << std::string(4000, 'x');
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        device_ = &static_cast<OfflineAudioDevice&>(
            *DemoSongPlayer::install(
                 std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0))
                 .device());
    }
    void TearDown() override { DemoSongPlayer::install(nullptr); }
    void render(double seconds) {
        std::vector<float> block(2 * 512);
        for (int i = 0; i < int(seconds * 44100.0 / 512); ++i)
            ASSERT_TRUE(device_->render(block.data(), 512));
    }
    // A list of the songs folder in a window, laid out.
    std::shared_ptr<BramelDemoSongViewController> makeList(const std::string& name) {
        auto list = std::make_shared<BramelDemoSongViewController>();
        list->view()->setFrame({0, 0, 444, 80});
        list->view()->layoutIfNeeded();
        list->setItemName(name);
        list->applyOnDemandResources(folder_->path() / "songs", name);
        list->view()->layoutIfNeeded();
        list->tableView()->layoutIfNeeded();
        return list;
    }
    static fs::path path(const char* name) { return folder_->path() / name; }
    static inline orvane::testing::TemporaryDirectory* folder_ = nullptr;
    OfflineAudioDevice* device_ = nullptr;
    orvane::testing::UiTestClock clock_;
};

TEST_F(DemoSongsTest, ListsMp3FilesInAnyCaseByName) {
    const auto songs = ScanDemoSongFolder(folder_->path() / "songs");
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].filename(), "a Short.mp3");
    EXPECT_EQ(songs[1].filename(), "b Long.MP3");
    EXPECT_TRUE(ScanDemoSongFolder(folder_->path() / "missing").empty());
}

TEST_F(DemoSongsTest, TimeTexts) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},    {65, "01:05"},      {200, "03:20"},
                 {59.6, "01:00"}, {75 * 60, "75:00"}, {-3, "00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(DemoSongTimeText(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(DemoSongTimeText(DemoSongDuration(path("songs/b Long.MP3"))), "03:20");
    EXPECT_EQ(DemoSongDuration(path("broken.mp3")), 0.0);
    EXPECT_EQ(DemoSongDuration(path("missing.mp3")), 0.0);
}

TEST_F(DemoSongsTest, PlayingRowShowsPositionAndLine) {
    BramelDemoSongCell cell;
    cell.setFrame({0, 0, 308, 80});
    cell.layoutIfNeeded();
    cell.setDuration(200.0);
    EXPECT_EQ(cell.songDurationLabel().text(), "03:20");
    EXPECT_TRUE(cell.curPosView().isHidden());
    cell.setCurrentTime(65.0);
    cell.setPositionVisible(true);
    EXPECT_EQ(cell.songDurationLabel().text(), "01:05 / 03:20");
    EXPECT_FALSE(cell.curPosView().isHidden());
    // 4 + 300 × 0.325, truncated.
    EXPECT_EQ(cell.curPosView().frame().minX(), 101.0);
    cell.setCurrentTime(500.0);
    EXPECT_EQ(cell.curPosView().frame().minX(), 304.0);
}

TEST_F(DemoSongsTest, TapPlaysPausesAndResumesAnotherListStopsIt) {
    auto list = makeList("Package One");
    ASSERT_EQ(list->numberOfDemoSongs(), 2u);
    DemoSongPlayer& player = DemoSongPlayer::shared();
    list->songCellSelected(1);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.path().filename(), "b Long.MP3");
    render(1.0);
    list->songCellSelected(1);
    EXPECT_FALSE(player.isPlaying());
    const double paused = player.currentTime();
    EXPECT_GT(paused, 0.9);
    render(0.5);
    EXPECT_EQ(player.currentTime(), paused);
    list->songCellSelected(1);
    EXPECT_TRUE(player.isPlaying());
    render(0.5);
    EXPECT_NEAR(player.currentTime(), paused + 0.5, 0.15);

    // The timer shows the playing row's position, the other row only its duration.
    list->timerFired();
    for (const auto& visible : list->tableView()->visibleCells()) {
        auto& cell = static_cast<BramelDemoSongCell&>(*visible);
        EXPECT_EQ(cell.positionVisible(), cell.tag() == 1);
        EXPECT_EQ(cell.playing(), cell.tag() == 1);
    }

    auto other = makeList("Package Two");
    other->songCellSelected(0);
    EXPECT_EQ(player.path().filename(), "a Short.mp3");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_LT(player.currentTime(), 0.1);

    // A song that cannot be opened plays nothing, and the one before has stopped.
    auto broken = std::make_shared<BramelDemoSongViewController>();
    broken->setItemName("Broken");
    broken->scanSongFolder(folder_->path());
    ASSERT_EQ(broken->demoSongs().front().filename(), "broken.mp3");
    broken->songCellSelected(0);
    EXPECT_FALSE(player.hasSong());
    EXPECT_FALSE(player.isPlaying());
    BramelDemoSongViewController::stopDemoSongPlaying();
}

TEST_F(DemoSongsTest, UndecodableFileShowsPlaceholderThenNothing) {
    auto list = std::make_shared<BramelDemoSongViewController>();
    const ui::Image first = list->generateWaveformImageAsync(path("broken.mp3"));
    ASSERT_FALSE(first.isNull());
    EXPECT_GT(qAlpha(first.pixels().pixel(first.pixelWidth() / 2, first.pixelHeight() / 2)), 0);
    ASSERT_TRUE(
        orvane::storetest::turnUntil(clock_, [&] { return list->hasCachedWaveform(path("broken.mp3")); }));
    EXPECT_TRUE(list->generateWaveformImageAsync(path("broken.mp3")).isNull());
}

TEST_F(DemoSongsTest, QuietRecordingIsLiftedLoudOneIsNot) {
    constexpr int kWidth = 500, kHeight = 80;
    auto meanOfTall = [](const std::vector<double>& bars) {
        const double tallest = *std::max_element(bars.begin(), bars.end());
        double sum = 0;
        int n = 0;
        for (double b : bars)
            if (b > tallest / 2) {
                sum += b;
                ++n;
            }
        return sum / n;
    };
    const DemoSongWaveform quiet = ComputeDemoSongWaveform(path("quiet.mp3"), kWidth, kHeight);
    ASSERT_TRUE(quiet.opened);
    ASSERT_EQ(quiet.bars.size(), std::size_t(kWidth));
    EXPECT_NEAR(meanOfTall(quiet.bars), 32.0, 1.0);
    const DemoSongWaveform loud = ComputeDemoSongWaveform(path("loud.mp3"), kWidth, kHeight);
    // Full swing of 0.9 of full scale over 78 points: about 70, left as it is.
    EXPECT_GT(meanOfTall(loud.bars), 60.0);
    for (double b : loud.bars)
        EXPECT_LE(b, double(kHeight));
    EXPECT_FALSE(ComputeDemoSongWaveform(path("missing.mp3"), kWidth, kHeight).opened);
}

namespace {

// Whether this process holds `file` open (a descriptor under /proc/self/fd points at it).
bool heldOpen(const fs::path& file) {
    std::error_code ec;
    const fs::path target = fs::canonical(file, ec);
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (fs::read_symlink(it->path(), e2) == target)
            return true;
    }
    return false;
}

} // namespace

TEST_F(DemoSongsTest, AWaveformToldToStopReadsNoFurther) {
    struct Case {
        const char* what;
        bool stop;
        bool opened;
    };
    for (const Case& c : {Case{"going on", false, true}, Case{"stopped", true, false}}) {
        SCOPED_TRACE(c.what);
        const std::atomic<bool> stop{c.stop};
        const DemoSongWaveform waveform = ComputeDemoSongWaveform(path("loud.mp3"), 500, 80, &stop);
        EXPECT_EQ(waveform.opened, c.opened);
        EXPECT_EQ(waveform.bars.size(), c.opened ? 500u : 0u);
        EXPECT_EQ(
            DrawDemoSongWaveform(path("loud.mp3"), 500, 80, ui::Color::white(1, 1), 1.0, &stop).isNull(),
            !c.opened);
    }
}

// A list that goes while it draws a long song's waveform stops the drawing and waits for it: nothing of
// it reads the file any more, and no late picture reaches the gone list.
TEST_F(DemoSongsTest, AListThatGoesStopsAndWaitsForItsDrawing) {
    const fs::path song = folder_->path() / "songs" / "b Long.MP3";
    auto list = std::make_shared<BramelDemoSongViewController>();
    list->generateWaveformImageAsync(song);
    EXPECT_EQ(list->waveformsBeingDrawn(), 1);
    // Most often the drawing is caught reading; a drawing that ended first leaves the same check.
    while (!heldOpen(song) && list->waveformsBeingDrawn() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    list.reset();
    EXPECT_FALSE(heldOpen(song)) << "the drawing reads on after its list went";
    clock_.advance(0.1);
}

TEST_F(DemoSongsTest, WaveformCacheHoldsSixteen) {
    auto list = std::make_shared<BramelDemoSongViewController>();
    std::vector<fs::path> paths;
    for (int i = 0; i < 18; ++i) {
        paths.push_back(folder_->path() / ("n" + std::to_string(i) + ".mp3"));
        list->generateWaveformImageAsync(paths.back());
    }
    ASSERT_TRUE(orvane::storetest::turnUntil(clock_, [&] { return list->cachedWaveformCount() == 16; }));
    // The drawings still under way find the cache full and push the oldest out.
    orvane::storetest::turnUntil(
        clock_, [] { return false; }, std::chrono::seconds(2));
    EXPECT_EQ(list->cachedWaveformCount(), 16u);
}

// The app's output over an on-demand offline device, its listener an instrument of a steady level.
struct AppOutputRig {
    orvane::testing::ScopedEnvironment tmp;
    orvane::platform::foundation::NotificationCenter center{
        [](std::function<void()> delivery) { delivery(); }};
    orvane::platform::foundation::UserDefaults settings;
    OfflineAudioDevice* device = nullptr;
    std::optional<orvane::platform::audio::AudioSession> session;
    orvane::testing::AudioIOTestListener instrument;
    std::optional<vesk::morv::IPhoneAudioIO> io;

    AppOutputRig(const fs::path& folder, float level)
        : tmp("ORVANE_TMPDIR", folder.string()),
          settings("demo-song-output-test", folder / "settings.plist") {
        auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, 44100.0);
        device = offline.get();
        session.emplace(std::move(offline), center);
        instrument.setLevel(level, level);
        io.emplace(44100.0f, *session, settings, vesk::morv::AudioRecorder::Options{{}, {}, &center});
        io->SetListener(&instrument);
    }
    // Opens and starts the output with the program's demo-song player mixed in.
    DemoSongPlayer& startWithPlayer() {
        EXPECT_TRUE(io->open());
        io->start();
        return DemoSongPlayer::attachToOutput(*io);
    }
};

// In the app the song is mixed into the instrument's output after the recorder's tap: the output holds
// both, the recording only the instrument, and the audio thread neither allocates nor waits for it.
TEST_F(DemoSongsTest, AppOutputMixesTheSongAfterTheRecorder) {
    constexpr float kInstrument = 0.25f;
    {
        AppOutputRig rig(folder_->path(), kInstrument);
        OfflineAudioDevice& device = *rig.device;
        vesk::morv::IPhoneAudioIO& io = *rig.io;
        DemoSongPlayer& player = rig.startWithPlayer();
        ASSERT_TRUE(player.start(path("loud.mp3")));
        io.recorder().start();
        std::vector<float> out(2 * 1024);
        double songEnergy = 0.0;
        for (int block = 0; block < 43; ++block) {
            orvane::testing::resetRenderThreadViolations();
            {
                orvane::testing::RenderThreadGuard guard;
                ASSERT_TRUE(device.render(out.data(), 1024));
            }
            // The file player's time stretcher frees memory once, in its first block after a new song
            // (a property of the shared file player); every later block is clean.
            if (block > 0) {
                EXPECT_EQ(orvane::testing::renderThreadViolations().total(), 0)
                    << "block " << block << ": " << orvane::testing::lastRenderThreadViolation();
            }
            for (float v : out)
                songEnergy += double(v - kInstrument) * double(v - kInstrument);
        }
        EXPECT_GT(songEnergy, 100.0);
        EXPECT_GT(player.currentTime(), 0.9);
        io.recorder().requestStop();
        ASSERT_TRUE(device.render(out.data(), 1024));
        ASSERT_TRUE(
            orvane::testing::waitFor(std::chrono::seconds(60), [&] { return !io.recorder().hasOpenFile(); }));
        io.SetMixSource(nullptr);
        io.stop();
        io.close();
        const fs::path recording = io.recorder().fileURL();
        SF_INFO info{};
        SNDFILE* file = sf_open(recording.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << recording;
        std::vector<float> recorded(std::size_t(info.frames) * std::size_t(info.channels));
        sf_readf_float(file, recorded.data(), info.frames);
        sf_close(file);
        ASSERT_GT(info.frames, 40000);
        for (float v : recorded)
            ASSERT_NEAR(v, kInstrument, 1e-3);
    }
    DemoSongPlayer::install(nullptr);
}

// A song that does not play adds nothing to the output (it is left exactly as the instrument made it),
// and once it plays again it is heard again.
TEST_F(DemoSongsTest, AnOutputWithAPausedSongHoldsOnlyTheInstrumentAndTheSongReturnsWhenItPlays) {
    constexpr float kInstrument = -0.125f;
    {
        AppOutputRig rig(folder_->path(), kInstrument);
        OfflineAudioDevice& device = *rig.device;
        vesk::morv::IPhoneAudioIO& io = *rig.io;
        DemoSongPlayer& player = rig.startWithPlayer();
        std::vector<float> out(2 * 1024);
        // The song's share of `blocks` blocks.
        auto songEnergy = [&](int blocks) {
            double energy = 0.0;
            for (int block = 0; block < blocks; ++block) {
                EXPECT_TRUE(device.render(out.data(), 1024));
                for (float v : out)
                    energy += double(v - kInstrument) * double(v - kInstrument);
            }
            return energy;
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            bool heard;
        };
        const Step steps[] = {
            {"nothing loaded", [] {}, false},
            {"playing", [&] { ASSERT_TRUE(player.start(path("loud.mp3"))); }, true},
            {"paused", [&] { player.pause(); }, false},
            {"resumed", [&] { player.resume(); }, true},
            {"stopped", [&] { player.stop(); }, false},
        };
        for (const Step& step : steps) {
            step.act();
            songEnergy(2); // the change reaches the audio thread
            const double energy = songEnergy(8);
            if (step.heard) {
                EXPECT_GT(energy, 10.0) << step.what;
            } else {
                EXPECT_EQ(energy, 0.0) << step.what;
                for (float v : out)
                    ASSERT_EQ(v, kInstrument) << step.what;
            }
        }
        io.SetMixSource(nullptr);
        io.stop();
        io.close();
    }
    DemoSongPlayer::install(nullptr);
}

} // namespace
