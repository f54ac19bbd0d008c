// The notes and score panes of the Set List page with the real manager over a temporary Documents
// folder, PDFs written with Qt's PDF writer and pictures made with QImage: the preview's geometry and
// page cache, the page stored while scrolling and restored with the song, full screen with zoom, the
// document fields written by choosing and clearing, paths that lead out of Documents, and the notes.
#include "app/mainwindow/BramelAppScreens.h"
#include "app/setlists/BramelScoreViewerViewController.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/BramelSongNotesViewController.h"
#include "app/setlists/ScorePageViews.h"
#include "app/setlists/ScoreScreens.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/app/setlists/SetListTestSupport.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace orvane::platform::ui;
using orvane::testing::UiTestClock;
using orvane::testsupport::SetListHome;
using vesk::bramel::BramelCommentViewController;
using vesk::bramel::BramelPdfPageViewController;
using vesk::bramel::BramelPDFPreviewView;
using vesk::bramel::BramelPhotoViewController;
using vesk::bramel::BramelScoreViewerViewController;
using vesk::bramel::BramelSetListDataManager;
using vesk::bramel::ScorePdfDocument;

// Serves the main loop until the tiled view has no tile on order (the workers are real threads).
void waitForTiles(const vesk::bramel::ScoreTiledView& view) {
    // Returns as soon as no tile is pending, or after 30 seconds at the latest, so a stuck worker
    // ends in a failed check and not in a hang. A failed ASSERT here leaves just this helper; the
    // calling test goes on.
    orvane::platform::foundation::RunLoop::main().runUntil(std::chrono::seconds(30),
                                                           [&] { return view.tilesPending() == 0; });
    ASSERT_EQ(view.tilesPending(), 0u);
}

// A pane (notes or score) alone in a pad window; the score pane's scroll view is 400 x 584 points.
template <class Pane> struct PaneScreen {
    // The home and the manager are passed in by reference and must outlive this object. The pane
    // is laid out at a fixed 469 x 600 points, from which the expected sizes follow: 600 less 8
    // above and 8 below gives a height of 584.
    explicit PaneScreen(SetListHome& home, BramelSetListDataManager& manager)
        : window(std::make_shared<Window>(Rect(0, 0, 1024, 768))),
          pane(std::make_shared<Pane>(manager, home.center)) {
        Device::setIdiom(UserInterfaceIdiom::Pad);
        window->setRootViewController(root);
        root->addChild(pane);
        root->view()->addSubview(pane->view());
        pane->view()->setFrame({100, 80, 469, 600});
        pane->viewWillAppear(false);
        window->prepareForDisplay();
    }
    // The default of 0.6 seconds is longer than the quarter-second fades. Tests that look at an
    // animation in progress pass a time of their own or read the clock directly.
    void settle(double seconds = 0.6) {
        clock.advance(seconds);
        window->prepareForDisplay();
    }
    UiTestClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<Pane> pane;
};

// Gives each test a Documents folder with three numbered PDFs, a manager with two songs of which
// the first is current, and the score pane on screen. Tests either store document fields and sync
// the pane, or call the pane as the user would, and then compare the fields with what is shown.
class ScoreViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        fs::create_directories(home.documentsPath("Scores"));
        ASSERT_TRUE(ScorePdfDocument::writeNumberedPdf(home.documentsPath("Scores/Ten.pdf"), 10, {612, 792}));
        ASSERT_TRUE(
            ScorePdfDocument::writeNumberedPdf(home.documentsPath("Scores/Twenty.pdf"), 20, {612, 792}));
        ASSERT_TRUE(ScorePdfDocument::writeNumberedPdf(home.documentsPath("Five.pdf"), 5, {612, 792}));
        // The PDFs are on disk before the manager and the pane are made. Adding the second song
        // through the manager leaves the first one current, which the tests rely on when they
        // expect writes to `first`.
        manager = home.makeManager();
        first = manager->currentSongID();
        second = manager->addNewSongRecord();
        screen = std::make_unique<PaneScreen<BramelScoreViewerViewController>>(home, *manager);
    }
    BramelScoreViewerViewController& pane() { return *screen->pane; }
    // Type, path and page as one value, so that a test can compare all three at once. A song
    // without a path reads as "" here, just like one with an empty path.
    std::tuple<std::uint64_t, std::string, std::uint64_t> fields(BramelSetListDataManager::SongID id) const {
        return {manager->documentTypeWithSongID(id), manager->documentPathWithSongID(id).value_or(""),
                manager->documentCurrentPageWithSongID(id)};
    }
    // Writes the fields directly, with type 2 for a PDF, and then has the pane read them. This
    // goes round the checks made when a file is chosen, so that a test can also store a path the
    // pane must refuse. Pages count from 0.
    void showStored(const std::string& path, std::uint64_t page) {
        manager->setDocumentType(first, 2);
        manager->setDocumentPath(first, path);
        manager->setDocumentCurrentPage(first, page);
        pane().syncWithSetListRecord();
    }
    // Sets the offset and then calls the scroll callback itself, so that the page has been worked
    // out and stored by the time this returns.
    void scrollTo(double y) {
        pane().scrollPicture().setContentOffset({0, y});
        pane().scrollViewDidScroll(pane().scrollPicture());
    }
    double contentHeight() { return pane().scrollPicture().contentSize().height; }

    // The screen is declared last and so destroyed first, then the manager it uses, and the folder
    // of files at the end.
    SetListHome home;
    std::unique_ptr<BramelSetListDataManager> manager;
    BramelSetListDataManager::SongID first = 0, second = 0;
    std::unique_ptr<PaneScreen<BramelScoreViewerViewController>> screen;
};

