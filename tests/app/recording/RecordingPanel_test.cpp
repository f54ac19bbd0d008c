// The recording panel driven as a user would on the stepped clock: the engine's real recorder (written
// to directly, as the audio thread would), a player of our own whose time follows the clock, and a
// Documents folder of the test's own.
#include "app/engine/AudioRecorder.h"
#include "app/recording/AudioFileUtilities.h"
#include "app/recording/BramelAudioListViewController.h"
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/BramelRecordingViewController.h"
#include "app/recording/VQAudioImageCache.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Clock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TextField.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <array>
#include <cmath>
#include <fstream>

using namespace vesk::bramel;
namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using orvane::platform::foundation::NotificationCenter;

namespace {

// Plays on the layer's clock: the position runs while playing and stops at the file's end.
class SteppedPlayer final : public RecordingPreviewPlayer {
public:
    // The log is borrowed and may be null; load and seek write to it. The fixture passes its own
    // playerLog, so a player must be gone before the fixture's members are.
    explicit SteppedPlayer(std::vector<std::string>* log) : log_(log) {}
    bool load(const fs::path& path) override {
        const AudioFileUtilities measured(path);
        if (measured.frames == 0)
            return false;
        // Length in seconds from the file's own rate, so 22050 frames at 44100 Hz give 0.5. A file
        // without frames was refused above, before anything of the earlier one was overwritten.
        duration_ = double(measured.frames) / measured.samplingRate;
        path_ = path.string();
        if (log_)
            log_->push_back("load " + path.filename().string());
        return true;
    }
    void unload() override {
        duration_ = 0;
        playing_ = false;
    }
    void play() override {
        // A length of 0 means nothing is loaded, since load refuses empty files and unload sets it
        // back.
        if (duration_ <= 0)
            return;
        // The position has to be read before since_ moves. Play called again 0.2 s after a start
        // at 0.5 gives base_ 0.7; with the two lines swapped those 0.2 s would be lost.
        base_ = position_();
        since_ = ui::uiClock().now();
        playing_ = true;
    }
    void pause() override {
        // Read while playing_ is still set, because position_ ignores the clock once it is false
        // and would fall back to where play began.
        base_ = position_();
        playing_ = false;
    }
    bool isPlaying() const override {
        // Nothing runs between calls, so the end of the file is noticed when somebody asks. That
        // is why the const getters update first; the cast is valid because the players are not
        // created as const objects.
        const_cast<SteppedPlayer*>(this)->update_();
        return playing_;
    }
    void seek(double s) override {
        // Held within the file; with nothing loaded the range is 0 to 0. The log gets whole
        // milliseconds, so a seek to 0.5 reads "seek 500".
        base_ = std::clamp(s, 0.0, duration_);
        // Without a new starting time, a seek during play would add the seconds already played to
        // the new position.
        since_ = ui::uiClock().now();
        if (log_)
            log_->push_back("seek " + std::to_string(int(std::lround(s * 1000))));
    }
    double currentTime() const override {
        const_cast<SteppedPlayer*>(this)->update_();
        return position_();
    }
    bool takeReachedEnd() override {
        update_();
        // Reports an ending once: the flag is set by update_ and stays until it is taken here,
        // whoever caused the update. A pause or an unload does not set it.
        return std::exchange(ended_, false);
    }

private:
    double position_() const {
        return playing_ ? std::min(duration_, base_ + ui::uiClock().now() - since_) : base_;
    }
    void update_() {
        // Reaching the length exactly counts as the end. base_ is then pinned to the length, so
        // the position stays there however far the clock went past it in one step.
        if (playing_ && base_ + ui::uiClock().now() - since_ >= duration_) {
            base_ = duration_;
            playing_ = false;
            ended_ = true;
        }
    }
    std::vector<std::string>* log_;
    std::string path_;
    // All in seconds. base_ is the position at clock time since_; while paused base_ alone is the
    // position and since_ has no meaning.
    double duration_ = 0, base_ = 0, since_ = 0;
    bool playing_ = false, ended_ = false;
};

// Holds a whole panel with its recorder, player, defaults and folder. A test sets up defaults,
// files or another recorder first, then calls open(), then acts and advances the clock so that
// queued notices and transitions happen.
class RecordingPanelTest : public ::testing::Test {
protected:
    RecordingPanelTest() {
        fs::create_directories(documents);
        // 2 to the power 36 bytes is 64 GiB, so the space limit plays no part unless a test makes
        // its own recorder.
        makeRecorder(std::uint64_t(1) << 36);
    }
    ~RecordingPanelTest() override {
        // The panel goes before the recorder, which it reaches through a plain pointer. The last
        // advance gives deliveries still queued a turn while the notification center and the other
        // members exist.
        window.reset();
        panel.reset();
        recorder.reset();
        clock.advance(0.1);
    }
    void makeRecorder(std::uint64_t freeBytes) {
        vesk::morv::AudioRecorder::Options options;
        // The same center the panel gets from services(); with another one the panel would not
        // hear that a take was finished or refused.
        options.center = &center;
        // The number is copied into the function, which is still called after makeRecorder has
        // returned.
        options.freeSpace = [freeBytes] { return freeBytes; };
        options.takeFolder = home.path();
        recorder = std::make_unique<vesk::morv::AudioRecorder>(44100.0f, false, options);
    }
    RecordingServices services() {
        RecordingServices s;
        // Asked for at the time of use, so the panel sees whichever recorder makeRecorder created
        // last. Like the other captures and pointers here it refers to the fixture, which has to
        // outlive the panel.
        s.recorder = [this] { return recorder.get(); };
        s.players = [this] { return std::make_unique<SteppedPlayer>(&playerLog); };
        s.images = &images;
        s.documents = documents;
        s.defaults = &defaults;
        s.center = &center;
        s.move = [this](const fs::path& from, const fs::path& to) {
            // Fails the next failMoves moves without touching the disk, then lets the real move
            // work again. errno is set directly before the return so that nothing in between can
            // change it.
            if (failMoves > 0) {
                --failMoves;
                errno = failMoveErrno;
                return false;
            }
            return MoveFileWithoutReplacing(from, to);
        };
        return s;
    }
    void open(ui::UserInterfaceIdiom idiom = ui::UserInterfaceIdiom::Pad) {
        panel = std::make_shared<BramelRecordingViewController>(services());
        // Closing is only counted here. The panel and window stay, so a test that goes on after a
        // close resets both itself before the next open().
        panel->onClose = [this](BramelRecordingViewController&) { ++closed; };
        window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(idiom), panel);
        clock.advance(0.1);
    }
    BramelPreRecViewController& prerec() {
        // The recording screen is the bottom of the stack and stays there while others are pushed
        // on it. Needs open() first, as the cast is not checked.
        return *dynamic_cast<BramelPreRecViewController*>(panel->stack().front().get());
    }
    // Held by the test too: a screen popped by its own action stays readable.
    template <class T> std::shared_ptr<T> top() {
        // Null both for an empty stack and for a top screen of another type, so tests check the
        // result before they use it.
        return panel->stack().empty() ? nullptr : std::dynamic_pointer_cast<T>(panel->stack().back());
    }
    // The audio thread's blocks: `seconds` of a quiet tone.
    void render(double seconds) {
        std::vector<float> left(512), right(512);
        float* channels[2] = {left.data(), right.data()};
        // Whole blocks only, the rest is dropped: 1.0 s gives 86 blocks or 44032 frames, 0.05 s
        // gives 4 blocks or 2048 frames. Expected lengths in the tests have to allow for this.
        for (std::size_t b = 0; b < std::size_t(seconds * 44100 / 512); ++b) {
            for (std::size_t i = 0; i < 512; ++i)
                left[i] = right[i] = 0.2f * std::sin(float(b * 512 + i) * 0.06f);
            recorder->write(channels, 512);
        }
    }
    // Goes through the button's registered actions, so the wiring of the button is tested along
    // with the handler.
    void press(ui::Button& b) { b.sendActions(ui::ControlEvent::TouchUpInside); }
    // Waits (by time) for the worker's answer of a Save.
    void awaitSave(BramelPostRecViewController& editor) {
        // The worker needs real time while its answer needs the stepped clock, hence an advance at
        // each poll. A failed save counts as answered once its alert is up. A failing assertion
        // here leaves this helper, not the test that called it.
        ASSERT_TRUE(orvane::testing::waitFor(std::chrono::seconds(120), [&] {
            clock.advance(0.05);
            return !editor.isSaving() || editor.presentedViewController() != nullptr;
        }));
        clock.advance(1.0);
    }
    // Records `seconds` and stops: the take editor comes up with the take.
    std::shared_ptr<BramelPostRecViewController> recordTake(double seconds) {
        press(prerec().recordButton());
        render(seconds);
        // The second press only asks for the stop. The recorder acts on it in a later write, so
        // without the short render below the take would not be closed and no editor would come.
        press(prerec().recordButton());
        render(0.05); // the audio thread sees the stop
        clock.advance(1.0);
        auto editor = top<BramelPostRecViewController>();
        if (editor != nullptr)
            editor->view()->layoutNow();
        return editor;
    }

