// The song player pane over a music folder of our own (tones written by libsndfile as WAVE, FLAC and MP3,
// tagged by TagLib, one with a picture), the set-list manager in a temporary home and the real player on
// the offline device, driven as a user would on the stepped clock.
#include "app/setlists/BramelSongPlayerViewController.h"
#include "app/setlists/SongAudioPlayerScreens.h"
#include "app/widgets/BramelTouchableSlider.h"
#include "controls/TooltipView.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/SegmentedControl.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

using namespace vesk::bramel;
namespace ui = orvane::platform::ui;
using orvane::platform::audio::OfflineAudioDevice;

namespace {

// One block lasts 512 / 44100 s, about 11.6 ms, which is the step in which render() moves audio
// and clock.
constexpr double kRate = 44100.0;
constexpr unsigned kBlock = 512;

// The constructor prepares files, manager and player but no pane, so a test can first fill in the
// song and then call open(). Sound is produced only as render() asks the device for it.
class SongAudioPaneTest : public ::testing::Test {
protected:
    SongAudioPaneTest() {
        std::filesystem::create_directories(music);
        writeTrack("Alpha.wav",
                   {1.5, 440.0, 0, "Alpha", "Ann", std::string("First"), DrawCoverArtwork(64, 30)});
        writeTrack("Beta.flac",
                   {1.5, 330.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "Beta", "Bob", std::string("Second"), {}});
        writeTrack("Gamma.mp3",
                   {1.5, 550.0, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "Gamma", "Cy", std::nullopt, {}});
        // The song is made current before any pane exists, so the pane finds it when it opens.
        manager = home.makeManager();
        song = manager->addNewSongRecord();
        manager->setCurrentSongID(song);
        auto offline = std::make_unique<OfflineAudioDevice>(OfflineAudioDevice::Mode::OnDemand, kRate);
        // The raw pointer is taken before the device moves into the player, which owns it from
        // then on. It is valid only as long as `player` lives.
        device = offline.get();
        player = std::make_unique<SongAudioPlayerManager>(std::move(offline));
    }
    // Lets go of the window and then the pane while the player, manager and notification centre
    // they were built on are still there.
    ~SongAudioPaneTest() override {
        window.reset();
        pane.reset();
    }