TEST_F(ScoreViewerTest, PreviewStacksTenPagesAtThePaneWidthAndOpensAtTheStoredPage) {
    showStored("/Scores/Ten.pdf", 3);
    auto preview = pane().preview();
    ASSERT_TRUE(preview);
    EXPECT_DOUBLE_EQ(pane().scrollPicture().bounds().width(), 400.0);
    EXPECT_EQ(preview->numberOfPages(), 10u);
    // The 612-point page is scaled to the 400-point pane, a factor of about 0.654. A page is then
    // 792 * 400 / 612 = 517.65 points high, and ten of them stacked without gaps make 5176.47.
    EXPECT_NEAR(preview->pdfScale(), 400.0 / 612.0, 1e-9);
    EXPECT_NEAR(preview->bounds().height(), 5176.47, 0.01);
    // The stored page 3 opens at three tenths of the height, 1552.94. That is the top of the
    // fourth page, since the stored number counts from 0.
    EXPECT_NEAR(pane().scrollPicture().contentOffset().y, preview->bounds().height() * 3 / 10, 1e-6);
    EXPECT_EQ(preview->tileSize().width, 400.0);
    // A tile is as wide as the pane and a quarter of its visible height, 146 points. The view from
    // 1552.94 to 2136.94 covers 10.6 to 14.6 tile heights, so five rows are touched.
    EXPECT_EQ(preview->tileSize().height, 584.0 * 0.25);
    EXPECT_TRUE(pane().isFullScreenEnabled());
    // The visible tiles arrive and fade in over a quarter of a second.
    waitForTiles(*preview);
    EXPECT_EQ(preview->tilesShown(), 5u); // 584 points from 1552.9 meet tile rows 10 to 14
    const auto& tile = preview->layer().sublayers().front();
    ASSERT_NE(tile->animationForKey("fade"), nullptr);
    EXPECT_DOUBLE_EQ(tile->animationForKey("fade")->duration, 0.25);
    // Placing the preview stored nothing.
    EXPECT_EQ(pane().pageWrites(), 0u);
}

TEST_F(ScoreViewerTest, ScrollingTwentyPagesKeepsEightPageImagesAndDrawsEvictedPagesAgain) {
    showStored("/Scores/Twenty.pdf", 0);
    auto preview = pane().preview();
    ASSERT_TRUE(preview);
    auto& cache = preview->pageCache();
    // The preview and its cache number pages from 1, unlike the page stored with a song, which
    // counts from 0.
    const double page = preview->pageRect(1).height();
    for (int p = 0; p < 20; ++p) {
        // The last step is held at the end of the content: 19 * 517.65 = 9835.3 would leave less
        // than a full view, so the offset becomes 10352.9 - 584 = 8 pages short of nothing drawn
        // past the end, that is 9768.9.
        scrollTo(std::min(page * p, contentHeight() - 584));
        preview->updateVisibleTiles();
        waitForTiles(*preview);
        // Checked at every step and not just at the end, because the limit of eight has to hold
        // while pages come and go.
        EXPECT_LE(cache.cachedCount(), 8u) << "at page " << p;
    }
    // Page 1 has been drawn once and has since been pushed out. Going back to the top must
    // therefore raise its count to 2, while page 20, seen once, stays at 1.
    EXPECT_EQ(cache.renderCount(1), 1u);
    EXPECT_FALSE(cache.isCached(1));
    scrollTo(0);
    waitForTiles(*preview);
    EXPECT_EQ(cache.renderCount(1), 2u);
    EXPECT_EQ(cache.renderCount(20), 1u);
    EXPECT_LE(cache.cachedCount(), 8u);
}

