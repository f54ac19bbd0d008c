// The track details editor driven as a user would, with a fake delegate in place of the share screen
// and the uploader's reports sent by the test: what the page shows, what the record and the upload
// fields become, the alerts, and the pages and viewer of the same family.
#include "app/sharing/SCMultipleInfoTopViewController.h"
#include "app/sharing/SoundCloudInfoEditViewController.h"
#include "app/sharing/SoundCloudInfoPages.h"
#include "app/sharing/service/SoundCloudInformationObject.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using namespace vesk::bramel;

// Each callback adds one entry to a single log, so comparing the log with a vector checks which
// callbacks came and in what order. A failure carries its code, so an error with code 500 is
// logged as "failed 500".
class FakeEditorDelegate final : public SoundCloudInfoEditViewControllerDelegate {
public:
    void soundcloudUploadViewControllerUploadStarted(SoundCloudInfoEditViewController&) override {
        log.push_back("started");
    }
    void soundcloudUploadViewControllerDidUploaded(SoundCloudInfoEditViewController&) override {
        log.push_back("uploaded");
    }
    void soundcloudUploadViewControllerUploadFailed(SoundCloudInfoEditViewController&,
                                                    const VQSoundCloudError& e) override {
        log.push_back("failed " + std::to_string(e.code));
    }
    void soundcloudUploadViewControllerUploadCanceled(SoundCloudInfoEditViewController&) override {
        log.push_back("canceled");
    }
    std::vector<std::string> log;
};

std::string field(const VQSoundCloudParameters& params, const std::string& name) {
    for (const auto& p : params)
        if (p.name == name)
            return p.isFile() ? p.file.string() : p.text;
    return "<none>";
}

class TrackDetailsEditorTest : public ::testing::Test {
protected:
    // Every test of the fixture calls this first, because editor, root, window and page are null
    // until it has run. The ASSERT at its end leaves only this function, not the test that called
    // it.
    void open(const std::string& title = "My.Song",
              ui::UserInterfaceIdiom idiom = ui::UserInterfaceIdiom::Pad) {
        // The audio file has to be on disk when Upload is pressed; the missing-file test removes
        // it again and then gets no uploader.
        orvane::testing::writeTextFile(file, "RIFF");
        record = std::make_shared<SoundCloudInformationObject>(true, false);
        record->title = title;
        record->fileURL = file;
        SoundCloudInfoEditViewController::Services services;
        services.username = [] { return std::optional<std::string>("someone"); };
        // Starting only counts. Nothing is sent, so a test plays the uploader's part by calling
        // the editor's soundCloudUploader methods itself.
        services.start = [this](VQSoundCloudUploader&) { ++starts; };
        services.showError = [this](const VQSoundCloudError& e, std::shared_ptr<ui::ViewController>) {
            shownErrors.push_back(e.code);
        };
        editor = std::make_shared<SoundCloudInfoEditViewController>(record, services);
        editor->setDelegate(delegate);
        auto nav = std::make_shared<ui::NavigationController>(editor);
        root = std::make_shared<ui::ViewController>();
        // The idiom given here shapes only the window's screen. The idiom of ui::Device is set
        // apart from it, so a phone test has to set both.
        window = ui::makeScreenWindow(ui::ScreenEnvironment::forIdiom(idiom), root);
        nav->setModalPresentationStyle(ui::PresentationStyle::FormSheet);
        root->present(nav, false);
        clock.advance(0.5);
        editor->view()->layoutNow();
        page = editor->descriptionPage();
        ASSERT_NE(page, nullptr);
    }
    // Looks for the alert where the editor's navigation controller presents it. Null means that
    // there is no navigation controller, that nothing is presented, or that what is presented is
    // not an alert.
    ui::AlertController* alert() {
        auto* nav = editor->navigationController();
        return nav ? dynamic_cast<ui::AlertController*>(nav->presentedViewController()) : nullptr;
    }

    // Members are destroyed in reverse order, so the clock and the directory outlive the editor
    // and the window declared below them. The directory must also stay above the file path, which
    // is built from it.
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    fs::path file = dir / "My.Song.wav";
    std::shared_ptr<SoundCloudInformationObject> record;
    std::shared_ptr<FakeEditorDelegate> delegate = std::make_shared<FakeEditorDelegate>();
    std::shared_ptr<SoundCloudInfoEditViewController> editor;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    // Points into the editor and owns nothing, so it must not be used once the editor is gone.
    SoundCloudInfoPageDescViewController* page = nullptr;
    int starts = 0;
    std::vector<long> shownErrors;
};