    // ASSERT_TRUE needs a function that returns void, which a constructor is not, hence this
    // helper. A failure leaves only the helper, and the caller goes on.
    void writeTrack(const std::string& name, const TaggedTone& tone) {
        std::string error;
        ASSERT_TRUE(WriteTaggedTone(music / name, tone, error)) << error;
    }
    // Builds a new library on every call, so files added or a `musicFolder` changed after setup
    // count from the next call.
    std::shared_ptr<const AudioPlayerMusicLibrary> library() const {
        return std::make_shared<AudioPlayerMusicLibrary>(musicFolder);
    }
    // What a test stores in the song before this call is what the pane shows first. The last
    // callback stands in for opening the settings and only counts.
    void open() {
        pane = std::make_shared<BramelSongPlayerViewController>(
            *player, *manager, home.center, [this] { return library(); }, [this] { ++settingsOpened; });
        window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), pane);
    }
    // Stores the ID alone, without title, album or artist, so the track can be found only by its
    // ID. It always writes to `song`, not to the current song.
    void linkSong(const std::string& file) {
        const auto item = AudioPlayerMusicLibrary::ReadItem(music, music / file);
        ASSERT_TRUE(item);
        manager->setAudioFilePID(song, item->persistentID);
    }
    // Picks the track of that title, or with `byFile` the one of that file name.
    void pick(const std::string& title, bool byFile = false) {
        // Goes through the picker as a user does, so the pane's own handling of a choice is
        // tested. The first matching row wins.
        pane->openPicker(pane->buttonLibrary());
        ASSERT_NE(pane->picker(), nullptr);
        const auto& shown = pane->picker()->shownItems();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if ((byFile ? shown[i].path.filename().string() : shown[i].title) == title)
                return pane->picker()->pickRow(long(i));
        }
        // Reached only without a match, since a match returns from inside the loop.
        FAIL() << "no track " << title;
    }
    // Pulls whole blocks only and returns the left channel: 0.3 s is 25.8 blocks, cut to 25, which
    // gives 12800 samples or 0.29 s.
    std::vector<float> render(double seconds) {
        std::vector<float> left, block(kBlock * 2);
        for (std::size_t b = 0; b < std::size_t(seconds * kRate / kBlock); ++b) {
            EXPECT_TRUE(device->render(block.data(), kBlock));
            // The block is interleaved stereo, so the left samples are at the even positions.
            for (unsigned i = 0; i < kBlock; ++i)
                left.push_back(block[2 * i]);
            // Moves the clock by just the length of the block, so timers such as the one behind
            // the time label keep step with the sound.
            clock.advance(kBlock / kRate);
        }
        return left;
    }
    // Returns 0 both when the song has no ID and when the stored value cannot be read as an
    // integer.
    std::uint64_t storedPID() const {
        const auto* value = manager->audioFilePIDWithSongID(song);
        if (value == nullptr)
            return 0;
        // An unsigned 64-bit value is taken as it is; a value held in another form goes through
        // toInteger.
        if (const auto* u = value->getIf<std::uint64_t>())
            return *u;
        return std::uint64_t(value->toInteger().value_or(0));
    }
    // For a sine of amplitude A this gives A / sqrt(2). Empty input gives 0 instead of dividing by
    // zero.
    static double rms(const std::vector<float>& x) {
        double sum = 0;
        for (float v : x)
            sum += double(v) * v;
        return x.empty() ? 0.0 : std::sqrt(sum / double(x.size()));
    }
    // Sends the events of one drag in the order a finger causes them. The value changes between
    // touch and release, and `release` lets a test end the drag outside the control.
    void slide(BramelTouchableSlider& slider, float value,
               std::uint32_t release = ui::ControlEvent::TouchUpInside) {
        slider.sendActions(ui::ControlEvent::TouchDown);
        slider.setValue(value);
        slider.sendActions(ui::ControlEvent::ValueChanged);
        slider.sendActions(release);
    }

    // Declared first, so it exists before the player and the pane are built and is destroyed after
    // them.
    orvane::testing::UiTestClock clock;
    orvane::testsupport::SetListHome home;
    std::filesystem::path music = home.home / "Music";
    // The folder the pane's library reads. It is separate from `music`, where the files are
    // written, so a test can point the pane at a folder that does not exist.
    std::filesystem::path musicFolder = music;
    std::unique_ptr<BramelSetListDataManager> manager;
    BramelSetListDataManager::SongID song = 0;
    OfflineAudioDevice* device = nullptr;
    std::unique_ptr<SongAudioPlayerManager> player;
    std::shared_ptr<BramelSongPlayerViewController> pane;
    std::shared_ptr<ui::Window> window;
    int settingsOpened = 0;
};

TEST(SongAudioPaneText, TimeTextAndVolumeSnapping) {
    // Fractions are cut off, not rounded: 3725.9 s is 1 h, 2 min and 5.9 s and shows as
    // "01:02:05". A negative time shows as zero, and NaN as dashes.
    const std::vector<std::pair<double, std::string>> times = {
        {3725.9, "01:02:05"}, {0.0, "00:00:00"}, {59.99, "00:00:59"}, {-1.0, "00:00:00"}, {NAN, "--:--:--"}};
    for (const auto& [t, text] : times)
        EXPECT_EQ(BramelSongPlayerViewController::TimeText(t), text) << t;
    const float value = BramelSongPlayerViewController::VolumeValueOfDecibels(-6.2f);
    // A value at -6.2 dB snaps to -6 dB. The small tolerance covers the float steps from decibels
    // to slider value and back.
    EXPECT_NEAR(BramelSongPlayerViewController::DecibelsOfVolumeValue(
                    BramelSongPlayerViewController::SnappedVolumeValue(value)),
                -6.0f, 1e-5);
    EXPECT_FLOAT_EQ(BramelSongPlayerViewController::VolumeValueOfDecibels(-6.0f), 0.8f);
}