TEST_F(ScoreViewerTest, ScrollingStoresTheRoundedPageOnlyWhenItChangesAndTheSongKeepsIt) {
    showStored("/Scores/Ten.pdf", 0);
    const double h = contentHeight();
    // The page is the offset divided by the height, times the page count, rounded: 0.46 * 10 = 4.6
    // gives 5. The next offset gives 4.7, also 5, so the write count stays at 1.
    scrollTo(0.46 * h);
    EXPECT_EQ(manager->documentCurrentPageWithSongID(first), 5u);
    EXPECT_EQ(pane().pageWrites(), 1u);
    scrollTo(0.47 * h); // still page 5: nothing is written
    EXPECT_EQ(pane().pageWrites(), 1u);
    // Another song without a score, then back: the pane shows page 5 again.
    manager->setCurrentSongID(second);
    EXPECT_FALSE(pane().preview());
    EXPECT_FALSE(pane().isFullScreenEnabled());
    manager->setCurrentSongID(first);
    ASSERT_TRUE(pane().preview());
    // The song comes back at the top of page 5, half the height, and not at the 0.47 where it was
    // left: what is stored is the page and not the offset.
    EXPECT_NEAR(pane().scrollPicture().contentOffset().y, h * 5 / 10, 1e-6);
    // The bottom of the last page stores N - 1.
    scrollTo(h);
    EXPECT_EQ(manager->documentCurrentPageWithSongID(first), 9u);
    scrollTo(-40);
    EXPECT_EQ(manager->documentCurrentPageWithSongID(first), 0u);
    // A layout pass keeps the preview; another song with the same PDF opens at its own page.
    auto preview = pane().preview();
    pane().view()->layoutNow();
    // Compares the pointers: a layout pass must not build a new preview, which would lose the
    // position and the tiles.
    EXPECT_EQ(pane().preview(), preview);
    // These fields are filled in while the first song is still current, so the pane reads them at
    // the switch.
    manager->setDocumentType(second, 2);
    manager->setDocumentPath(second, "/Scores/Ten.pdf");
    manager->setDocumentCurrentPage(second, 2);
    manager->setCurrentSongID(second);
    EXPECT_NEAR(pane().scrollPicture().contentOffset().y, h * 2 / 10, 1e-6);
    // Opening the second song at page 2 moves the shared scroll view; that move must not be stored
    // as the first song's page.
    EXPECT_EQ(manager->documentCurrentPageWithSongID(first), 0u);
}

TEST_F(ScoreViewerTest, ChoosingAPdfStoresItRelativeToDocumentsAndClearEmptiesTheFields) {
    pane().didSelectedItemUrl(home.documentsPath("Scores/Ten.pdf"));
    EXPECT_EQ(fields(first),
              std::make_tuple(std::uint64_t(2), std::string("/Scores/Ten.pdf"), std::uint64_t(0)));
    ASSERT_TRUE(pane().preview());
    EXPECT_TRUE(pane().isFullScreenEnabled());
    EXPECT_EQ(pane().scrollPicture().gestureRecognizers().size(), 3u); // pinch, tap, long press
    // "Clear" from the long-press menu.
    EXPECT_EQ(pane().scrollPicture().menuTarget(),
              Rect(50, pane().scrollPicture().contentOffset().y + 50, 0, 0));
    pane().scrollPicture().onMenuItemSelected();
    EXPECT_EQ(fields(first), std::make_tuple(std::uint64_t(0), std::string(""), std::uint64_t(0)));
    EXPECT_TRUE(pane().scrollPicture().subviews().empty());
    EXPECT_FALSE(pane().isFullScreenEnabled());
    // Of the three recognizers one remains after clearing. With no document, a tap on the pane
    // must then open no full screen.
    EXPECT_EQ(pane().scrollPicture().gestureRecognizers().size(), 1u);
    pane().onTapGesture();
    EXPECT_FALSE(pane().pdfPageViewController());
}

