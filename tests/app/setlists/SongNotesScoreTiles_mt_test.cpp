// The score preview's tiles are drawn by worker threads that share one page cache and one document:
// a preview destroyed, or taken out of its scroll view, while tiles are being drawn stops its workers
// and lets nothing reach the dead view; several previews of one file draw side by side.
#include "app/setlists/ScorePageViews.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace orvane::platform::ui;
using vesk::bramel::BramelPDFPreviewView;
using vesk::bramel::ScorePdfDocument;

TEST(SongNotesScoreTiles, APreviewDestroyedWhileItsTilesAreDrawnStaysClean) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    ASSERT_TRUE(ScorePdfDocument::writeNumberedPdf(dir / "Twenty.pdf", 20, {612, 792}));
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 400, 1200));
    window->addSubview(scroll);
    for (int round = 0; round < 6; ++round) {
        auto preview = BramelPDFPreviewView::initWithURL(dir / "Twenty.pdf", *scroll);
        ASSERT_EQ(preview->numberOfPages(), 20u);
        scroll->setContentSize(preview->bounds().size);
        scroll->setContentOffset({0, 300.0 * round});
        scroll->addSubview(preview); // asks for the visible tiles
        EXPECT_GT(preview->tilesPending(), 0u);
        if (round % 2 == 0)
            preview->removeFromSuperview(); // detaches its tiles first
        else
            scroll->setContentOffset({0, 0});
        // Let a few tiles arrive for the odd rounds, then drop the preview with work still queued.
        orvane::platform::foundation::RunLoop::main().runFor(std::chrono::milliseconds(5));
        preview.reset();
        const auto views = scroll->subviews();
        for (const auto& v : views)
            v->removeFromSuperview();
    }
    // Whatever the workers sent on finds no view.
    orvane::platform::foundation::RunLoop::main().runFor(std::chrono::milliseconds(50));
    clock.advance(0.5);
}

TEST(SongNotesScoreTiles, TwoPreviewsOfOneFileDrawTheirTilesSideBySide) {
    orvane::testing::UiTestClock clock;
    orvane::testing::TemporaryDirectory dir;
    ASSERT_TRUE(ScorePdfDocument::writeNumberedPdf(dir / "Ten.pdf", 10, {612, 792}));
    auto window = std::make_shared<Window>(Rect(0, 0, 1024, 768));
    std::vector<std::shared_ptr<BramelPDFPreviewView>> previews;
    for (int i = 0; i < 2; ++i) {
        auto scroll = std::make_shared<ScrollView>(Rect(i * 500.0, 0, 400, 700));
        window->addSubview(scroll);
        auto preview = BramelPDFPreviewView::initWithURL(dir / "Ten.pdf", *scroll);
        scroll->setContentSize(preview->bounds().size);
        scroll->addSubview(preview);
        previews.push_back(preview);
    }
    orvane::platform::foundation::RunLoop::main().runUntil(std::chrono::seconds(30), [&] {
        return previews[0]->tilesPending() == 0 && previews[1]->tilesPending() == 0;
    });
    for (const auto& p : previews) {
        EXPECT_EQ(p->tilesPending(), 0u);
        EXPECT_EQ(p->tilesShown(), 4u);
        EXPECT_EQ(p->pageCache().renderCount(1), 1u); // two tiles of page 1, drawn once
    }
}

} // namespace