    // Declared first so that it is there before, and goes after, everything that reads the layer's
    // clock.
    orvane::testing::UiTestClock clock;
    // Must stay above the members below that build their paths from it, since members are
    // initialised in the order they are declared.
    orvane::testing::TemporaryDirectory home;
    // Takes are recorded into the temporary folder; the test's own, so none is left behind.
    orvane::testing::ScopedEnvironment temporary{"ORVANE_TMPDIR", home.path().string()};
    fs::path documents = home / "Documents";
    // Notices are queued instead of being delivered inside the poster's call, so a test sees their
    // effect after it has advanced the clock.
    NotificationCenter center{
        [](std::function<void()> delivery) { ui::MainQueue::async(std::move(delivery)); }};
    orvane::platform::foundation::UserDefaults defaults{"recording-test", home / "defaults.plist"};
    VQAudioImageCache images{home.path(), {100, 40}, 1.0, true};
    std::unique_ptr<vesk::morv::AudioRecorder> recorder;
    std::shared_ptr<BramelRecordingViewController> panel;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> playerLog;
    int failMoves = 0;
    int failMoveErrno = 0; // what the failed move leaves in errno
    int closed = 0;
};

TEST(RecordingPanelText, CounterAndBox) {
    // Hundredths are cut, not rounded: 3723456 ms is 1 h 2 min 3 s and 456 ms, shown as 45. The
    // hours grow to a third digit at 360000000 ms instead of wrapping.
    const std::array<std::pair<std::uint32_t, const char*>, 4> times{{{3723456, "01:02:03:45"},
                                                                      {359999999, "99:59:59:99"},
                                                                      {360000000, "100:00:00:00"},
                                                                      {0, "00:00:00:00"}}};
    for (auto [ms, text] : times)
        EXPECT_EQ(BramelPreRecViewController::formatTimeExpression(ms), text);
    // The box leaves 16 points at each side until it is 800 wide, then is centred: 1000 gives
    // (1000 - 800) / 2 = 100. In both full rectangles the spare height lies above it, 312 - 280 =
    // 32 and 296 - 280 = 16.
    EXPECT_EQ(BramelRecordingViewController::boxFrame({0, 0, 832, 312}), ui::Rect(16, 32, 800, 280));
    EXPECT_EQ(BramelRecordingViewController::boxFrame({0, 0, 831, 312}).width(), 799);
    EXPECT_EQ(BramelRecordingViewController::boxFrame({0, 0, 1000, 296}), ui::Rect(100, 16, 800, 280));
    // Part seconds are cut here too, 59.9 showing as 59.
    const std::array<std::pair<float, const char*>, 3> lengths{
        {{3725.0f, "01:02:05"}, {59.9f, "00:00:59"}, {0, "00:00:00"}}};
    for (auto [s, text] : lengths)
        EXPECT_EQ(WQRSampleFileCell::lengthText(s), text);
}