TEST_F(SongAudioPaneTest, AWaveFileNamedOnlyInItsRiffInfoChunkShowsThatName) {
    // libsndfile writes a WAVE file's strings into its RIFF INFO chunk (no ID3 chunk).
    SF_INFO format{};
    format.samplerate = int(kRate);
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((music / "Delta.wav").c_str(), SFM_WRITE, &format);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_set_string(file, SF_STR_TITLE, "Delta Blues");
    sf_set_string(file, SF_STR_ARTIST, "Dee");
    sf_set_string(file, SF_STR_ALBUM, "Third");
    const std::vector<short> silence(4410, 0);
    sf_write_short(file, silence.data(), sf_count_t(silence.size()));
    // Closing completes the file on disk, so it has to come before ReadItem.
    sf_close(file);
    const auto item = AudioPlayerMusicLibrary::ReadItem(music, music / "Delta.wav");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Delta Blues");
    EXPECT_EQ(item->artist, "Dee");
    EXPECT_EQ(item->album, std::optional<std::string>("Third"));
    // An ID3 chunk's names still come first.
    EXPECT_EQ(AudioPlayerMusicLibrary::ReadItem(music, music / "Alpha.wav")->title, "Alpha");
}

TEST_F(SongAudioPaneTest, MovedTrackIsFoundByItsTagsAndTheSongTakesItsNewID) {
    // The ID comes from the path, and no file lies at this one, so the lookup by ID misses and
    // only the three tags below can lead to Alpha.wav.
    const std::uint64_t oldID = AudioPlayerMusicLibrary::PersistentIDForPath("old place/Alpha.wav");
    manager->setAudioFilePID(song, oldID);
    manager->setAudioFileTitle(song, "Alpha");
    manager->setAudioFileAlbum(song, "First");
    manager->setAudioFileArtist(song, "Ann");
    open();
    ASSERT_TRUE(player->hasPlayer());
    EXPECT_EQ(player->url(), music / "Alpha.wav");
    EXPECT_EQ(pane->buttonImportSong(), nullptr);
    EXPECT_EQ(pane->labelSongTitle().text(), "Alpha");
    EXPECT_EQ(pane->labelSongArtist().text(), "Ann");
    // The track lasts 1.5 s, and the fraction is cut off.
    EXPECT_EQ(pane->labelTotalTime().text(), "00:00:01");
    EXPECT_FALSE(pane->imageViewArtwork().image().isNull());
    // The song now holds the ID of the path relative to the music folder, so the next lookup by ID
    // succeeds.
    EXPECT_EQ(storedPID(), AudioPlayerMusicLibrary::PersistentIDForPath("Alpha.wav"));
}

TEST_F(SongAudioPaneTest, TrackThatIsGoneOrUndecodableShowsTheImportButtonAndKeepsTheSong) {
    // Neither this ID nor the title belongs to one of the three tracks, so both ways of finding a
    // track fail.
    manager->setAudioFilePID(song, std::uint64_t(77));
    manager->setAudioFileTitle(song, "Nowhere");
    open();
    EXPECT_FALSE(player->hasPlayer());
    ASSERT_NE(pane->buttonImportSong(), nullptr);
    EXPECT_EQ(pane->buttonImportSong()->currentTitle(), "Tap here to import a song");
    // A failed lookup must not erase the song's link, or the track could not be found again once
    // its file returns.
    EXPECT_EQ(manager->audioFileTitleWithSongID(song), "Nowhere");
    EXPECT_EQ(storedPID(), 77u);
    // A file with our tags whose audio is garbage: found, not decodable.
    orvane::testing::writeTextFile(music / "Broken.mp3", std::string(4000, 'z'));
    // ReadItem gives an item even for these bytes, so linking works and the failure comes only
    // when the player loads the file.
    linkSong("Broken.mp3");
    pane->updateCurrentSong();
    EXPECT_FALSE(player->hasPlayer());
    EXPECT_NE(pane->buttonImportSong(), nullptr);
    EXPECT_FALSE(pane->buttonPlayPause().isEnabled());
    // The user is told which file and why.
    auto* alert = dynamic_cast<ui::AlertController*>(pane->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "The song cannot be played.");
    EXPECT_NE(alert->message().find("\"Broken.mp3\""), std::string::npos) << alert->message();
}

