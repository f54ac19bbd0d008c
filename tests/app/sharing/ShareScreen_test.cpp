// The share screen on the recording panel, driven as a user would on the stepped clock: the upload
// against the service stub on 127.0.0.1 (signing in through a browser that follows the stub's redirect),
// Back and Close, the folder export and the others sheet, the presenter rules, and the take editor's
// Save that leads here.
#include "app/recording/BramelPostRecViewController.h"
#include "app/recording/BramelRecordingViewController.h"
#include "app/recording/RecordingScreens.h"
#include "app/recording/VQAudioImageCache.h"
#include "app/sharing/BramelShareViewController.h"
#include "app/sharing/SharingFileHandler.h"
#include "app/sharing/SoundCloudInfoPages.h"
#include "app/sharing/VQSoundCloudInfoSharingViewController.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "app/sharing/service/VQSoundCloudAPI.h"
#include "app/sharing/service/VQSoundCloudExecutor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/TokenStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/sharing/service/ServiceStub.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using namespace vesk::bramel;
using orvane::platform::foundation::NotificationCenter;
using orvane::platform::services::TokenStore;
using orvane::testing::ScopedEnvironment;
using orvane::testing::sharing::FakeBrowser;
using orvane::testing::sharing::ServiceStub;

constexpr auto kWait = std::chrono::seconds(60);

// Takes the place of the desktop's file handler: it logs each request in order and reports
// success, so no outside program is started.
class RecordingFiles final : public SharingFileHandler {
public:
    bool open(const fs::path& f) override {
        log.push_back("open " + f.string());
        return true;
    }
    bool showInFolder(const fs::path& f) override {
        log.push_back("show " + f.string());
        return true;
    }
    std::vector<std::string> log;
};