TEST_F(RecordingPanelTest, FormatToggleStoresTheChoice) {
    open();
    // Nothing is stored yet, and a missing key reads as false, which stands for aac. Tests that
    // want wave files set the key to true before open().
    EXPECT_EQ(prerec().formatButton().currentTitle(), "aac");
    prerec().formatButtonPushed();
    EXPECT_EQ(prerec().formatButton().currentTitle(), "wave");
    EXPECT_TRUE(defaults.boolForKey(kRecordingFormatDefaultsKey));
}

TEST_F(RecordingPanelTest, RecordStopAndSaveAsAacKeepsNoTake) {
    open();
    press(prerec().recordButton());
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(prerec().recordButton().isSelected());
    render(1.0);
    clock.advance(0.1);
    // The audio written is 44032 frames, 0.998 s, so the seconds must still be 00 while the
    // hundredths have moved.
    EXPECT_EQ(prerec().counterLabel().text().substr(0, 8), "00:00:00");
    EXPECT_NE(prerec().counterLabel().text(), "00:00:00:00");
    press(prerec().recordButton());
    render(0.05); // the audio thread sees the stop
    clock.advance(1.0);
    auto editor = top<BramelPostRecViewController>();
    ASSERT_NE(editor, nullptr);
    // Kept now because the file is checked again after the save, when it should be gone.
    const fs::path take = editor->exportedFilePath();
    EXPECT_TRUE(fs::exists(take));
    EXPECT_TRUE(editor->removeFileAfterOperation());
    const auto n = std::int64_t(editor->converter().frames);
    EXPECT_GT(n, 40000);
    EXPECT_EQ(editor->soundMarker().sampleStart(), 0);
    // The end marker names the last frame kept, not the one after it, so an untouched take of n
    // frames ends at n - 1.
    EXPECT_EQ(editor->soundMarker().sampleEnd(), n - 1);
    EXPECT_FALSE(editor->previewView().image().isNull());
    EXPECT_EQ(editor->titleField().text().rfind("Recording at ", 0), 0u);
    editor->titleField().setText("Song");
    press(editor->okButton());
    // Saving is still on directly after the press, as the answer cannot arrive before the clock is
    // advanced.
    EXPECT_TRUE(editor->isSaving());
    awaitSave(*editor);
    EXPECT_EQ(editor->presentedViewController(), nullptr);
    EXPECT_TRUE(fs::exists(documents / "Song.m4a"));
    // AAC is stored in packets of 1024 frames, so the length may differ from the take by up to one
    // packet.
    EXPECT_NEAR(double(AudioFileUtilities(documents / "Song.m4a").frames), double(n), 1024.0);
    EXPECT_FALSE(fs::exists(take)) << "the take is done with";
    EXPECT_EQ(panel->stack().size(), 1u);
    EXPECT_FALSE(prerec().recordButton().isSelected());
}