TEST_F(ScoreViewerTest, PathsThatLeaveDocumentsOrMissingFilesShowNothingAndKeepTheFields) {
    // A real PDF outside Documents, reached by ".." and by a link.
    const fs::path outside = home.home / "outside";
    fs::create_directories(outside);
    ASSERT_TRUE(ScorePdfDocument::writeNumberedPdf(outside / "x.pdf", 3, {612, 792}));
    fs::create_symlink(outside / "x.pdf", home.documentsPath("Scores/link.pdf"));
    fs::create_directory_symlink(outside, home.documentsPath("out"));
    // Each path fails in its own way: steps that climb out of the folder, a link to a file, a link
    // to a directory, a file that does not exist, the folder itself, and an empty path.
    for (const std::string path : {"/../outside/x.pdf", "/../../x.pdf", "/Scores/../../outside/x.pdf",
                                   "/Scores/link.pdf", "/out/x.pdf", "/Scores/missing.pdf", "/", ""}) {
        SCOPED_TRACE(path);
        pane().syncScrollPictureWithPictureImage(Image{}); // something else on screen first
        showStored(path, 1);
        EXPECT_FALSE(pane().preview());
        EXPECT_FALSE(pane().isFullScreenEnabled());
        // The pane shows nothing, but the song keeps its type, path and page as they were stored.
        EXPECT_EQ(fields(first), std::make_tuple(std::uint64_t(2), path, std::uint64_t(1)));
    }
    // Choosing such a file is refused too.
    pane().didSelectedItemUrl(home.documentsPath("Scores/link.pdf"));
    // The loop ended with an empty path, so an empty path here means that the refused choice wrote
    // nothing.
    EXPECT_EQ(manager->documentPathWithSongID(first).value_or(""), "");
    EXPECT_EQ(pane().lastAlert().first, "PDF");
}

TEST(ScoreFolders, ResolveInsideFolderKeepsPathsBelowTheRoot) {
    orvane::testing::TemporaryDirectory dir;
    fs::create_directories(dir / "root" / "a");
    std::ofstream(dir / "root" / "a" / "b.pdf") << "x";
    std::ofstream(dir / "secret") << "x";
    // One link leads out of the root and one stays within it, so the cases can show that a link is
    // judged by where it ends.
    fs::create_symlink(dir / "secret", dir / "root" / "a" / "out");
    fs::create_symlink(dir / "root" / "a" / "b.pdf", dir / "root" / "in");
    // The expected paths are built on the canonical root because links are resolved in the
    // results, and the temporary folder may itself be reached through a link. The function is
    // given the root as it was made.
    const fs::path root = fs::canonical(dir / "root");
    // A leading slash makes no difference, and dots are worked out before the test for being
    // inside. The root itself and an empty path give no result. A path below the root whose file
    // does not exist still gives one, so finding out whether the file is there is left to the
    // caller.
    const struct {
        const char* stored;
        std::optional<fs::path> expected;
    } cases[] = {
        {"/a/b.pdf", root / "a" / "b.pdf"},
        {"a/b.pdf", root / "a" / "b.pdf"},
        {"/a/./c/../b.pdf", root / "a" / "b.pdf"},
        {"/in", root / "a" / "b.pdf"},
        {"/a/out", std::nullopt},
        {"/../secret", std::nullopt},
        {"/a/../../secret", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"/not/there.pdf", root / "not" / "there.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vesk::bramel::resolveInsideFolder(dir / "root", c.stored), c.expected) << c.stored;
    // The identifier is the value of "id" up to the next "&", with its slash kept. A URL without
    // an "id" gives an empty string.
    EXPECT_EQ(vesk::bramel::ScorePhotoLibrary::identifierOfAssetURL(
                  "assets-library://asset/asset.JPG?id=a/b.png&ext=JPG"),
              "a/b.png");
    EXPECT_EQ(vesk::bramel::ScorePhotoLibrary::identifierOfAssetURL("assets-library://asset/asset.JPG"), "");
}

TEST_F(ScoreViewerTest, FullScreenPdfOpensAtThePanesPageAndATapStoresThePageOnView) {
    showStored("/Scores/Ten.pdf", 3);
    pane().onTapGesture();
    auto full = pane().pdfPageViewController();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->view()->superview(), screen->window.get());
    EXPECT_EQ(full->view()->frame(), screen->window->bounds());
    screen->window->prepareForDisplay();
    // The index counts from 0 and the page label from 1, so the stored page 3 shows as "4".
    EXPECT_EQ(full->currentIndex(), 3u);
    EXPECT_EQ(full->contentViewController()->page(), "4");
    // Four turns take the index from 3 to 7. Each is settled before the next, so that a turn
    // starts from a page at rest.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(full->pageViewController()->turnPage(PageNavigationDirection::Forward, false));
        screen->settle();
    }
    EXPECT_EQ(full->currentIndex(), 7u);
    pane().onPdfFullScreenTapped();
    EXPECT_EQ(manager->documentCurrentPageWithSongID(first), 7u);
    EXPECT_NEAR(pane().scrollPicture().contentOffset().y, contentHeight() * 7 / 10, 1e-6);
    // The pane lets go of the full-screen controller at once, while its view leaves the window
    // after the closing animation. The local `full` keeps the controller alive so that this can be
    // checked.
    EXPECT_FALSE(pane().pdfPageViewController());
    screen->settle();
    EXPECT_EQ(full->view()->superview(), nullptr);
}