// Picking a damaged file while a linked track plays: an alert names the file and the reason, and the
// track linked before stays linked, loaded and playing.
TEST_F(SongAudioPaneTest, PickingADamagedFileKeepsTheLinkedTrackPlayingAndSaysWhy) {
    // A FLAC file cut short: the first 20000 bytes of a good one.
    writeTrack("Long.flac", {3.0, 220.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "Long", "Lu", std::nullopt, {}});
    std::string flac = orvane::testing::readTextFile(music / "Long.flac");
    // Makes sure the cut below really shortens the file; substr would otherwise return it whole.
    ASSERT_GT(flac.size(), 20000u);
    // The good file goes, so that the folder keeps only the shortened copy.
    std::filesystem::remove(music / "Long.flac");
    orvane::testing::writeTextFile(music / "Cut.flac", flac.substr(0, 20000));
    std::string noise(50000, '\0');
    // A fixed seed gives the same noise on every run. The unsigned multiplication wraps around by
    // definition, and the shift takes the bytes from the upper bits.
    unsigned seed = 12345;
    for (char& c : noise)
        c = char((seed = seed * 1103515245u + 12345u) >> 16);
    orvane::testing::writeTextFile(music / "Noise.mp3", noise);
    orvane::testing::writeTextFile(music / "Empty.wav", "");
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"Noise.mp3", "not an audio file the player reads"},
        {"Empty.wav", "empty (0 bytes)"},
        {"Cut.flac", "damaged or cut short"},
    };
    open();
    pick("Alpha");
    ASSERT_TRUE(player->hasPlayer());
    pane->buttonPlayPause().sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(player->isPlaying());
    // Remembered so that each round can show that the failed pick did not replace the link.
    const std::uint64_t alpha = storedPID();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Chosen by file name, because the title shown for a damaged file is not what this test is
        // about.
        pick(c.file, true);
        auto* alert = dynamic_cast<ui::AlertController*>(pane->presentedViewController());
        ASSERT_NE(alert, nullptr) << "the user is told";
        EXPECT_EQ(alert->title(), "The song cannot be played.");
        EXPECT_NE(alert->message().find(std::string("\"") + c.file + "\""), std::string::npos)
            << alert->message();
        EXPECT_NE(alert->message().find(c.reason), std::string::npos) << alert->message();
        // The file is there, so the message must not put the failure down to a missing file.
        EXPECT_EQ(alert->message().find("does not exist"), std::string::npos) << alert->message();
        alert->performAction(0);
        // Gives the dismissal time to finish, so the next round finds its own alert and not this
        // one.
        clock.advance(1.0);
        EXPECT_EQ(pane->presentedViewController(), nullptr);
        // Alpha is still the song's track, and it still sounds.
        EXPECT_TRUE(player->hasPlayer());
        EXPECT_EQ(player->url().filename(), "Alpha.wav");
        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(storedPID(), alpha);
        EXPECT_EQ(pane->labelSongTitle().text(), "Alpha");
        EXPECT_TRUE(pane->buttonPlayPause().isEnabled());
        // Each round pulls about 0.29 s, so the three together use 0.87 s of the 1.5 s track and
        // it does not run out in between.
        EXPECT_GT(rms(render(0.3)), 0.01);
    }
}

TEST_F(SongAudioPaneTest, PickSetsMarkVolumeAndRateWhateverTheSongHeld) {
    // All three values differ from what a pick sets, so the checks below fail if one of them is
    // left over: 0.5 becomes 0, -12 dB becomes -6 dB and rate 0.5 becomes 1.
    manager->setMarkPosition(song, 0.5f);
    manager->setPlayerVolume(song, -12.0f);
    manager->setPlayerTimePitchRate(song, 0.5f);
    open();
    ASSERT_NE(pane->buttonImportSong(), nullptr);
    pick("Beta");
    EXPECT_EQ(pane->picker(), nullptr);
    EXPECT_EQ(pane->buttonImportSong(), nullptr);
    EXPECT_EQ(manager->markPositionWithSongID(song), 0.0f);
    EXPECT_EQ(manager->playerVolumeWithSongID(song), -6.0f);
    EXPECT_EQ(manager->playerTimePitchRateWithSongID(song), 1.0f);
    EXPECT_FLOAT_EQ(pane->sliderVolume().value(), 0.8f);
    // Segment 3 stands for the normal rate of 1.0.
    EXPECT_EQ(pane->segmentTimePitchRate().selectedSegmentIndex(), 3);
    EXPECT_FLOAT_EQ(player->volumedB(), -6.0f);
    EXPECT_EQ(player->lastTimePitchRate(), 1.0f);
    EXPECT_EQ(manager->audioFileTitleWithSongID(song), "Beta");
    EXPECT_EQ(manager->audioFileAlbumWithSongID(song), "Second");
}