// Holds a recording panel in a window with the share screen on top, next to a service stub, a
// scripted browser and a private home folder. Tests call open for the usual arrangement or build
// their own panel, then step the clock to let queued work and transitions run.
class ShareScreenTest : public ::testing::Test {
protected:
    ShareScreenTest() {
        fs::create_directories(documents);
        fs::create_directories(home / "config");
        fs::create_directories(home / "Exports");
        orvane::testing::writeTextFile(take, "take");
        writeTake(saved, 1.0, 220);
        // The settings and retry state belong to the class and outlast a test. The environment
        // guards below are members, so they are already in place when this body runs, and settings
        // read from here on are the stub's.
        VQSoundCloudAPI::resetCachedSettings();
        VQSoundCloudExecutor::resetRetryState();
        const fs::path tokens = home / "config";
        // The token factory keeps its own copy of the path, but the browser opener holds this
        // fixture, which is why the destructor has to unset it.
        VQSoundCloudAPI::setTokenStoreFactory([tokens] { return TokenStore::makeFile(tokens); });
        VQSoundCloudAPI::setBrowserOpener([this](const std::string& url) { return browser.open(url); });
    }
    // The order matters. Releasing the stub lets a held request finish, and the browser is joined
    // before anything it may use goes away. The share screen was built on a reference to the
    // panel, so it is dropped first. The clock then runs once more, so deliveries still queued
    // meet living members, and the hooks are cleared last.
    ~ShareScreenTest() override {
        stub.release();
        browser.join();
        window.reset();
        share.reset();
        panel.reset();
        VQSoundCloudAPI::cleanup();
        clock.advance(0.1);
        VQSoundCloudAPI::setBrowserOpener(nullptr);
        VQSoundCloudAPI::setTokenStoreFactory(nullptr);
        VQSoundCloudAPI::resetCachedSettings();
    }
    // Runs the main loop (and the stepped clock) until `done`, for at most a minute of real time.
    bool spinUntil(const std::function<bool()>& done) {
        // The limit uses the real clock because the stub and the browser work in real time; the
        // stepped clock would run out too early, as it moves 10 ms for a pass that may take little
        // more than 1 ms. The sleep gives other threads a chance to run.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            clock.advance(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Builds the panel, its window and the share screen, and pushes the screen without animation.
    // A second call replaces the earlier set, so a test can start again on the same files.
    // removeTake tells the screen whether Close may delete the take.
    void open(bool removeTake = true) {
        RecordingServices services;
        services.documents = documents;
        services.center = &center;
        panel = std::make_shared<BramelRecordingViewController>(services);
        panel->onClose = [this](BramelRecordingViewController&) { ++closed; };
        window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), panel);
        ShareServices shareServices;
        shareServices.center = &center;
        shareServices.files = files;
        shareServices.folderPickerStart = home.path();
        share = std::make_shared<BramelShareViewController>(*panel, shareServices);
        share->setExportedFilePath(take);
        share->setExportedUserFilePath(saved);
        share->setRemoveFileAfterOperation(removeTake);
        panel->push(share, false);
        clock.advance(0.5);
    }
    // Follows the chain of presented controllers from the panel and returns the panel itself when
    // nothing is presented. The panel must exist, and the pointer is borrowed, so look it up again
    // after a dismissal.
    ui::ViewController* topPresented() {
        ui::ViewController* top = panel.get();
        while (top->presentedViewController())
            top = top->presentedViewController();
        return top;
    }
    // Null when the topmost controller is something other than an alert, which lets tests poll it
    // until an alert appears.
    ui::AlertController* topAlert() { return dynamic_cast<ui::AlertController*>(topPresented()); }
    // Signs in ahead of the test, so that pushing the SoundCloud button later opens the editor
    // directly. The extra clock step passes the delay after which the change of sign-in state is
    // announced; without it the announcement would arrive in the middle of the test.
    void signIn() {
        auto& api = VQSoundCloudAPI::sharedInstance();
        api.checkAuthentication();
        ASSERT_TRUE(spinUntil([&] { return api.isAuthenticated(); }));
        clock.advance(VQSoundCloudAPI::kAuthChangedDelaySeconds + 0.1);
    }

    // Declaration order is part of the setup: the paths are built from home, and two guards take
    // their address from the stub, so both must come first. Destruction runs the other way,
    // restoring the environment before the stub and the folder go.
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory home;
    fs::path documents = home / "Documents";
    fs::path take = home / "take.wav";
    // The inner dot is deliberate: the title must lose just the last extension, giving "My.Song"
    // and not "My".
    fs::path saved = documents / "My.Song.wav";
    ServiceStub stub;
    FakeBrowser browser;
    ScopedEnvironment config{"ORVANE_CONFIG_DIR", (home / "config").string()};
    ScopedEnvironment key{"ORVANE_SC_CONSUMER_KEY", std::string(ServiceStub::kClientId)};
    ScopedEnvironment secret{"ORVANE_SC_SECRET_KEY", std::string("stub-secret")};
    ScopedEnvironment callback{"ORVANE_SC_CALLBACK_URL", std::string("http://127.0.0.1:0/callback")};
    ScopedEnvironment appId{"ORVANE_SC_APPLICATION_ID", std::string(ServiceStub::kAppId)};
    ScopedEnvironment api{"ORVANE_SC_API_URL", stub.base()};
    ScopedEnvironment auth{"ORVANE_SC_AUTH_URL", stub.base() + "connect"};
    // Observers are called through the main queue and not inside the post, so a test must step the
    // clock before it checks what a notification did.
    NotificationCenter center{
        [](std::function<void()> delivery) { ui::MainQueue::async(std::move(delivery)); }};
    std::shared_ptr<RecordingFiles> files = std::make_shared<RecordingFiles>();
    std::shared_ptr<BramelRecordingViewController> panel;
    std::shared_ptr<BramelShareViewController> share;
    std::shared_ptr<ui::Window> window;
    int closed = 0;
};