TEST_F(ScoreViewerTest, FullScreenPagesEndAtTheLastPageAndTurnBackToTheFirst) {
    auto full = BramelPdfPageViewController::initWithPDFAtPath(home.documentsPath("Five.pdf"));
    ASSERT_EQ(full->totalPages(), 5u);
    // The page is chosen before the view is put in the window, so the first layout already shows
    // the last page.
    full->moveToPage(4);
    screen->window->addSubview(full->view());
    full->view()->setFrame(screen->window->bounds());
    screen->window->prepareForDisplay();
    auto shown = full->contentViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->page(), "5");
    // Asking for a page after the last gives none and must leave the current index alone; the
    // question is not a turn.
    EXPECT_EQ(full->viewControllerAfter(*full->pageViewController(), *shown), nullptr);
    EXPECT_EQ(full->currentIndex(), 4u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(full->pageViewController()->turnPage(PageNavigationDirection::Reverse, false));
        screen->settle();
    }
    EXPECT_EQ(full->contentViewController()->page(), "1");
    EXPECT_EQ(full->currentIndex(), 0u);
    EXPECT_FALSE(full->pageViewController()->turnPage(PageNavigationDirection::Reverse, false));
    EXPECT_EQ(full->currentIndex(), 0u);

    // A page fitted to the height, zoomed to 2: the next zooms stay within 0.5 to 1.5.
    auto page = full->contentViewController();
    ASSERT_TRUE(page->scrollViewPdf());
    // The page is fitted to the 768-point window height: a scale of 768 / 792, about 0.97, and a
    // width of about 593.5.
    EXPECT_NEAR(page->scrollViewPdf()->frame().width(), 612.0 * 768 / 792, 1e-6);
    EXPECT_NEAR(page->scrollViewPdf()->PDFScale(), 768.0 / 792, 1e-9);
    page->zoomTo(2);
    EXPECT_DOUBLE_EQ(page->currentScale(), 2.0);
    // The zoom limits are relative to the current scale of 2: 2 * 0.5 = 1 and 2 * 1.5 = 3 keep the
    // total between 1 and 3. The zoom to 5 below is cut to 1.5 and so ends at 3.
    EXPECT_DOUBLE_EQ(page->scrollViewPdf()->minimumZoomScale(), 0.5);
    EXPECT_DOUBLE_EQ(page->scrollViewPdf()->maximumZoomScale(), 1.5);
    EXPECT_NEAR(page->scrollViewPdf()->PDFScale(), 2 * 768.0 / 792, 1e-9);
    EXPECT_TRUE(page->scrollViewPdf()->oldTiledPDFView());
    EXPECT_EQ(page->scrollViewPdf()->frame().width(), 1024.0);
    page->zoomTo(5); // limited: 3 in all
    EXPECT_DOUBLE_EQ(page->currentScale(), 3.0);
    // The window belongs to the fixture and outlives the controller made in this test, so the view
    // is taken out first.
    full->view()->removeFromSuperview();
}

class PhotoCloseCounter final : public vesk::bramel::BramelPhotoViewControllerDelegate {
public:
    void didClosePhotoView() override { ++closes; }
    int closes = 0;
};

