// The package preview box: its motion on the stepped clock, enabling and disabling, the art split into
// spine and cover, and the proportions before both the name and the size are known.
#include "app/store/BramelShopItemViewController.h"
#include "platform/ui/Clock.h"
#include "platform/ui/GraphicsContext.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <numbers>

namespace {

using namespace vesk::morv;
namespace ui = orvane::platform::ui;

// The motion is a pure function of clock time once viewDidAppear has started it: a turn takes 16
// seconds, and the box rises to 0.2 at the half turn and sinks again in the second half.
TEST(PackageBox, MotionRisesAndTurnsOnTheClock) {
    orvane::testing::UiTestClock clock;
    BramelShopItemViewController box;
    box.view()->setFrame({0, 0, 300, 300});
    box.viewDidAppear(false);
    // Times count from the start, not from the row before. The last row lies past one full turn:
    // 20 - 16 = 4, so it must read the same as the row for 4 seconds.
    const struct {
        double t, y, rotation;
    } cases[] = {{0, 0, 0},
                 {4, 0.1, std::numbers::pi / 2},
                 {8, 0.2, std::numbers::pi},
                 {12, 0.1, 1.5 * std::numbers::pi},
                 {20, 0.1, std::numbers::pi / 2}};
    double at = 0;
    for (const auto& c : cases) {
        // The clock takes a step, not a time, so the previous row's time is subtracted; going from
        // 12 to 20 advances by 8.
        clock.advance(c.t - at);
        at = c.t;
        const PackageBoxPose pose = box.model().pose(ui::uiClock().now());
        EXPECT_NEAR(pose.y, c.y, 1e-9) << "t = " << c.t;
        EXPECT_NEAR(pose.rotation, c.rotation, 1e-9) << "t = " << c.t;
    }
}

TEST(PackageBox, DisablingDimsAndStopsEnablingRestarts) {
    orvane::testing::UiTestClock clock;
    BramelShopItemViewController box;
    box.view()->setFrame({0, 0, 300, 300});
    box.viewDidAppear(false);
    clock.advance(3.0);
    box.setEnabled(false);
    EXPECT_DOUBLE_EQ(box.view()->alpha(), 0.2);
    const PackageBoxPose stopped = box.model().pose(ui::uiClock().now());
    // Shows that the box had turned before it was stopped; at zero rotation the frozen pose below
    // would prove nothing.
    EXPECT_GT(stopped.rotation, 0.0);
    clock.advance(5.0);
    EXPECT_EQ(box.model().pose(ui::uiClock().now()).rotation, stopped.rotation);
    EXPECT_EQ(box.model().pose(ui::uiClock().now()).y, stopped.y);
    box.setEnabled(true);
    EXPECT_DOUBLE_EQ(box.view()->alpha(), 1.0);
    // Enabling starts the turn over from zero and does not resume at the angle where the box
    // stopped.
    EXPECT_EQ(box.model().pose(ui::uiClock().now()).rotation, 0.0);
    clock.advance(4.0);
    EXPECT_NEAR(box.model().pose(ui::uiClock().now()).rotation, std::numbers::pi / 2, 1e-9);
    // The same value again changes nothing: the box keeps moving from where it is.
    box.setEnabled(true);
    EXPECT_NEAR(box.model().pose(ui::uiClock().now()).rotation, std::numbers::pi / 2, 1e-9);
}

TEST(PackageBox, ArtIsCutIntoSpineAndCover) {
    QImage pixels(800, 100, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is used.
    QPainter(&pixels).fillRect(0, 0, 100, 100, Qt::red);
    PackageBoxModel model;
    // The fourth number is the spine's share of the art's width: 0.125 of 800 pixels gives 100 for
    // the spine and leaves 700 for the cover. The cut is counted in pixels, although at scale 2
    // the image is 400 points wide.
    model.apply({2.304f, 2.983f, 0.517f, 0.125f}, ui::Image(pixels, 2.0));
    ASSERT_TRUE(model.faces().has_value());
    EXPECT_EQ(model.spineArt().pixelWidth(), 100);
    EXPECT_EQ(model.coverArt().pixelWidth(), 700);
    // The last spine column and the first cover column together pin the cut to the exact pixel.
    EXPECT_EQ(model.spineArt().pixels().pixelColor(99, 50), QColor(Qt::red));
    EXPECT_EQ(model.coverArt().pixels().pixelColor(0, 50), QColor(Qt::blue));
    EXPECT_NEAR(model.chamferRadius(), 0.517 * 0.05, 1e-6);
    using F = PackageBoxFace;
    EXPECT_EQ(*model.faces(), (std::array<F, 6>{F::Cover, F::Spine, F::Cover, F::Spine, F::White, F::White}));

    // A null image still yields faces, all of them white, and the cover art of the previous call
    // must be gone.
    model.apply({2.304f, 2.983f, 0.517f, 0.125f}, ui::Image());
    EXPECT_EQ(*model.faces(), (std::array<F, 6>{F::White, F::White, F::White, F::White, F::White, F::White}));
    EXPECT_TRUE(model.coverArt().isNull());
}

TEST(PackageBox, ProportionsWaitForBothNameAndSize) {
    orvane::testing::UiTestClock clock;
    BramelShopItemViewController box;
    // The size is held back while the name is unknown, so the model still shows its default
    // proportions and has no faces.
    box.setPackageBoxSize({2.304f, 2.983f, 0.517f, 0.1953125f});
    EXPECT_EQ(box.model().size(), (StorePackageBoxSize{2.1f, 2.9f, 0.45f, 1.0f / 3.0f}));
    EXPECT_FALSE(box.model().faces().has_value());
    box.setPackageName("A package without art");
    EXPECT_EQ(box.model().size(), (StorePackageBoxSize{2.304f, 2.983f, 0.517f, 0.1953125f}));
    ASSERT_TRUE(box.model().faces().has_value());
    EXPECT_EQ((*box.model().faces())[0], PackageBoxFace::White);
}

TEST(PackageBox, DrawsTheBoxInItsSquare) {
    orvane::testing::UiTestClock clock;
    BramelShopItemViewController box;
    box.setPackageName("No art");
    box.setPackageBoxSize({2.304f, 2.983f, 0.517f, 0.1953125f});
    box.view()->setFrame({0, 0, 200, 200});
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has ended before the pixels are read.
        QPainter painter(&image);
        ui::GraphicsContext context(painter);
        box.view()->draw(context, box.view()->bounds());
    }
    // The front faces the camera and is lit: the centre is bright, the corners are empty.
    EXPECT_GT(qGray(image.pixel(100, 100)), 150);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
}

} // namespace