TEST_F(RecordingPanelTest, UntouchedMarkersSaveEveryFrameAsWaveUnderAFreeName) {
    defaults.setBool(kRecordingFormatDefaultsKey, true);
    // The two files hold no audio; their names alone are enough to push the new one on to " - 2".
    std::ofstream(documents / "Song.wav") << "x";
    std::ofstream(documents / "Song - 1.wav") << "x";
    open();
    auto editor = recordTake(0.5);
    ASSERT_NE(editor, nullptr);
    const auto n = editor->converter().frames;
    editor->titleField().setText("Song");
    press(editor->okButton());
    awaitSave(*editor);
    ASSERT_TRUE(fs::exists(documents / "Song - 2.wav"));
    // Exact, as wave has no packets to fill. Treating the end marker as exclusive would lose one
    // frame here.
    EXPECT_EQ(AudioFileUtilities(documents / "Song - 2.wav").frames, n);
}

TEST_F(RecordingPanelTest, FailedMoveShowsTheAlertAndTheNextSaveSucceeds) {
    defaults.setBool(kRecordingFormatDefaultsKey, true);
    open();
    auto editor = recordTake(0.3);
    ASSERT_NE(editor, nullptr);
    editor->titleField().setText("Take");
    // failMoveErrno stays 0, so the alert has no reason to add to its message.
    failMoves = 1;
    press(editor->okButton());
    awaitSave(*editor);
    auto* alert = dynamic_cast<ui::AlertController*>(editor->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Could not create a file.");
    EXPECT_FALSE(editor->isSaving());
    // The alert has to go before the next try, because awaitSave takes any presented screen for an
    // answer and would return at once.
    alert->performAction(0);
    clock.advance(1.0);
    // Nothing of the failed try is left to block the next.
    EXPECT_FALSE(fs::exists(documents / "Take.wav"));
    press(editor->okButton());
    awaitSave(*editor);
    EXPECT_TRUE(fs::exists(documents / "Take.wav"));
}

// The alert says why the file could not be made where the system said so: a full disk, a title too long
// for a file name (the real file system's answer), or the system's own words.
TEST_F(RecordingPanelTest, FailedSaveSaysWhyTheFileCouldNotBeMade) {
    defaults.setBool(kRecordingFormatDefaultsKey, true);
    open();
    auto editor = recordTake(0.3);
    ASSERT_NE(editor, nullptr);
    const struct {
        int error; // errno of the failed move; -1: no failure staged, the title itself fails
        std::string title;
        std::string message;
    } cases[] = {
        {ENOSPC, "Take", "Could not create a file. The disk is full."},
        {-1, std::string(300, 'x'), "Could not create a file. The title is too long for a file name."},
        {EACCES, "Take", "Could not create a file. (Permission denied)"},
        {0, "Take", "Could not create a file."},
    };
    // One editor and one take go through all the cases, so each failure must also leave the take
    // fit to be saved again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        editor->titleField().setText(c.title);
        // For -1 the real move runs and fails by itself: 300 letters are more than the 255 bytes
        // common file systems allow for a name. The line below keeps the -1 out of errno.
        failMoves = c.error >= 0 ? 1 : 0;
        failMoveErrno = std::max(c.error, 0);
        press(editor->okButton());
        awaitSave(*editor);
        auto* alert = dynamic_cast<ui::AlertController*>(editor->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), c.message);
        alert->performAction(0);
        clock.advance(1.0);
    }
    EXPECT_FALSE(fs::exists(documents / "Take.wav"));
}