TEST(ScorePhotoView, AFourByThreePictureFitsAndZoomsWithinOneToThree) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    QImage pixels(4000, 3000, QImage::Format_RGB32);
    pixels.fill(Qt::gray);
    auto photo = std::make_shared<BramelPhotoViewController>(Image(pixels, 1.0));
    auto closer = std::make_shared<PhotoCloseCounter>();
    photo->setDelegate(closer);
    window->addSubview(photo->view());
    photo->view()->setFrame(window->bounds());
    window->prepareForDisplay();
    // Picture and window are both 4 to 3, so one factor, 1024 / 4000 = 0.256, fills the window in
    // both directions.
    EXPECT_NEAR(photo->fittedSize().width, 1024, 1e-9);
    EXPECT_NEAR(photo->fittedSize().height, 768, 1e-9);
    EXPECT_NEAR(photo->fittedSize().width / 4000, 0.256, 1e-12);
    photo->zoomEnded(2);
    EXPECT_EQ(photo->scrollView()->frame(), Rect(0, 0, 1024, 768));
    EXPECT_EQ(photo->scrollView()->contentSize(), (Size{2048, 1536}));
    // Taken as a factor on the present 2, this would give 1.2. The expected 1.0 shows that 0.6 is
    // the whole scale, raised to the lower limit.
    photo->zoomEnded(0.6);
    EXPECT_DOUBLE_EQ(photo->currentScale(), 1.0);
    EXPECT_EQ(photo->scrollView()->frame(), Rect(0, 0, 1024, 768));
    orvane::testing::TouchDriver touch(*window, clock);
    touch.tap({500, 400});
    clock.advance(0.5);
    EXPECT_EQ(closer->closes, 1);
    EXPECT_EQ(photo->view()->superview(), window.get()); // only the delegate closes it
}

TEST_F(ScoreViewerTest, PhotosComeFromThePhotoFolderAndMissingSourcesAlert) {
    const fs::path pictures = home.home / "Pictures";
    fs::create_directories(pictures / "sets");
    QImage(4000, 3000, QImage::Format_RGB32)
        .save(QString::fromStdString((pictures / "sets" / "lead.png").string()));
    // The folder override is shared by the whole process, so it is set back to empty at the end of
    // the test.
    vesk::bramel::ScorePhotoLibrary::setFolderOverride(pictures);
    EXPECT_EQ(vesk::bramel::ScorePhotoLibrary::localIdentifiers(pictures),
              std::vector<std::string>{"sets/lead.png"});
    // The thumbnail screen beside the photos button; a tap on a picture picks it.
    pane().onPhotosButtonTouchUp();
    screen->settle();
    auto picker = std::dynamic_pointer_cast<NavigationController>(pane().imagePickerPhotoPopOverVc());
    ASSERT_TRUE(picker);
    const View& grid = *picker->viewControllers().front()->view()->subviews().front();
    ASSERT_EQ(grid.subviews().size(), 1u);
    orvane::testing::TouchDriver touch(*screen->window, screen->clock);
    // Converting to a null view gives window coordinates, which is what the touch driver needs to
    // hit the picture.
    touch.tap(grid.subviews().front()->convertRect(grid.subviews().front()->bounds(), nullptr).center());
    screen->settle();
    EXPECT_EQ(pane().presentedViewController(), nullptr);
    // Picking a photo stores type 3 and the path relative to the photo folder, with page 0.
    EXPECT_EQ(fields(first),
              std::make_tuple(std::uint64_t(3), std::string("sets/lead.png"), std::uint64_t(0)));
    ASSERT_TRUE(pane().imageCurrentPicture());
    // The picture is fitted to the visible height of 584, which makes it about 778.7 wide, more
    // than the 400-point pane, so it can be scrolled sideways.
    EXPECT_NEAR(pane().imageCurrentPicture()->frame().width(), 584.0 * 4 / 3, 1e-9);
    pane().onTapGesture();
    ASSERT_TRUE(pane().photoViewController());
    pane().didClosePhotoView();
    EXPECT_FALSE(pane().photoViewController());
    // Type 1 reads the "id" of its URL as a local identifier.
    manager->setCurrentSongID(second);
    EXPECT_FALSE(pane().imageCurrentPicture());
    manager->setDocumentType(second, 1);
    manager->setDocumentPath(second, "assets-library://asset/asset.PNG?id=sets/lead.png&ext=PNG");
    pane().syncWithSetListRecord();
    EXPECT_TRUE(pane().imageCurrentPicture());
    // An identifier that leads out of the folder shows nothing new.
    manager->setDocumentType(second, 3);
    manager->setDocumentPath(second, "../Documents/Five.pdf");
    // Puts an empty picture on screen first. If the identifier were followed, or the earlier photo
    // came back, the image checked below would not be null.
    pane().syncScrollPictureWithPictureImage(Image{});
    pane().syncWithSetListRecord();
    EXPECT_EQ(pane().imageCurrentPicture()->image().isNull(), true);

    pane().onCameraButtonTouchUp();
    EXPECT_EQ(pane().lastAlert(), std::make_pair(std::string("Camera"), std::string("Camera invalid.")));
    auto* alert = dynamic_cast<AlertController*>(screen->root->presentedViewController());
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions().front().title, "Close");
    // Runs the action's handler directly to close the alert, then settles, so that the next alert
    // is not presented over this one.
    alert->actions().front().handler();
    screen->settle();
    // A photo folder that does not exist is said to be missing (not unreadable), and creating it leads on
    // to the (empty) pictures.
    const fs::path missing = home.home / "no such folder";
    vesk::bramel::ScorePhotoLibrary::setFolderOverride(missing);
    pane().onPhotosButtonTouchUp();
    EXPECT_EQ(pane().lastAlert().first, "Photo Folder Missing");
    EXPECT_NE(pane().lastAlert().second.find("does not exist"), std::string::npos);
    EXPECT_NE(pane().lastAlert().second.find("photo_folder"), std::string::npos);
    screen->settle();
    auto* missingAlert = dynamic_cast<AlertController*>(screen->root->presentedViewController());
    ASSERT_NE(missingAlert, nullptr);
    EXPECT_EQ(missingAlert->title(), "Photo Folder Missing");
    ASSERT_EQ(missingAlert->actions().size(), 2u);
    EXPECT_EQ(missingAlert->actions()[0].title, "Create Folder");
    EXPECT_EQ(missingAlert->actions()[1].title, "Cancel");
    // Performs "Create Folder". The folder must exist afterwards, and the picker opens even though
    // there is nothing in it.
    missingAlert->performAction(0);
    screen->settle();
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_TRUE(std::dynamic_pointer_cast<NavigationController>(pane().imagePickerPhotoPopOverVc()));
    vesk::bramel::ScorePhotoLibrary::setFolderOverride({});
}