TEST_F(SongAudioPaneTest, AlbumlessTrackLeavesNoAlbumKey) {
    manager->setAudioFileAlbum(song, "Stale");
    open();
    pick("Gamma");
    // Gamma has no album tag, so the old key must be gone altogether. A leftover "Stale" would
    // describe a different track when the song is looked up by its tags.
    EXPECT_EQ(manager->audioFileAlbumWithSongID(song), std::nullopt);
    EXPECT_EQ(manager->audioFileArtistWithSongID(song), "Cy");
}

TEST_F(SongAudioPaneTest, VolumeSliderSnapsMutesAndStores) {
    open();
    pick("Alpha");
    slide(pane->sliderVolume(), BramelSongPlayerViewController::VolumeValueOfDecibels(-6.2f));
    EXPECT_FLOAT_EQ(player->volumedB(), -6.0f);
    EXPECT_NEAR(manager->playerVolumeWithSongID(song), -6.0f, 1e-5);
    player->play();
    // At -6 dB a tone of amplitude 0.4 has an RMS of about 0.14, so 0.1 shows that it sounds at
    // roughly that level.
    EXPECT_GT(rms(render(0.3)), 0.1);
    // The release comes outside the slider and must still store the value.
    slide(pane->sliderVolume(), 0.0f, ui::ControlEvent::TouchUpOutside);
    ASSERT_NE(pane->tooltip(), nullptr);
    EXPECT_EQ(manager->playerVolumeWithSongID(song), -30.0f);
    // A gain of -30 dB alone would leave an RMS near 0.009, so this limit proves that the left end
    // mutes and does not merely turn down.
    EXPECT_LT(rms(render(0.3)), 1e-7);
    // Shown again, the stored -30 stands at the muted left end.
    pane->updateCurrentSong();
    EXPECT_EQ(pane->sliderVolume().value(), 0.0f);
}

TEST_F(SongAudioPaneTest, ReleasingThePositionSliderAtItsEndStopsAtZero) {
    open();
    pick("Alpha");
    pane->buttonPlayPause().sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(player->isPlaying());
    render(0.5);
    // Letting go at the far right stops the player and rewinds it to 0 instead of seeking to the
    // last sample.
    slide(pane->sliderTime(), 1.0f);
    EXPECT_EQ(player->currentPlayerStatus(), kAudioPlayerStatusStopped);
    EXPECT_EQ(player->currentTimeSec(), 0.0);
    // The drag flag outlasts the release and is cleared only when the clock moves on, so it is
    // checked on both sides of the advance.
    EXPECT_TRUE(pane->isDraggingTimeSlider());
    clock.advance(0.1);
    EXPECT_FALSE(pane->isDraggingTimeSlider());
    EXPECT_TRUE(player->timeObserverRunning());
    EXPECT_EQ(pane->labelCurrentTime().text(), "00:00:00");
    // Released in the middle: a seek.
    slide(pane->sliderTime(), 0.5f);
    // Half of the 1.5 s track is 0.75 s.
    EXPECT_NEAR(player->currentTimeSec(), 0.75, 1e-6);
}