TEST_F(RecordingPanelTest, ATakeTheRecorderClosesItselfReachesTheEditor) {
    // Room for 4410 frames above the kept 32 MiB.
    makeRecorder(vesk::morv::AudioRecorder::kReservedBytes +
                 4410 * vesk::morv::AudioRecorder::kBytesPerFrameForLimit);
    open();
    press(prerec().recordButton());
    // 43 blocks, 22016 frames, run far past the 4410 there is room for. Nobody presses stop, so
    // the editor can only come from the recorder ending the take.
    render(0.5);
    clock.advance(1.0);
    auto editor = top<BramelPostRecViewController>();
    ASSERT_NE(editor, nullptr);
    // One block of 512 frames is allowed on top, since audio arrives in whole blocks.
    EXPECT_LE(editor->converter().frames, 4410u + 512u);
    EXPECT_FALSE(prerec().recordButton().isSelected());
}

TEST_F(RecordingPanelTest, ARefusedStartResetsTheButtonAndSaysWhy) {
    // 1024 bytes lie far below the space the recorder keeps free, so recording cannot start at
    // all.
    makeRecorder(1024);
    open();
    press(prerec().recordButton());
    clock.advance(0.5);
    EXPECT_FALSE(prerec().recordButton().isSelected());
    auto* alert = dynamic_cast<ui::AlertController*>(prerec().presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), vesk::morv::kRecordAudioDiskFullDescription);
}

TEST_F(RecordingPanelTest, LeavingWhileRecordingDeletesTheTake) {
    open();
    press(prerec().recordButton());
    render(0.2);
    // Read while recording, since no editor will come up to name the file.
    const fs::path take = recorder->fileURL();
    prerec().listButtonPushed();
    // The take can be closed and deleted once the recorder has seen the stop in a further block
    // and its notice has been delivered.
    render(0.05);
    clock.advance(1.0);
    ASSERT_NE(top<BramelAudioListViewController>(), nullptr);
    EXPECT_FALSE(fs::exists(take));
    top<BramelAudioListViewController>()->backButtonPushed();
    clock.advance(1.0);
    EXPECT_FALSE(prerec().recordButton().isSelected());
    // Closing with the editor on top deletes the unsaved take.
    auto editor = recordTake(0.2);
    ASSERT_NE(editor, nullptr);
    const fs::path second = editor->exportedFilePath();
    // The finished take in the editor goes within this call, without a render or an advance,
    // unlike a take still being recorded.
    panel->crossButtonPushed();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(fs::exists(second));
    // Closing while recording deletes the take too (a new panel: the host removed the last one).
    window.reset();
    panel.reset();
    open();
    press(prerec().recordButton());
    render(0.2);
    const fs::path third = recorder->fileURL();
    panel->crossButtonPushed();
    render(0.05);
    clock.advance(0.5);
    EXPECT_FALSE(fs::exists(third));
}