// The column is 180 wide with a margin of 48, hence the 228 from the right edge, and its buttons
// are 50 high and 60 apart. The waveform starts at 48 and is maxX - 286 wide, so it ends at maxX -
// 238, 10 short of the column. The bottom buttons leave 16 below them.
TEST_F(ShareScreenTest, LaysOutTheColumnAndShowsTheNameAndWaveform) {
    open();
    share->view()->layoutNow();
    const ui::Rect b = share->view()->bounds();
    EXPECT_EQ(share->titleLabel().text(), "Share To");
    // The leading space here and the trailing one in the button title below are part of the
    // expected texts.
    EXPECT_EQ(share->nameLabel().text(), " My.Song");
    EXPECT_EQ(share->soundcloudButton().frame(), ui::Rect(b.maxX() - 228, 20, 180, 50));
    EXPECT_EQ(share->dropboxButton().frame(), ui::Rect(b.maxX() - 228, 80, 180, 50));
    EXPECT_EQ(share->mailButton().frame(), ui::Rect(b.maxX() - 228, 140, 180, 50));
    EXPECT_EQ(share->waveformView().frame(), ui::Rect(48, 70, b.maxX() - 228 - 58, 120));
    EXPECT_EQ(share->backButton().frame(), ui::Rect(48, b.maxY() - 66, 120, 50));
    EXPECT_EQ(share->doneButton().frame(), ui::Rect(b.maxX() - 168, b.maxY() - 66, 120, 50));
    EXPECT_EQ(share->soundcloudButton().currentTitle(), "SoundCloud ");
    // The waveform is not ready at once after layout, so the test waits for it.
    ASSERT_TRUE(spinUntil([&] { return share->waveformReady(); }));
}

TEST_F(ShareScreenTest, SignedOutTheEditorOpensOnlyAfterSignInAndAnUploadCompletes) {
    open();
    share->soundcloudButtonPushed();
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_TRUE(share->isWaitingForSignIn());
    EXPECT_EQ(share->editor(), nullptr);
    // The login sheet (with Done) is up while the browser signs in.
    EXPECT_NE(VQSoundCloudAPI::sharedInstance().webViewController(), nullptr);
    // Nothing is pushed a second time: the screen remembers the request and opens the editor
    // itself once the sign-in has gone through.
    ASSERT_TRUE(spinUntil([&] { return share->editor() != nullptr; }));
    EXPECT_FALSE(share->isWaitingForSignIn());
    auto editor = share->editor();
    editor->view()->layoutNow();
    ASSERT_NE(editor->descriptionPage(), nullptr);
    EXPECT_EQ(editor->descriptionPage()->trackName().text(), "My.Song");

    editor->uploadButtonPushed();
    ASSERT_TRUE(spinUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), "Upload Complete");
    const auto posts = stub.requestsTo("POST", "/tracks.json");
    // Exactly one request, carrying the token the stub handed out, shows that the upload used the
    // new sign-in and was not sent twice.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].authorization, std::string("OAuth ") + ServiceStub::kToken);
    topAlert()->performAction(0);
    // Confirming the alert must take down both the alert and the editor, which needs several steps
    // of the clock.
    ASSERT_TRUE(spinUntil(
        [&] { return share->presentedViewController() == nullptr && topPresented() == panel.get(); }));
    EXPECT_TRUE(fs::exists(saved)) << "the user's recording is never removed by an upload";
}