// ---- Notes ----

class SongNotesTest : public ::testing::Test {
protected:
    // As with the score pane, the first song stays current after the second is added, and the
    // notes pane is on screen before a test starts.
    void SetUp() override {
        manager = home.makeManager();
        first = manager->currentSongID();
        second = manager->addNewSongRecord();
        screen = std::make_unique<PaneScreen<BramelCommentViewController>>(home, *manager);
    }
    BramelCommentViewController& pane() { return *screen->pane; }
    SetListHome home;
    std::unique_ptr<BramelSetListDataManager> manager;
    BramelSetListDataManager::SongID first = 0, second = 0;
    std::unique_ptr<PaneScreen<BramelCommentViewController>> screen;
};

TEST_F(SongNotesTest, EveryKeystrokeIsStoredAndSurvivesASwitchOfSongs) {
    auto& editor = pane().textViewComment();
    EXPECT_EQ(editor.frame(), Rect(8, 8, 400, 584));
    EXPECT_TRUE(editor.becomeFirstResponder());
    // The keys go in through the window, which passes them to the focused editor. The manager is
    // read with no settling in between, so the text must be stored with each key.
    for (const char* key : {"C", "o", "d", "a"})
        screen->window->dispatchKey({KeyInput::Key::Character, key});
    EXPECT_EQ(manager->commentWithSongID(first).value_or(""), "Coda");
    screen->window->dispatchKey({KeyInput::Key::Backspace, ""});
    EXPECT_EQ(manager->commentWithSongID(first).value_or(""), "Cod");
    manager->setCurrentSongID(second);
    EXPECT_EQ(editor.text(), "");
    EXPECT_EQ(manager->commentWithSongID(second).value_or(""), ""); // the replacement is not written back
    // The last letter takes two bytes in UTF-8. Deleting backwards must remove both, or half a
    // character would be left in the stored notes.
    editor.insertText("Bridge \xC3\xA9");
    editor.deleteBackward();
    EXPECT_EQ(manager->commentWithSongID(second).value_or(""), "Bridge ");
    manager->setCurrentSongID(first);
    EXPECT_EQ(editor.text(), "Cod");
    // Ending editing goes back to the first line and stores the text.
    editor.setContentOffset({0, 30});
    editor.resignFirstResponder();
    EXPECT_EQ(editor.contentOffset(), (Point{0, 0}));
}