// The title holds a dot on purpose: if the page took an extension off again, "My.Song" would
// become "My".
TEST_F(TrackDetailsEditorTest, ShowsTheTitleAsGivenAndLaysTheRowsOut) {
    open("My.Song");
    EXPECT_EQ(page->trackName().text(), "My.Song") << "the extension is taken off once, by the share screen";
    EXPECT_EQ(page->privacy().selectedSegmentIndex(), 0);
    EXPECT_EQ(page->bpm().text(), "");
    EXPECT_TRUE(editor->uploadButtonItem().isEnabled());
    EXPECT_EQ(editor->viewControllers().size(), 1u);
    // The height is the description's lower edge, checked below as 315.6, plus a margin of 10.
    EXPECT_EQ(page->preferredContentSize(), (ui::Size{500, 325.6}));
    // Rows on a 500-point page: c = 460, labels 138 wide from 20, controls from 158.
    page->view()->setFrame({0, 0, 500, 400});
    page->view()->layoutNow();
    // With c = 460 the labels take 0.3 of it (138) and the controls 0.7 (322), so a full control
    // ends at 158 + 322 = 480, 20 points short of the page's edge. The sharing and BPM controls
    // are half as wide, 161. Rows are 10 apart: 10 + 44 + 10 = 64, 64 + 28 + 10 = 102, 102 + 44 +
    // 10 = 156.
    EXPECT_EQ(page->trackName().frame(), ui::Rect(158, 10, 322, 44));
    EXPECT_EQ(page->privacy().frame(), ui::Rect(158, 64, 161, 28));
    EXPECT_EQ(page->genre().frame(), ui::Rect(158, 102, 322, 44));
    EXPECT_EQ(page->bpm().frame(), ui::Rect(158, 156, 161, 44));
    EXPECT_NEAR(page->desc().frame().maxY(), 315.6, 1e-9);
}

TEST_F(TrackDetailsEditorTest, OnAPhoneThePageScrollsFarEnoughToShowTheWholeDescription) {
    // A phone's sheet: the screen's 375 points high.
    struct PhoneIdiom {
        // The idiom outlives a single test, so the destructor puts Pad back even when a failed
        // ASSERT ends the body early; the other tests count on Pad.
        PhoneIdiom() { ui::Device::setIdiom(ui::UserInterfaceIdiom::Phone); }
        ~PhoneIdiom() { ui::Device::setIdiom(ui::UserInterfaceIdiom::Pad); }
    } phone;
    open("Evening", ui::UserInterfaceIdiom::Phone);
    window->layoutIfNeeded();
    EXPECT_EQ(editor->navigationController()->view()->frame().height(), 375);
    ui::ScrollView& scroll = editor->scrollView();
    // 375 points less the bar and the bottom inset leave less than the page's height: the page scrolls.
    EXPECT_LT(scroll.bounds().height(), page->preferredContentSize().height);
    EXPECT_GE(scroll.contentSize().height, page->preferredContentSize().height);
    // Content height less visible height is the furthest offset, the one that puts the end of the
    // content at the lower edge of the view.
    scroll.setContentOffset({0, scroll.contentSize().height - scroll.bounds().height()});
    window->layoutIfNeeded();
    // The description's rectangle is taken into the scroll view's coordinates, the same ones its
    // bounds use, so the two can be compared directly. The 1e-9 allows for rounding.
    const ui::Rect shown = page->desc().convertRect(page->desc().bounds(), &scroll);
    EXPECT_GE(shown.minY(), scroll.bounds().minY());
    EXPECT_LE(shown.maxY(), scroll.bounds().maxY() + 1e-9);
}

