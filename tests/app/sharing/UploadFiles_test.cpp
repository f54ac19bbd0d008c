// The upload's file helpers (the audio file and the song data file of a track record, removed only when
// they are there, the song data of the one helper only when it was translated) and the file upload
// screen (its path, hidden progress, centred picture and Cancel closing it).
#include "app/sharing/SoundCloudInfoEditViewController.h"
#include "app/sharing/SoundCloudSharingHelper.h"
#include "app/sharing/VQDropboxUploadViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace ui = orvane::platform::ui;
using vesk::bramel::SoundCloudInformationObject;

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// disk before the next line runs. An existing file is overwritten.
void touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

} // namespace

TEST(UploadFileHelpers, EachHelperRemovesOnlyWhatIsThereAndWhatItOwns) {
    orvane::testing::TemporaryDirectory dir;
    struct Case {
        bool translated;
        bool helperIsVQ;
        bool songDataRemoved;
    };
    // The audio file goes in all four cases. The song data stays in just one, where the helper is
    // SoundCloudSharingHelper and the data was not translated; the VQ helper does not look at that
    // flag.
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true},
                         Case{true, true, true}}) {
        SoundCloudInformationObject track(true, false);
        track.fileURL = dir / "take.m4a";
        track.dataURL = dir / "song.dat";
        track.dataTranslated = c.translated;
        // Both files are made anew in each round, because the round before has removed them.
        touch(track.fileURL);
        touch(track.dataURL);
        const bool audio = c.helperIsVQ ? vesk::bramel::VQSoundCloudSharingHelper::removeAudioFile(track)
                                        : vesk::bramel::SoundCloudSharingHelper::removeAudioFile(track);
        const bool data = c.helperIsVQ ? vesk::bramel::VQSoundCloudSharingHelper::removeSongDataFile(track)
                                       : vesk::bramel::SoundCloudSharingHelper::removeSongDataFile(track);
        EXPECT_TRUE(audio);
        EXPECT_FALSE(fs::exists(track.fileURL));
        EXPECT_EQ(data, c.songDataRemoved) << c.translated << c.helperIsVQ;
        EXPECT_EQ(fs::exists(track.dataURL), !c.songDataRemoved);
        // Clears the song data that the first case leaves behind. Removing a file that is already
        // gone is no error for fs::remove.
        fs::remove(track.dataURL);
    }
    // Nothing there, no path, or a folder: nothing removed.
    SoundCloudInformationObject track(true, false);
    EXPECT_FALSE(vesk::bramel::SoundCloudSharingHelper::removeAudioFile(track));
    track.fileURL = dir / "gone.m4a";
    track.dataURL = dir / "folder";
    // With the flag set, a refusal below can come only from what the path points to.
    track.dataTranslated = true;
    // An empty folder is the telling case: fs::remove would delete it, so the helper has to check
    // for a file and not merely for something that exists.
    fs::create_directory(track.dataURL);
    EXPECT_FALSE(vesk::bramel::SoundCloudSharingHelper::removeAudioFile(track));
    EXPECT_FALSE(vesk::bramel::VQSoundCloudSharingHelper::removeSongDataFile(track));
    EXPECT_TRUE(fs::is_directory(track.dataURL));
}

TEST(FileUploadScreen, KeepsThePathHidesTheProgressCentresThePictureAndCancelCloses) {
    orvane::testing::UiTestClock clock;
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 1024, 768));
    auto upload = std::make_shared<vesk::bramel::VQDropboxUploadViewController>("/tmp/take.m4a");
    window->setRootViewController(std::make_shared<ui::NavigationController>(upload));
    window->layoutNow();
    window->layoutIfNeeded();
    EXPECT_EQ(upload->filePath(), fs::path("/tmp/take.m4a"));
    EXPECT_TRUE(upload->progressView().isHidden());
    EXPECT_EQ(upload->navigationItem().titleView.get(), &upload->progressView());
    EXPECT_EQ(upload->view()->backgroundColor(), (ui::Color{1, 1, 1, 0.5}));
    // The size is asserted first, since a view that was never laid out would make the comparison
    // worthless. In the 500 by 300 view below the centre is (250, 150), so the 85-point picture
    // starts at (207.5, 107.5).
    const auto centred = [&] {
        const ui::Rect b = upload->view()->bounds();
        const ui::Rect f = upload->imageView().frame();
        ASSERT_GT(b.width(), 0);
        EXPECT_DOUBLE_EQ(f.width(), 85);
        EXPECT_DOUBLE_EQ(f.height(), 85);
        EXPECT_DOUBLE_EQ(f.midX(), b.midX());
        EXPECT_DOUBLE_EQ(f.midY(), b.midY());
    };
    centred();
    EXPECT_FALSE(upload->imageView().image().isNull()) << "the picture is drawn";
    upload->view()->setFrame({0, 0, 500, 300});
    // Layout is requested explicitly, so that layoutIfNeeded has work to do and the picture is
    // placed for the new size.
    upload->view()->setNeedsLayout();
    upload->view()->layoutIfNeeded();
    centred();
    ASSERT_NE(upload->navigationItem().leftItem, nullptr);
    EXPECT_EQ(upload->navigationItem().leftItem->currentTitle(), "Cancel");

    // Presented over another screen, Cancel closes it.
    auto host = std::make_shared<ui::ViewController>();
    window->setRootViewController(host);
    // A second screen is needed because the first was the window's root, with nothing beneath it
    // to return to. This one is presented by a host, which can be asked afterwards whether the
    // screen has gone.
    auto presented = std::make_shared<vesk::bramel::VQDropboxUploadViewController>("/tmp/take.m4a");
    host->present(std::make_shared<ui::NavigationController>(presented), false);
    clock.advance(1.0);
    ASSERT_NE(host->presentedViewController(), nullptr);
    // Loads the view before Cancel is pressed, as it would be for a user who sees the button.
    presented->view();
    presented->cancelButtonPushed();
    clock.advance(1.0);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}