TEST_F(SongNotesTest, ImportReplacesTheNotesAndAFileThatIsNotUtf8KeepsThem) {
    manager->setComment(first, "old notes");
    pane().syncWithSetListRecord();
    // Binary mode writes the bytes as given, so the line break and the multi-byte character can be
    // compared exactly after the import.
    std::ofstream(home.documentsPath("set.txt"), std::ios::binary) << "Intro \xE2\x99\xAA\nOutro";
    std::ofstream(home.documentsPath("latin1.txt"), std::ios::binary) << "Caf\xE9 cr\xE8me";
    pane().onTextFileButtonTouchUp();
    ASSERT_TRUE(pane().popoverDocumentVc());
    screen->settle();
    pane().didSelectedItemUrl(home.documentsPath("set.txt"));
    EXPECT_EQ(manager->commentWithSongID(first).value_or(""), "Intro \xE2\x99\xAA\nOutro");
    EXPECT_EQ(pane().textViewComment().text(), "Intro \xE2\x99\xAA\nOutro");
    screen->settle();
    EXPECT_FALSE(pane().popoverDocumentVc());

    pane().onTextFileButtonTouchUp();
    screen->settle();
    pane().didSelectedItemUrl(home.documentsPath("latin1.txt"));
    // The Latin-1 file has 0xE9 followed by a space, which is not valid UTF-8. The import is
    // refused as a whole and the notes from the earlier file stay.
    EXPECT_EQ(manager->commentWithSongID(first).value_or(""), "Intro \xE2\x99\xAA\nOutro");
    EXPECT_EQ(pane().lastAlert().first, "Text");
    screen->settle();
    // The document popover closes after a refused file too, which leaves room for the alert.
    EXPECT_FALSE(pane().popoverDocumentVc());
    EXPECT_NE(dynamic_cast<AlertController*>(screen->root->presentedViewController()), nullptr);

    std::string error;
    // Four kinds of invalid UTF-8: an overlong form, an encoded surrogate, a value above U+10FFFF
    // and a sequence cut off at the end of the file.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xE2\x82"}) {
        std::ofstream(home.documentsPath("bad.txt"), std::ios::binary) << bad;
        EXPECT_FALSE(BramelCommentViewController::readUtf8Text(home.documentsPath("bad.txt"), error)) << bad;
    }
}

TEST_F(SongNotesTest, ThePlaceholderFadesOverAQuarterSecondOnTheSteppedClock) {
    auto& editor = pane().textViewComment();
    screen->window->prepareForDisplay();
    auto label = editor.placeHolderLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->tag(), 999);
    EXPECT_EQ(label->text(), "Notes");
    EXPECT_DOUBLE_EQ(label->alpha(), 1.0);
    const double start = screen->clock.clock().now();
    editor.insertText("x");
    // The label's own alpha changes at once, while the layer's presentation opacity runs towards
    // it. The wide tolerance halfway leaves room for an easing curve; the end value has to be
    // exact.
    EXPECT_DOUBLE_EQ(label->alpha(), 0.0);
    EXPECT_NEAR(label->layer().presentationOpacity(start + 0.125), 0.5, 0.2);
    EXPECT_NEAR(label->layer().presentationOpacity(start + 0.25), 0.0, 1e-9);
    // Lets the fade out finish before the text is emptied, so that the fade in starts from an
    // invisible label.
    screen->settle(0.3);
    editor.deleteBackward();
    const double again = screen->clock.clock().now();
    EXPECT_DOUBLE_EQ(label->alpha(), 1.0);
    EXPECT_LT(label->layer().presentationOpacity(again + 0.05), 0.5);
    EXPECT_NEAR(label->layer().presentationOpacity(again + 0.25), 1.0, 1e-9);
}

TEST(SongNotesPage, TheSetListPageOfATabletHoldsTheNotesAndScorePanes) {
    SetListHome home;
    auto manager = home.makeManager();
    UiTestClock clock;
    vesk::bramel::BramelAppScreens screens;
    // The page factory has to be in place before the registration, which builds on it: this plain
    // page has no children of its own, and the panes found below were added to it.
    screens.setListPage = [](const vesk::bramel::BramelAppContext&) {
        return std::make_shared<ViewController>();
    };
    vesk::bramel::RegisterScoreScreens(screens);
    vesk::bramel::BramelAppContext context;
    context.setLists = manager.get();
    Device::setIdiom(UserInterfaceIdiom::Pad);
    auto page = screens.setListPage(context);
    // Asking for the view loads it, and the children are counted after that.
    page->view();
    ASSERT_EQ(page->children().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<BramelCommentViewController>(page->children()[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<BramelScoreViewerViewController>(page->children()[2]));
    // The same registered factory must add no panes on a phone. The idiom is process-wide, so it
    // is put back to the pad for the tests that follow.
    Device::setIdiom(UserInterfaceIdiom::Phone);
    auto phonePage = screens.setListPage(context);
    phonePage->view();
    EXPECT_EQ(phonePage->children().size(), 0u);
    Device::setIdiom(UserInterfaceIdiom::Pad);
}

} // namespace