TEST_F(TrackDetailsEditorTest, UploadStoresThePageAndSendsTheFields) {
    open();
    // The first four members are what is entered on the page, the last four what the upload fields
    // must hold.
    struct Case {
        std::string title, genre, bpm;
        long share;
        std::string sentTitle, sentGenre, sentBpm, sentSharing;
    };
    // The first case shows the conversions: 50 letters of genre are cut to 40, "120" goes out as
    // "120.0", and segment 1 means private. In the other three the BPM is empty, zero or not a
    // number, and the field is then left out altogether instead of being sent as 0.
    const Case cases[] = {
        {"Evening", std::string(50, 'g'), "120", 1, "Evening", std::string(40, 'g'), "120.0", "private"},
        {"Evening", "Jazz", "", 0, "Evening", "Jazz", "<none>", "public"},
        {"Evening", "Jazz", "0", 0, "Evening", "Jazz", "<none>", "public"},
        {"Evening", "Jazz", "fast", 0, "Evening", "Jazz", "<none>", "public"},
    };
    for (const Case& c : cases) {
        page->trackName().setText(c.title);
        page->genre().setText(c.genre);
        page->bpm().setText(c.bpm);
        page->privacy().setSelectedSegmentIndex(c.share);
        // The press switches the button off, as checked further down, so each round starts by
        // switching it on again.
        editor->uploadButtonItem().setEnabled(true);
        editor->uploadButtonPushed();
        ASSERT_TRUE(editor->uploader()) << c.bpm;
        const auto& fields = editor->uploader()->audioParam();
        EXPECT_EQ(field(fields, "track[title]"), c.sentTitle);
        EXPECT_EQ(field(fields, "track[genre]"), c.sentGenre);
        EXPECT_EQ(field(fields, "track[bpm]"), c.sentBpm) << c.bpm;
        EXPECT_EQ(field(fields, "track[sharing]"), c.sentSharing);
        EXPECT_EQ(field(fields, "track[asset_data]"), file.string());
        EXPECT_FALSE(editor->uploader()->hasDataParam());
        EXPECT_FALSE(editor->uploadButtonItem().isEnabled());
        // The name comes from the username service during the upload; the page has no field for it
        // here. The license and the tags are not entered either and keep the values 1 and empty.
        EXPECT_EQ(record->username, std::optional<std::string>("someone"));
        EXPECT_EQ(record->licenseType, 1);
        EXPECT_EQ(record->tags, "");
    }
    EXPECT_EQ(starts, 4);
    // A title without letters or digits is stamped with the date.
    page->trackName().setText("!!!");
    // The button is still off from the last round, but the handler is called directly and builds
    // new fields all the same; otherwise the title found would still be "Evening".
    editor->uploadButtonPushed();
    const std::string stamped = field(editor->uploader()->audioParam(), "track[title]");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The "20" is the beginning of the year.
    EXPECT_EQ(stamped.rfind("!!! 20", 0), 0u) << stamped;
}

TEST_F(TrackDetailsEditorTest, UploaderReportsDriveProgressAlertsAndDelegate) {
    open();
    editor->uploadButtonPushed();
    auto uploader = editor->uploader();
    ASSERT_TRUE(uploader);
    // The reports come in the order of a real upload: start, bytes, end. The byte report moves
    // only the progress bar, which is why the delegate's log below holds two entries and not
    // three.
    editor->soundCloudUploaderStartToUploadAudio(*uploader);
    editor->soundCloudUploaderDidSendBytes(*uploader, 0.25f);
    EXPECT_FLOAT_EQ(editor->progressView().progress(), 0.25f);
    editor->soundCloudUploaderUploadedAudio(*uploader);
    clock.advance(0.5);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Upload Complete");
    EXPECT_EQ(
        alert()->message(),
        "Your track will be available after it has finished processing. It might take some time to show up.");
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"started", "uploaded"}));
    alert()->performAction(0);
    // The alert and the sheet under it both have to go, so the clock is moved on before the root
    // is asked what it still presents.
    clock.advance(1.0);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the alert's OK dismisses the editor";
}

TEST_F(TrackDetailsEditorTest, AFailedUploadIsShownAndUploadComesBack) {
    open();
    editor->uploadButtonPushed();
    auto uploader = editor->uploader();
    editor->soundCloudUploaderStartToUploadAudio(*uploader);
    EXPECT_FALSE(editor->uploadButtonItem().isEnabled());
    // One failure goes two ways, to the delegate and to the showError service, and the button
    // comes back on so that the user can try again.
    editor->soundCloudUploaderDidFailed(*uploader, VQSoundCloudError{500, "server"});
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"started", "failed 500"}));
    EXPECT_EQ(shownErrors, std::vector<long>{500});
    EXPECT_TRUE(editor->uploadButtonItem().isEnabled());
    editor->cancelButtonPushed();
    EXPECT_EQ(delegate->log.back(), "canceled");
}

TEST_F(TrackDetailsEditorTest, AMissingFileLeavesUploadOffAndPressingItDoesNothing) {
    open();
    // The file goes only after the page is open, so its absence has to be noticed at the press
    // itself.
    fs::remove(file);
    editor->uploadButtonPushed();
    EXPECT_FALSE(editor->uploader());
    EXPECT_EQ(starts, 0);
    editor->cancelButtonPushed();
    EXPECT_EQ(delegate->log, std::vector<std::string>{"canceled"})
        << "cancel without an upload only tells the delegate";
}