TEST_F(ShareScreenTest, AFailedUploadAlertsAndUploadComesBackAndCancelDropsASlowOne) {
    open();
    signIn();
    share->soundcloudButtonPushed();
    ASSERT_NE(share->editor(), nullptr) << "signed in, the editor opens at once";
    auto editor = share->editor();
    clock.advance(0.5);
    // The stub now answers the track upload with status 500. The upload button is off while the
    // request runs, which prevents a second upload beside it, and comes back on with the alert.
    stub.change([](auto& s) { s.postTrack500 = true; });
    editor->uploadButtonPushed();
    EXPECT_FALSE(editor->uploadButtonItem().isEnabled());
    ASSERT_TRUE(spinUntil([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), VQShowError::textsFor(500).title) << "the service's error alert";
    EXPECT_TRUE(editor->uploadButtonItem().isEnabled());
    topAlert()->performAction(0);
    clock.advance(0.5);
    EXPECT_EQ(share->editor(), editor) << "the editor stays for another try";

    stub.change([](auto& s) {
        s.postTrack500 = false;
        s.postTrackSlow = true;
    });
    editor->uploadButtonPushed();
    // Waits until the request has reached the stub, so that Cancel meets an upload in progress and
    // not one still to be sent.
    ASSERT_TRUE(spinUntil([&] { return stub.slowWaiting() == 1; }));
    editor->cancelButtonPushed();
    clock.advance(1.0);
    EXPECT_EQ(topPresented(), panel.get()) << "Cancel dismissed the editor";
    // Lets the held answer go after the editor has left. Waiting for it to finish, and then
    // stepping the clock, gives a late completion time to show an alert if it were going to.
    stub.release();
    ASSERT_TRUE(spinUntil([&] { return stub.slowFinished() == 1; }));
    clock.advance(1.0);
    EXPECT_EQ(topPresented(), panel.get()) << "the dropped upload reports nothing";
}

TEST_F(ShareScreenTest, AnUnconfiguredServiceSaysSo) {
    // Unsets the key for this test; the guard puts the fixture's value back at the end of the
    // scope. The cached settings must be reset after this line, or a key read earlier could still
    // count.
    ScopedEnvironment noKey("ORVANE_SC_CONSUMER_KEY", std::nullopt);
    VQSoundCloudAPI::resetCachedSettings();
    open();
    share->soundcloudButtonPushed();
    clock.advance(0.5);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), BramelShareViewController::kNotConfiguredMessage);
    EXPECT_TRUE(browser.opened.empty());
}

TEST_F(ShareScreenTest, BackDeletesTheSavedFileAndCloseKeepsIt) {
    open();
    share->backButtonPushed();
    // Back undoes the save, so the saved copy goes while the take stays for the editor to save
    // again.
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_TRUE(fs::exists(take)) << "the take editor still holds its take";
    clock.advance(1.0);
    EXPECT_NE(panel->topScreen(), share.get()) << "back on the screen below";

    // Back has just deleted this file, so the second half needs a new one.
    writeTake(saved, 1.0, 220);
    int succeeded = 0;
    auto token = center.addObserver(kShareSucceededNotification, [&](const auto&) { ++succeeded; });
    open(true);
    share->doneButtonPushed();
    // Besides the transition, this delivers the success notification, which waits on the main
    // queue.
    clock.advance(0.5);
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(take)) << "a fresh take goes with Close";
    EXPECT_EQ(succeeded, 1);
    // The observer refers to the local counter, so it is removed before a later share can notify
    // it.
    center.removeObserver(token);

    // A recording opened from the list keeps its file.
    orvane::testing::writeTextFile(take, "listed");
    // With removal switched off, Close leaves the take alone; here it stands for a recording the
    // user already had.
    open(false);
    share->doneButtonPushed();
    EXPECT_TRUE(fs::exists(take));
}

TEST_F(ShareScreenTest, CloseClosesAPanelAddedAsAPlainChild) {
    // As the program screen shows it: a child view with no appearance calls.
    RecordingServices services;
    services.documents = documents;
    services.center = &center;
    // The host puts the panel's view in place by hand, so Close has to reach onClose without
    // relying on the panel having been presented or told that it appeared.
    auto host = std::make_shared<ui::ViewController>();
    window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), host);
    panel = std::make_shared<BramelRecordingViewController>(services);
    panel->onClose = [this](BramelRecordingViewController&) { ++closed; };
    host->addChild(panel);
    host->view()->addSubview(panel->view());
    share = std::make_shared<BramelShareViewController>(*panel,
                                                        ShareServices{&center, files, home.path(), {}, {}});
    share->setExportedFilePath(take);
    share->setExportedUserFilePath(saved);
    panel->push(share, false);
    clock.advance(0.5);
    // Goes through the control's own event, so the link from the button to its handler is tested
    // too.
    share->doneButton().sendActions(ui::ControlEvent::TouchUpInside);
    clock.advance(0.5);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(fs::exists(saved));
}