TEST_F(RecordingPanelTest, MarkersGrabWithinReachAndKeepTheirOrder) {
    open();
    auto editor = recordTake(1.0);
    ASSERT_NE(editor, nullptr);
    auto& m = editor->soundMarker();
    const std::int64_t n = m.sampleFrames();
    const double inner = m.bounds().width() - 22;
    // The track has a margin of 11 points at both ends: x = 11 is frame 0 and x = width - 11 is
    // frame n - 1. Truncated as the marker does it, so the comparison can be exact.
    auto frameAt = [&](double x) { return std::int64_t(std::trunc((x - 11) * double(n - 1) / inner)); };
    // The start marker in the middle, the end far from it.
    m.beginTracking({m.startX(), 5});
    m.continueTracking({11 + inner / 2, 5});
    m.endTracking();
    EXPECT_EQ(m.sampleStart(), frameAt(11 + inner / 2));
    EXPECT_EQ(editor->soundMarkerRegion().sampleStart(), m.sampleStart());
    EXPECT_NEAR(editor->startTime(), double(m.sampleStart()) / 44100, 1e-9);
    const double xs = m.startX();
    // 20 points to the left of the marker still grab it; 21, tried next, grab neither.
    m.beginTracking({xs - 20, 5});
    EXPECT_TRUE(m.trackingStart());
    m.endTracking();
    m.beginTracking({xs - 21, 5});
    EXPECT_FALSE(m.trackingStart() || m.trackingEnd());
    m.endTracking();
    // Dragging the start past the end stops one frame before it; the end never passes the start.
    m.beginTracking({xs, 5});
    m.continueTracking({m.bounds().width() + 50, 5});
    m.endTracking();
    EXPECT_EQ(m.sampleStart(), m.sampleEnd() - 1);
    // The markers are now one frame apart, practically at the same x. A touch to the right of both
    // has to take the end marker, or the two could not be pulled apart again.
    m.beginTracking({m.endX() + 10, 5});
    EXPECT_TRUE(m.trackingEnd());
    m.continueTracking({0, 5});
    m.endTracking();
    EXPECT_EQ(m.sampleEnd(), m.sampleStart() + 1);
    // Markers 10 points apart: 6 right of the start grabs the end (g = 5).
    m.setSampleStart(0);
    // The added frame makes up for the truncation in frameAt, which would leave the gap just under
    // 10 points.
    m.setSampleEnd(frameAt(11 + 10) + 1);
    const double gap = m.endX() - m.startX();
    ASSERT_NEAR(gap, 10, 0.1);
    m.beginTracking({m.startX() + 6, 5});
    EXPECT_TRUE(m.trackingEnd());
    m.endTracking();
}

TEST_F(RecordingPanelTest, PreviewStopsAtTheEndMarkerAndReturnsToTheStart) {
    open();
    auto editor = recordTake(2.0);
    ASSERT_NE(editor, nullptr);
    auto& m = editor->soundMarker();
    // Frames 22050 to 44100 are 0.5 s to 1.0 s of a take of nearly 2 s, so half a second is to be
    // played.
    m.setSampleStart(22050);
    m.setSampleEnd(44100);
    // The markers were set from code and not by a drag, so the editor is told by hand.
    editor->markerChanged();
    editor->previewButtonPushed();
    EXPECT_TRUE(editor->isPlaying());
    clock.advance(0.3);
    EXPECT_GT(editor->soundMarkerRegion().currentPosition(), 22050);
    clock.advance(0.5);
    // Ordinary display frames after 0.8 s of play, giving the editor turns to notice that the end
    // marker was passed.
    for (int i = 0; i < 10; ++i)
        clock.advance(1.0 / 60);
    EXPECT_FALSE(editor->isPlaying());
    // The player's own end is a second further on, so both the stop and the return to 0.5 s are
    // the editor's doing.
    EXPECT_NEAR(editor->player()->currentTime(), 0.5, 1e-9);
    // A second press during play stops it at the start too.
    editor->previewButtonPushed();
    clock.advance(0.1);
    editor->previewButtonPushed();
    EXPECT_FALSE(editor->isPlaying());
    EXPECT_NEAR(editor->player()->currentTime(), 0.5, 1e-9);
}