TEST(TrackDetailsPages, GeneralAndOthersPagesAndTheViewer) {
    orvane::testing::UiTestClock clock;
    auto record = std::make_shared<SoundCloudInformationObject>(true, true);
    record->title = "My.Song";
    record->remix_track_id = 77;
    // Keeps the page's callback instead of answering at once, so the test can see the page while
    // it waits, with its animation running, and then after the answer.
    std::function<void(std::optional<std::string>)> answer;
    std::int64_t asked = 0;
    auto general = std::make_shared<SoundCloudInfoPageGeneralViewController>(
        [&](std::int64_t id, std::function<void(std::optional<std::string>)> done) {
            asked = id;
            answer = std::move(done);
        });
    general->setDatasource(record);
    // Asking for the view loads the page, so the record must be set before this; the title, the
    // sharing choice and the remix lookup are all filled from it.
    general->view();
    EXPECT_EQ(general->title().text(), "My.Song");
    EXPECT_TRUE(general->sharing().isEnabled());
    EXPECT_EQ(general->sharing().selectedSegmentIndex(), 0);
    EXPECT_EQ(asked, 77);
    EXPECT_TRUE(general->isAnimating());
    answer(std::string(R"({"title":"Rain","user":{"username":"ann"}})"));
    EXPECT_EQ(general->remixInfoLabel().text(), "This track is a remix of 'Rain' by ann");
    EXPECT_FALSE(general->isAnimating());
    // Text that is not JSON and a title of the wrong type both give an empty line instead of an
    // exception.
    EXPECT_EQ(SoundCloudInfoPageGeneralViewController::remixText("not json"), "");
    EXPECT_EQ(SoundCloudInfoPageGeneralViewController::remixText(R"({"title":3,"user":{"username":"ann"}})"),
              "");

    auto noAttach = std::make_shared<SoundCloudInformationObject>(true, false);
    // This lookup answers inside the call and with nothing, so the page must cope with an answer
    // that arrives before the lookup has returned.
    auto general2 = std::make_shared<SoundCloudInfoPageGeneralViewController>(
        [](auto, auto done) { done(std::nullopt); });
    general2->setDatasource(noAttach);
    general2->view();
    EXPECT_TRUE(general2->sharing().isHidden());
    EXPECT_FALSE(general2->sharing().isEnabled());
    EXPECT_EQ(general2->sharing().selectedSegmentIndex(), 1);

    auto others = std::make_shared<SoundCloudInfoPageOthersViewController>();
    // License 1 belongs to neither segment: the control shows no selection and only the label
    // names it.
    record->licenseType = 1;
    others->setDatasource(record);
    others->view();
    EXPECT_EQ(others->licenseControl().selectedSegmentIndex(), ui::SegmentedControl::kNoSegment);
    EXPECT_EQ(others->license().text(), "All Rights Reserved");
    // The steps run in this order on one page, and the result depends on the license before the
    // press: segment 0 gives 0 and, pressed again, 7; segment 1 gives 0 and then 1.
    const std::pair<long, int> steps[] = {{0, 0}, {0, 7}, {1, 0}, {1, 1}};
    for (auto [segment, expected] : steps) {
        others->licenseControl().setSelectedSegmentIndex(segment);
        others->licenseTypeSwitchClicked();
        EXPECT_EQ(others->currentLicense(), expected);
    }
    EXPECT_EQ(record->licenseType, 1) << "the choice stays on the page";

    record->genre = "Ambient";
    record->tags = "pads";
    record->username = "ann";
    record->updatedDate = "2024-05-01";
    record->trackType = 13;
    const auto texts = SCMultipleInfoTopViewController::texts(*record);
    EXPECT_EQ(texts[1], "Genre : Ambient");
    // A record without a BPM keeps the label and leaves the number out.
    EXPECT_EQ(texts[3], "BPM : ");
    EXPECT_EQ(texts[4], "License : All Rights Reserved");
    EXPECT_EQ(texts[7], "Uploaded on 2024-05-01");
    EXPECT_EQ(texts[8], "Track Type : Original");
    // The number is rounded to one decimal, not cut: 99.95 gives 100.0, where cutting would give
    // 99.9.
    EXPECT_EQ(SCMultipleInfoTopViewController::bpmText(99.95), "BPM : 100.0");
}

} // namespace