TEST_F(ShareScreenTest, FolderExportNeverReplacesAndTheOthersSheetOpensOrShows) {
    open();
    // Both rounds export to the same folder. The first copy keeps its name; the second finds that
    // name taken and becomes "My.Song - 1.wav", leaving the first in place.
    for (const char* expected : {"My.Song.wav", "My.Song - 1.wav"}) {
        share->dropboxButton().sendActions(ui::ControlEvent::TouchUpInside);
        clock.advance(0.5);
        auto* picker = dynamic_cast<ui::FileDialogController*>(topPresented());
        ASSERT_NE(picker, nullptr);
        // The picker reports a resolved path, so the expected one is made canonical too; a
        // temporary folder may lie behind a symbolic link.
        EXPECT_EQ(picker->currentFolder(), fs::canonical(home.path()));
        const auto& entries = picker->entries();
        auto exports = std::find(entries.begin(), entries.end(), "Exports/");
        ASSERT_NE(exports, entries.end());
        // Folders are listed with a trailing slash. Activating one enters it, and confirm then
        // chooses the folder now shown as the destination.
        picker->activateEntry(std::size_t(exports - entries.begin()));
        ASSERT_TRUE(picker->confirm());
        clock.advance(0.5);
        ASSERT_TRUE(share->lastCopy().has_value());
        EXPECT_EQ(*share->lastCopy(), home / "Exports" / expected);
        EXPECT_EQ(fs::file_size(*share->lastCopy()), fs::file_size(saved));
    }
    // The picker starts at home but goes up to the top of the file system; Cancel copies nothing.
    share->dropboxButton().sendActions(ui::ControlEvent::TouchUpInside);
    clock.advance(0.5);
    auto* picker = dynamic_cast<ui::FileDialogController*>(topPresented());
    ASSERT_NE(picker, nullptr);
    // The parent entry comes first wherever there is a parent, so activating entry 0 climbs one
    // level at a time and the loop ends at the root.
    while (!picker->entries().empty() && picker->entries().front() == "..")
        picker->activateEntry(0);
    EXPECT_EQ(picker->currentFolder(), fs::path("/"));
    // Remembers the last copy, so that Cancel can be shown to leave it unchanged.
    const auto copied = share->lastCopy();
    picker->cancel();
    clock.advance(0.5);
    EXPECT_EQ(share->lastCopy(), copied);
    EXPECT_EQ(dynamic_cast<ui::FileDialogController*>(topPresented()), nullptr);
    share->mailButtonPushed();
    clock.advance(0.5);
    auto* sheet = topAlert();
    ASSERT_NE(sheet, nullptr);
    ASSERT_GE(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0].title, "Open");
    EXPECT_EQ(sheet->actions()[1].title, "Show in Folder");
    sheet->performAction(1);
    // Comparing the whole log shows that the file was not opened as well, and that the action
    // works on the saved file and not on the take.
    EXPECT_EQ(files->log, std::vector<std::string>{"show " + saved.string()});
}

