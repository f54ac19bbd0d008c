// Value pop-ups: bubble reuse, placement, size, fade timings and removal.
#include "controls/PXHovastoKnob.h"
#include "controls/PXSliderButton.h"
#include "controls/TooltipView.h"
#include "platform/ui/Window.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {
struct TooltipFixture : ::testing::Test {
    UiTestClock clock;
    std::shared_ptr<View> screen = std::make_shared<View>(Rect(0, 0, 1024, 768));
    std::shared_ptr<View> knob = std::make_shared<View>(Rect(400, 300, 60, 60));
    std::shared_ptr<View> topKnob = std::make_shared<View>(Rect(100, 4, 60, 60));
    TooltipView tooltip{screen};
    void SetUp() override {
        screen->addSubview(knob);
        screen->addSubview(topKnob);
    }
    void show(View& control, const std::string& value, const std::string& desc = "Cutoff") {
        tooltip.setFrame(tooltip.convertFrame(control).integral());
        tooltip.setValueDisplay(value, desc);
    }
};

TEST_F(TooltipFixture, QuickUpdatesReuseOneBubbleAndFadeInOnce) {
    show(*knob, "12");
    auto bubble = tooltip.currentView();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->frame(), Rect(395, 295, 70, 70));
    const Animation* fadeIn = bubble->backgroundView().layer().animationForKey("fadeIn");
    ASSERT_NE(fadeIn, nullptr);
    const double begin = fadeIn->beginTime;
    EXPECT_DOUBLE_EQ(fadeIn->duration, TooltipSubView::kFadeInSeconds);
    clock.advance(0.05);
    show(*knob, "13");
    EXPECT_EQ(tooltip.views().size(), 1u);
    EXPECT_EQ(tooltip.currentView(), bubble);
    EXPECT_DOUBLE_EQ(bubble->backgroundView().layer().animationForKey("fadeIn")->beginTime, begin);
    EXPECT_EQ(bubble->valueLabel().text(), "13");
    // The bubble sits above the control and is centred on it.
    const Rect b = bubble->backgroundView().frame();
    EXPECT_NEAR(b.midX(), bubble->bounds().midX(), 1e-9);
    EXPECT_NEAR(b.maxY(), 0, 1e-9);
}

TEST_F(TooltipFixture, ABubbleNearTheTopGoesBelowAndIsNeverNarrowerThanItsHeightRule) {
    show(*topKnob, "7", "");
    auto bubble = tooltip.currentView();
    const Rect b = bubble->backgroundView().frame();
    EXPECT_NEAR(b.minY(), bubble->bounds().maxY(), 1e-9);
    EXPECT_TRUE(bubble->descriptionLabel().isHidden());
    EXPECT_GT(b.width(), b.height());
    const double textHeight = bubble->valueLabel().frame().height();
    EXPECT_GE(bubble->valueLabel().frame().width(), 1.6 * textHeight - 1e-9);
}

TEST_F(TooltipFixture, FadesOutAfterTheHoldTimeAndLeavesAtTheNextChange) {
    show(*knob, "12");
    auto bubble = tooltip.currentView();
    clock.advance(0.49);
    EXPECT_FALSE(bubble->isTooltipHidden());
    clock.advance(0.02);
    EXPECT_TRUE(bubble->isTooltipHidden());
    const Animation* fade = bubble->backgroundView().layer().animationForKey("fadeOut");
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->duration, TooltipSubView::kFadeOutSeconds);
    EXPECT_EQ(bubble->backgroundView().alpha(), 0);
    EXPECT_EQ(bubble->superview(), screen.get()); // stays until the manager removes it
    show(*topKnob, "3");                          // another control: the faded bubble is reused
    EXPECT_EQ(tooltip.currentView(), bubble);
    EXPECT_FALSE(bubble->isTooltipHidden());
    // A second bubble for another control while the first shows; when the first fades, the next change
    // anywhere removes it.
    show(*knob, "5");
    EXPECT_EQ(tooltip.views().size(), 2u);
    auto second = tooltip.currentView();
    clock.advance(0.6);
    show(*topKnob, "4");
    EXPECT_EQ(tooltip.views().size(), 1u);
    tooltip.hide();
    EXPECT_TRUE(tooltip.views().empty());
    EXPECT_EQ(second->superview(), nullptr);
}

TEST_F(TooltipFixture, TextsBeforeAnyFrameDoNothing) {
    tooltip.setValueDisplay("1", "x");
    EXPECT_TRUE(tooltip.views().empty());
    tooltip.setHoldTime(2.0);
    show(*knob, "1");
    clock.advance(1.0);
    EXPECT_FALSE(tooltip.currentView()->isTooltipHidden());
}

// A knob that shows its bubble on touch-down and on every change, as the panels and the master-effect
// section do: the bubble stays however long the finger rests on the knob, and fades the hold time
// after the release.
TEST(TooltipHeld, ABubbleStaysWhileItsKnobIsHeldAndFadesAfterTheRelease) {
    UiTestClock clock;
    const Rect frame(100, 100, 60, 60);
    const std::vector<std::pair<const char*, std::shared_ptr<VYControl>>> knobs{
        {"panel knob", std::make_shared<PXSliderButton>(frame)},
        {"effect knob", std::make_shared<PXHovastoKnob>(frame)}};
    for (const auto& [name, knob] : knobs) {
        auto window = std::make_shared<Window>(Rect(0, 0, 400, 400));
        window->addSubview(knob);
        TooltipView tooltip(window);
        knob->addTarget(
            nullptr,
            [&tooltip](Control& c, std::uint32_t) {
                tooltip.setFrame(tooltip.convertFrame(c).integral());
                tooltip.setValueDisplay("5.0", "Level");
            },
            ControlEvent::TouchDown | ControlEvent::ValueChanged);
        TouchDriver touch(*window, clock);
        // The clock goes in small steps, as frames pass.
        auto wait = [&touch](double seconds) {
            for (double t = 0; t < seconds - 1e-9; t += 0.02)
                touch.wait(0.02);
        };
        const Point centre{130, 130};
        touch.down(centre);
        auto bubble = tooltip.currentView();
        ASSERT_TRUE(bubble) << name;
        wait(3.0); // resting on the knob, nothing changes
        EXPECT_FALSE(bubble->isTooltipHidden()) << name;
        touch.move({130, 110});
        wait(1.0);
        EXPECT_FALSE(bubble->isTooltipHidden()) << name;
        touch.up({130, 110});
        wait(tooltip.style().holdTime - 0.06);
        EXPECT_FALSE(bubble->isTooltipHidden()) << name << ": fades only the hold time after the release";
        wait(TooltipSubView::kReleaseCheckSeconds + 0.1);
        EXPECT_TRUE(bubble->isTooltipHidden()) << name;
    }
}

} // namespace