TEST_F(SongAudioPaneTest, StoredRateOutsideTheTableKeepsTheSegmentAndPlayerFollowsIt) {
    linkSong("Alpha.wav");
    manager->setPlayerTimePitchRate(song, 0.5f);
    open();
    EXPECT_EQ(pane->segmentTimePitchRate().selectedSegmentIndex(), 1);
    EXPECT_EQ(player->lastTimePitchRate(), 0.5f);
    // No segment stands for 0.6, so the selection stays at 1 and the player keeps that segment's
    // 0.5. Control and sound agree even though the song holds another value.
    manager->setPlayerTimePitchRate(song, 0.6f);
    pane->updateCurrentSong();
    EXPECT_EQ(pane->segmentTimePitchRate().selectedSegmentIndex(), 1);
    EXPECT_EQ(player->lastTimePitchRate(), 0.5f);
    // A change of the segment goes to the player and the song.
    pane->segmentTimePitchRate().setSelectedSegmentIndex(4);
    pane->segmentTimePitchRate().sendActions(ui::ControlEvent::ValueChanged);
    // Segment 4 stands for 1.5, and one change event has to reach both the player and the song.
    EXPECT_EQ(player->lastTimePitchRate(), 1.5f);
    EXPECT_EQ(manager->playerTimePitchRateWithSongID(song), 1.5f);
}

TEST_F(SongAudioPaneTest, PickedTrackPlaysThroughTheOutputAndEndsStopped) {
    open();
    pick("Beta");
    pane->buttonPlayPause().sendActions(ui::ControlEvent::TouchUpInside);
    // 1.1 s is cut to 94 whole blocks, about 1.09 s of sound, so the track is still playing
    // afterwards.
    const auto out = render(1.1);
    // The tone (amplitude 0.4) at the picked -6 dB.
    EXPECT_NEAR(rms(out), 0.4 * 0.501 / std::sqrt(2.0), 0.01);
    // Counts upward zero crossings, one for each period. At 330 Hz about 360 are expected in the
    // 1.09 s rendered; the tolerance of 12 covers the missing part of a block and the edges.
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        crossings += out[i - 1] < 0 && out[i] >= 0;
    EXPECT_NEAR(double(crossings), 330.0 * 1.1, 12.0);
    EXPECT_EQ(pane->labelCurrentTime().text(), "00:00:01");
    // Another 77 blocks bring the total to about 1.98 s, past the end of the 1.5 s track, so the
    // player has to stop and rewind by itself.
    render(0.9);
    EXPECT_EQ(player->currentPlayerStatus(), kAudioPlayerStatusStopped);
    EXPECT_EQ(player->currentTimeSec(), 0.0);
}

TEST_F(SongAudioPaneTest, MarkSliderStoresAndMoveToMarkSeeks) {
    open();
    pick("Alpha");
    slide(pane->sliderMarkPosition(), 0.5f);
    // The mark is stored as a fraction of the track, not in seconds: 0.5 of 1.5 s is the 0.75 s
    // checked below.
    EXPECT_EQ(manager->markPositionWithSongID(song), 0.5f);
    EXPECT_EQ(pane->labelMarkTime().text(), "00:00:00"); // 0.75 s
    pane->buttonMoveToMark().sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_NEAR(player->currentTimeSec(), 0.75, 1e-6);
}