TEST_F(RecordingPanelTest, ListShowsRecordingsNewestFirstAndPreviewsOneAtATime) {
    std::string error;
    auto write = [&](const char* name, double seconds, int age) {
        const fs::path path = documents / name;
        std::vector<std::int16_t> frames(std::size_t(seconds * 44100) * 2, 1000);
        auto w = AudioFileWriter::create(path, kAudioFormatLinearPCM, 44100, 2, error);
        ASSERT_TRUE(w);
        w->write(frames.data(), frames.size() / 2);
        w->finish();
        // The age in hours fixes the order of the list; files written within moments of each other
        // could otherwise share a time or come out in the order of writing.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(age));
    };
    // Extensions in capitals have to be listed like small ones.
    write("Old.WAV", 1.0, 3);
    write("New.wav", 0.5, 1);
    ASSERT_TRUE(AudioFileUtilities::save(documents / "Old.WAV", documents / "Mid.M4A", 0, 30000,
                                         kAudioFormatMPEG4AAC));
    fs::last_write_time(documents / "Mid.M4A", fs::file_time_type::clock::now() - std::chrono::hours(2));
    // None of what follows may be listed: a text file, a folder, and a recording inside the folder
    // that would come first by its age of 0.
    std::ofstream(documents / "notes.txt") << "x";
    fs::create_directories(documents / "Folder");
    write("Folder/Inside.wav", 0.1, 0);
    open();
    prerec().listButtonPushed();
    clock.advance(1.0);
    auto list = top<BramelAudioListViewController>();
    ASSERT_NE(list, nullptr);
    auto& table = list->tableView();
    // Cells are made by the layout, so without these two calls cellForRow would have none to give.
    list->view()->layoutNow();
    table.layoutNow();
    ASSERT_EQ(table.numberOfRows(0), 3);
    std::vector<std::string> names;
    for (long r = 0; r < 3; ++r)
        names.push_back(list->datasource().fileNameAt(r));
    EXPECT_EQ(names, (std::vector<std::string>{"New", "Mid", "Old"}));
    auto cell = [&](long r) {
        return std::dynamic_pointer_cast<WQRSampleFileCell>(table.cellForRow({0, r}));
    };
    ASSERT_TRUE(cell(0) && cell(2));
    EXPECT_EQ(cell(2)->timeLabel().text(), "00:00:01");
    EXPECT_FALSE(cell(0)->previewImageView().image().isNull());
    // A, then B: only B plays; B again stops it.
    list->sampleFileCellPlayButtonPushed(*cell(0));
    EXPECT_TRUE(cell(0)->playing());
    list->sampleFileCellPlayButtonPushed(*cell(2));
    EXPECT_FALSE(cell(0)->playing());
    EXPECT_TRUE(cell(2)->playing());
    EXPECT_TRUE(list->previewPlayer()->isPlaying());
    // Old.WAV lasts 1.0 s, so its cell must reset by itself.
    clock.advance(1.2);
    EXPECT_FALSE(cell(2)->playing()) << "ended";
    list->sampleFileCellPlayButtonPushed(*cell(2));
    EXPECT_TRUE(cell(2)->playing()) << "again from the start";
    list->sampleFileCellPlayButtonPushed(*cell(2));
    // The list may either drop its player or keep it stopped; both are accepted.
    EXPECT_FALSE(list->previewPlayer() != nullptr && list->previewPlayer()->isPlaying());
    // A tap opens the file in the editor, which leaves it where it is on Back.
    list->didSelectRow(table, {0, 1});
    clock.advance(1.0);
    auto editor = top<BramelPostRecViewController>();
    ASSERT_NE(editor, nullptr);
    // A file opened from the list is the user's own and no fresh take, so leaving the editor must
    // not delete it.
    EXPECT_FALSE(editor->removeFileAfterOperation());
    EXPECT_EQ(editor->titleField().text(), "Mid");
    press(*editor->backButton());
    clock.advance(1.0);
    EXPECT_TRUE(fs::exists(documents / "Mid.M4A"));
    EXPECT_EQ(top<BramelAudioListViewController>(), list);
    // A swipe's delete removes the file and its row.
    EXPECT_TRUE(list->deleteRow(0));
    EXPECT_FALSE(fs::exists(documents / "New.wav"));
    EXPECT_EQ(table.numberOfRows(0), 2);
}

} // namespace