TEST_F(ShareScreenTest, TheTakeEditorsSavePushesTheShareScreenAndBackReturnsToIt) {
    RecordingServices services;
    services.documents = documents;
    services.center = &center;
    // The recording screens get the share screen through this factory. It passes on the take, the
    // saved file and the removal flag as given, and the checks below read them back from the
    // screen that was pushed.
    services.shareScreen = [this](BramelRecordingViewController& p, const fs::path& t, const fs::path& s,
                                  bool remove) {
        auto screen = std::make_shared<BramelShareViewController>(
            p, ShareServices{&center, files, home.path(), {}, {}});
        screen->setExportedFilePath(t);
        screen->setExportedUserFilePath(s);
        screen->setRemoveFileAfterOperation(remove);
        return screen;
    };
    panel = std::make_shared<BramelRecordingViewController>(services);
    window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), panel);
    clock.advance(0.5);
    // The constructor left plain text in this file; the take editor needs a proper recording, so
    // it is written anew before the editor receives its path.
    writeTake(take, 1.0, 330);
    auto editor = std::make_shared<BramelPostRecViewController>(*panel, services);
    editor->setExportedFilePath(take);
    editor->setInitialName("Evening");
    panel->push(editor, false);
    clock.advance(0.5);
    editor->okButtonPushed();
    // The share screen does not appear within the button call, so the test waits for it to become
    // the top screen.
    ASSERT_TRUE(
        spinUntil([&] { return dynamic_cast<BramelShareViewController*>(panel->topScreen()) != nullptr; }));
    auto* shown = dynamic_cast<BramelShareViewController*>(panel->topScreen());
    EXPECT_EQ(shown->exportedFilePath(), take);
    EXPECT_TRUE(shown->removeFileAfterOperation());
    // A copy and not a reference: the path is still needed after Back, when the screen it came
    // from may be gone.
    const fs::path savedFile = shown->exportedUserFilePath();
    EXPECT_EQ(savedFile.parent_path(), documents);
    EXPECT_TRUE(fs::exists(savedFile));
    EXPECT_TRUE(fs::exists(take)) << "the take goes on with the share screen";
    clock.advance(1.0);
    shown->backButtonPushed();
    clock.advance(1.0);
    // The same editor is on top again with its take intact, so the user can save once more.
    EXPECT_EQ(panel->topScreen(), editor.get());
    EXPECT_FALSE(fs::exists(savedFile));
    EXPECT_TRUE(fs::exists(take));
}

// The search starts at the root and follows presented controllers, but stops before an alert, so a
// new sheet is presented by a screen that stays and not by an alert about to close.
TEST(SharePresenter, StopsAboveAnAlertOrAtTheLastPresented) {
    orvane::testing::UiTestClock clock;
    auto root = std::make_shared<ui::ViewController>();
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), root);
    EXPECT_EQ(BramelShareViewController::controllerForModal(), root.get())
        << "the root when it presents nothing";
    auto screen = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(root->present(screen));
    EXPECT_EQ(BramelShareViewController::controllerForModal(), screen.get());
    ASSERT_TRUE(screen->present(ui::AlertController::plain("a", "b")));
    EXPECT_EQ(BramelShareViewController::controllerForModal(), screen.get()) << "below the alert";
    screen->dismiss();
    root->dismiss();
    // Lets both dismissals finish, so the root can present again.
    clock.advance(1.0);
    ASSERT_TRUE(root->present(ui::AlertController::plain("a", "b")));
    EXPECT_EQ(BramelShareViewController::controllerForModal(), root.get())
        << "an alert on the root: the root";
    // A null starting point gives null back.
    EXPECT_EQ(BramelShareViewController::controllerForModal(nullptr), nullptr);
}

TEST(SocialPosting, TheDesktopHasNoAccountsAndTheCounterGuardsUpload) {
    orvane::testing::UiTestClock clock;
    auto record = std::make_shared<SoundCloudInformationObject>(true, false);
    auto screen = std::make_shared<VQSoundCloudInfoSharingViewController>(record);
    auto window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad), screen);
    clock.advance(0.5);
    screen->twitterButtonPushed();
    clock.advance(0.5);
    auto* alert = dynamic_cast<ui::AlertController*>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "There is no Twitter account linked with this device. To activate it, go to "
                                "Settings.app and select Twitter.");
    // With no account to post from, the push brings up the alert and the button must not stay
    // selected.
    EXPECT_FALSE(screen->twitterButton().isSelected());
    // The counter shows what is left of 110 characters: 110 give "0" and may still be uploaded,
    // while 111 give "-1" and switch the upload button off.
    screen->setMessage(std::string(110, 'a'));
    EXPECT_EQ(screen->characterCounterLabel().text(), "0");
    EXPECT_TRUE(screen->uploadButton().isEnabled());
    screen->setMessage(std::string(111, 'a'));
    EXPECT_EQ(screen->characterCounterLabel().text(), "-1");
    EXPECT_FALSE(screen->uploadButton().isEnabled());
}

} // namespace