TEST_F(SongAudioPaneTest, MissingMusicFolderOpensTheAlertNamingTheSetting) {
    // This folder is never created, and the change comes before open(), so the pane does not see
    // the real one first.
    musicFolder = home.home / "No Music";
    open();
    pane->openPicker(pane->buttonLibrary());
    EXPECT_EQ(pane->picker(), nullptr);
    auto* alert = dynamic_cast<ui::AlertController*>(pane->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(alert->message().find("\"music_folder\""), std::string::npos);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, "Open");
    alert->performAction(0);
    // The first action runs the settings callback that open() gave to the pane.
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(SongAudioPaneTest, ArtworkOpensOverTheWindowAndClosesWithATap) {
    open();
    pick("Alpha");
    pane->artworkTapped();
    auto* artwork = pane->artworkViewController();
    ASSERT_NE(artwork, nullptr);
    // The artwork belongs beside the root view, in that view's superview, or inside the root view
    // if it has none. Either way it is not confined to the pane.
    EXPECT_EQ(artwork->view()->superview(), window->rootViewController()->view()->superview()
                                                ? window->rootViewController()->view()->superview()
                                                : window->rootViewController()->view().get());
    clock.advance(0.5);
    EXPECT_EQ(artwork->view()->alpha(), 1.0);
    // Keeps the view alive for the last check, because the pane drops the artwork controller as
    // soon as the image is tapped.
    const auto view = artwork->view();
    artwork->imageTapped();
    // The controller goes at once, while the view leaves the window only after the clock has moved
    // on.
    EXPECT_EQ(pane->artworkViewController(), nullptr);
    clock.advance(0.5);
    EXPECT_EQ(view->superview(), nullptr);
}

// On a phone the pane is about 340 points wide: the import text takes its two lines, each whole.
TEST_F(SongAudioPaneTest, OnAPhoneTheImportTextTakesItsTwoLinesInTheNarrowPane) {
    // The idiom is global to the process, so it is saved here and put back at the end; otherwise
    // later tests would lay out for a phone.
    const ui::UserInterfaceIdiom saved = ui::Device::idiom();
    ui::Device::setIdiom(ui::UserInterfaceIdiom::Phone);
    pane = std::make_shared<BramelSongPlayerViewController>(*player, *manager, home.center,
                                                            [this] { return library(); });
    window = std::make_shared<ui::Window>(ui::Rect(0, 0, 340, 230));
    window->setRootViewController(pane);
    window->prepareForDisplay();
    ASSERT_NE(pane->buttonImportSong(), nullptr);
    const ui::Button& import = *pane->buttonImportSong();
    EXPECT_EQ(import.titleLines(), (std::vector<std::string>{"Tap here to", "import a song"}));
    for (const std::string& line : import.titleLines())
        EXPECT_LE(import.fittedTitleFont().measure(line).width, import.bounds().width()) << line;
    // Takes the pane out of the window before the idiom changes back, so it is not on show under
    // the other idiom.
    window->setRootViewController(nullptr);
    ui::Device::setIdiom(saved);
}

TEST_F(SongAudioPaneTest, SongChangeOnScreenLoadsTheNewSongsTrackOrEmptiesThePane) {
    linkSong("Alpha.wav");
    const auto second = manager->addNewSongRecord();
    const auto third = manager->addNewSongRecord();
    const auto item = AudioPlayerMusicLibrary::ReadItem(music, music / "Beta.flac");
    // Written directly, because linkSong would change the first song.
    manager->setAudioFilePID(second, item->persistentID);
    open();
    EXPECT_EQ(player->url(), music / "Alpha.wav");
    // There is no updateCurrentSong call here: the pane has to follow the change by itself, and
    // the result is checked immediately.
    manager->setCurrentSongID(second);
    EXPECT_EQ(player->url(), music / "Beta.flac");
    EXPECT_EQ(pane->labelSongTitle().text(), "Beta");
    manager->setCurrentSongID(third);
    // The third song has no track, so Beta must be unloaded and not stay playable under the wrong
    // song.
    EXPECT_FALSE(player->hasPlayer());
    ASSERT_NE(pane->buttonImportSong(), nullptr);
    EXPECT_EQ(pane->labelSongTitle().text(), "");
    EXPECT_EQ(pane->labelTotalTime().text(), "--:--:--");
    EXPECT_FALSE(pane->buttonPlayPause().isEnabled());
}

TEST_F(SongAudioPaneTest, SearchNarrowsThePickerAndCancelClosesIt) {
    open();
    pane->openPicker(pane->buttonLibrary());
    ASSERT_NE(pane->picker(), nullptr);
    EXPECT_EQ(pane->picker()->shownItems().size(), 3u);
    EXPECT_EQ(pane->picker()->preferredContentSize().width, 768.0);
    // Lower-case "bob" matches Beta's artist "Bob" and no title, so the search must cover artists
    // and ignore case.
    pane->picker()->setSearchText("bob");
    ASSERT_EQ(pane->picker()->shownItems().size(), 1u);
    EXPECT_EQ(pane->picker()->shownItems()[0].title, "Beta");
    pane->picker()->cancel();
    EXPECT_EQ(pane->picker(), nullptr);
    // Cancelling chooses nothing, so the player stays as empty as it was before the picker opened.
    EXPECT_FALSE(player->hasPlayer());
}

} // namespace
