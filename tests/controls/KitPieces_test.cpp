// The touch panel, the popover root view and the variation cell.
#include "controls/BramelFlatMultiVariationCell.h"
#include "controls/BramelTouchPanel.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace orvane::platform::ui;
using orvane::testing::UiTestClock;

namespace {
// Keeps each call as a pair of type and location, in the order received, so the test can check
// order and content together.
struct PanelLog : BramelTouchPanelDelegate {
    std::vector<std::pair<std::uint32_t, Point>> calls;
    void touchPanelTouched(BramelTouchPanel&, Point location, std::uint32_t type) override {
        calls.push_back({type, location});
    }
};
} // namespace

TEST(TouchPanel, HandsEveryTouchToItsDelegateAndSwallowsThem) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    // Stays empty as long as the panel lets nothing through: the control that fills it spans the
    // window and listens for all events, and the panel is added after it, on top.
    std::vector<std::uint32_t> behind;
    auto under = std::make_shared<Control>(Rect(0, 0, 300, 300));
    under->addTarget(
        nullptr, [&](Control&, std::uint32_t e) { behind.push_back(e); }, ControlEvent::AllEvents);
    window->addSubview(under);
    auto panel = std::make_shared<BramelTouchPanel>(Rect(100, 100, 100, 100));
    window->addSubview(panel);
    auto delegate = std::make_shared<PanelLog>();
    panel->setDelegate(delegate);
    // Two fingers at once: two began calls in one batch, in the batch's order.
    window->dispatchTouches({{1, TouchPhase::Began, {110, 120}}, {2, TouchPhase::Began, {150, 160}}}, 1.0);
    // Only finger 1 is in this batch; finger 2 stays down, unreported, until the next one.
    window->dispatchTouches({{1, TouchPhase::Moved, {115, 125}}}, 1.1);
    window->dispatchTouches({{1, TouchPhase::Ended, {115, 125}}, {2, TouchPhase::Cancelled, {150, 160}}},
                            1.2);
    // Two began, one moved and two ending touches make five calls; a batch is not merged into one.
    ASSERT_EQ(delegate->calls.size(), 5u);
    EXPECT_EQ(delegate->calls[0].first, 1u);
    // Locations arrive in the panel's own coordinates: window point (110, 120) less the panel's
    // origin (100, 100) is (10, 20).
    EXPECT_EQ(delegate->calls[0].second, (Point{10, 20}));
    EXPECT_EQ(delegate->calls[1].second, (Point{50, 60}));
    // The type is 1 for began, 0 for moved and 2 for ended.
    EXPECT_EQ(delegate->calls[2].first, 0u);
    EXPECT_EQ(delegate->calls[3].first, 2u);
    EXPECT_EQ(delegate->calls[4].first, 2u); // cancelled reads as ended
    EXPECT_TRUE(behind.empty());
    // With its delegate gone the panel swallows touches silently.
    delegate.reset();
    window->dispatchTouches({{3, TouchPhase::Began, {110, 120}}, {3, TouchPhase::Ended, {110, 120}}}, 2.0);
    EXPECT_TRUE(behind.empty());

    BramelPopoverRootView root(Rect(0, 0, 100, 100));
    // Layout is settled first, so that the flag seen after the new insets can only come from them.
    root.layoutIfNeeded();
    EXPECT_FALSE(root.needsLayout());
    root.setSafeAreaInsets({10, 0, 0, 0});
    EXPECT_TRUE(root.needsLayout());
}

TEST(VariationCell, ColoursFollowTheSelectedState) {
    UiTestClock clock;
    BramelFlatMultiVariationCell cell(TableViewCellStyle::Default, "variation");
    cell.setFrame({0, 0, 200, 30});
    cell.layoutIfNeeded();
    // The inner view keeps the full width and leaves 2 points free above and below: 30 - 2 * 2 =
    // 26.
    EXPECT_EQ(cell.cellView().frame(), Rect(0, 2, 200, 26));
    EXPECT_EQ(cell.cellLabel().font().name(), "New X Digital tfb");
    cell.setSelected(false, false);
    EXPECT_EQ(cell.cellView().backgroundColor(), Color::rgb255(94, 172, 204, 1));
    EXPECT_EQ(cell.cellLabel().textColor(), Color::rgb255(31, 91, 124, 1));
    EXPECT_DOUBLE_EQ(cell.cellLabel().layer().shadowOpacity(), 0.9);
    // The same cell is switched over, so selecting must replace each colour and take the label's
    // shadow away, not merely set them on a fresh cell.
    cell.setSelected(true, false);
    EXPECT_EQ(cell.cellView().backgroundColor(), Color::rgb255(34, 91, 124, 1));
    EXPECT_EQ(cell.cellLabel().textColor(), Color::rgb255(152, 228, 238, 1));
    EXPECT_DOUBLE_EQ(cell.cellLabel().layer().shadowOpacity(), 0);
}
