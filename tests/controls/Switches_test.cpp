// Multi-state switches, LED rows and the integer value field.
#include "controls/BramelSlideValueButton.h"
#include "controls/KnobValueFormatter.h"
#include "controls/PXToggleLeds.h"
#include "controls/PXToggleSwitch.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/ViewController.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// Drives multi-state controls in small windows, either with synthetic touches or by calling
// sendActions directly, and compares their values, lit LEDs and reported events. Handlers added
// through addTarget count or record what is sent, so the tests can tell a user's change from a
// silent one made in code. Flat grey pictures from this helper stand for states, their brightness
// setting one apart from another. The later tests turn to lifetimes: which actions survive when a
// row, view or controller that registered them is destroyed.
Image solid(double grey) {
    return renderImage({10, 10}, 1, [grey](GraphicsContext& g) {
        g.fillRect({0, 0, 10, 10}, Color::white(grey, 1));
    });
}

} // namespace

TEST(ToggleSwitch, EveryTouchDownAdvancesTheStateAndShowsItsPicture) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 200));
    auto toggle = std::make_shared<PXToggleSwitch>(Rect(10, 10, 40, 40));
    window->addSubview(toggle);
    TouchDriver touch(*window, clock);
    std::vector<float> values;
    std::vector<std::uint32_t> events;
    // Listening to AllEvents records the order of events as well as the values; the value is read
    // inside the handler, so it must already be updated when ValueChanged is sent.
    toggle->addTarget(
        nullptr,
        [&](Control& c, std::uint32_t e) {
            events.push_back(e);
            if (e == ControlEvent::ValueChanged)
                values.push_back(static_cast<PXToggleSwitch&>(c).value());
        },
        ControlEvent::AllEvents);
    const std::vector<Image> three{solid(0.1), solid(0.5), solid(0.9)};
    toggle->setToggleImages(three);
    // With three states, 0.5 * 3 = 1.5 falls in bin 1. This call is silent: values later holds the
    // two taps and nothing for 0.5.
    toggle->setValue(0.5f);
    EXPECT_EQ(toggle->currentState(), 1);
    EXPECT_TRUE(toggle->imageLayer().contents().sameAs(three[1]));
    for (int i = 0; i < 2; ++i) {
        touch.tap({20, 20});
    }
    // From state 1 the first tap goes to state 2, reported as 2 / (3 - 1) = 1.0, and the second
    // wraps to state 0, reported as 0.0.
    EXPECT_EQ(values, (std::vector<float>{1.0f, 0.0f}));
    // Value-changed comes before the platform's own touch-down.
    EXPECT_EQ(events[0], ControlEvent::ValueChanged);
    EXPECT_EQ(events[1], ControlEvent::TouchDown);
    // n equal bins: with three states 0.3 shows state 0.
    toggle->setValue(0.3f);
    EXPECT_EQ(toggle->currentState(), 0);
    // Two pictures alternate 0, 1, 0.
    toggle->setToggleImages({solid(0.1), solid(0.9)});
    toggle->setValue(0.0f);
    // Drops the two values recorded with three pictures, so the comparison below sees only the
    // next three taps.
    values.clear();
    for (int i = 0; i < 3; ++i) {
        touch.tap({20, 20});
    }
    EXPECT_EQ(values, (std::vector<float>{1.0f, 0.0f, 1.0f}));
}

// A value worked out as state / (states - 1) would be 0 / 0 with a single picture, which is NaN in
// floating point. The tap must therefore leave the value at plain zero when there are fewer than
// two states.
TEST(ToggleSwitch, NoPictureOrOnePictureStaysAtZeroWithoutANumberError) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 200));
    auto toggle = std::make_shared<PXToggleSwitch>(Rect(10, 10, 40, 40));
    window->addSubview(toggle);
    TouchDriver touch(*window, clock);
    // The order matters: the pass with one picture runs last, so the check after the loop sees
    // that picture still on the layer.
    for (std::size_t pictures : {0u, 1u}) {
        std::vector<Image> images(pictures, solid(0.5));
        toggle->setToggleImages(images);
        toggle->setValue(0.0f);
        touch.tap({20, 20});
        EXPECT_EQ(toggle->value(), 0.0f) << pictures;
        EXPECT_FALSE(std::isnan(toggle->value()));
    }
    EXPECT_FALSE(toggle->imageLayer().contents().isNull()); // keeps showing its one picture
    // Titles become pictures at the size of the bounds and the screen's scale.
    toggle->setToggleStrings({"ON", "OFF"});
    // ASSERT rather than EXPECT, because the next lines index the first picture and must not run
    // on an empty list.
    ASSERT_EQ(toggle->numberOfStates(), 2);
    EXPECT_EQ(toggle->toggleImages()[0].size(), (Size{40, 40}));
    EXPECT_EQ(toggle->toggleImages()[0].scale(), 2.0);
}

TEST(LedRows, ButtonPressesCycleTheLitLedAndFollowTheSwitch) {
    UiTestClock clock;
    // Plain buttons serve as LEDs, since the row only needs controls whose selected flag it can
    // set.
    auto makeLeds = [](int n) {
        std::vector<std::shared_ptr<Control>> leds;
        for (int i = 0; i < n; ++i)
            leds.push_back(std::make_shared<Button>(Rect(0, 0, 10, 10)));
        return leds;
    };
    // Turns the row into one character per LED, first LED on the left, so "100" means that only
    // state 0 is lit.
    auto lit = [](const std::vector<std::shared_ptr<Control>>& leds) {
        std::string s;
        for (auto& l : leds)
            s += l->isSelected() ? '1' : '0';
        return s;
    };
    PXToggleLeds row;
    auto button = std::make_shared<Button>(Rect(0, 0, 10, 10));
    row.setButton(button);
    auto three = makeLeds(3);
    row.setLeds(three);
    // Setting the LEDs lights state 0 at once, before any press.
    EXPECT_EQ(lit(three), "100");
    int changed = 0;
    row.addTarget(
        nullptr, [&](Control&, std::uint32_t) { ++changed; }, ControlEvent::ValueChanged);
    std::string seen;
    for (int i = 0; i < 3; ++i) {
        // Sending TouchDown straight to the button reaches the row's action without a window or a
        // hit test.
        button->sendActions(ControlEvent::TouchDown);
        seen += lit(three) + " ";
    }
    EXPECT_EQ(seen, "010 001 100 ");
    EXPECT_EQ(changed, 3);
    // 0.3 * (3 - 1) = 0.6 rounds to state 1. PXToggleSwitch uses equal bins instead and puts the
    // same 0.3 in state 0, so the two mappings are not interchangeable.
    row.setValue(0.3f); // nearest state
    EXPECT_EQ(row.current(), 1);
    row.setLeds(three); // resets to 0 without an event
    EXPECT_EQ(row.current(), 0);
    // Still 3 after both setValue and setLeds: only button presses have sent ValueChanged here.
    EXPECT_EQ(changed, 3);
    // One LED: two states, lit in state 1.
    auto one = makeLeds(1);
    row.setLeds(one);
    EXPECT_EQ(row.numberOfStates(), 2);
    button->sendActions(ControlEvent::TouchDown);
    EXPECT_EQ(lit(one), "1");
    button->sendActions(ControlEvent::TouchDown);
    EXPECT_EQ(lit(one), "0");
    // A new button takes the action away from the old one.
    auto other = std::make_shared<Button>(Rect(0, 0, 10, 10));
    row.setButton(other);
    // The LED is off before this press, so a connection left on the old button would show up as
    // "1".
    button->sendActions(ControlEvent::TouchDown);
    EXPECT_EQ(lit(one), "0");

    auto toggle = std::make_shared<PXToggleSwitch>(Rect(0, 0, 10, 10));
    toggle->setToggleImages({solid(0.1), solid(0.9)});
    PXToggleSwitchLeds follow;
    // Here the button is itself a switch with its own state, and the row mirrors that state rather
    // than counting presses.
    follow.setButton(toggle);
    auto two = makeLeds(2);
    follow.setLeds(two);
    EXPECT_EQ(lit(two), "10");
    int followed = 0;
    follow.addTarget(
        nullptr, [&](Control&, std::uint32_t) { ++followed; }, ControlEvent::ValueChanged);
    auto window = std::make_shared<Window>(Rect(0, 0, 50, 50));
    window->addSubview(toggle);
    TouchDriver touch(*window, clock);
    // A real touch is needed because the switch has to advance first; the row then lights the
    // second LED and sends one ValueChanged of its own.
    touch.tap({5, 5});
    EXPECT_EQ(lit(two), "01");
    EXPECT_EQ(followed, 1);
    // The link works both ways: setting the row's value also writes it to the switch.
    follow.setValue(0.0f);
    EXPECT_EQ(toggle->value(), 0.0f);
    EXPECT_EQ(lit(two), "10");
}

TEST(SlideValueButton, ClampsFormatsAndStepsByTheArrowRate) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 200));
    auto field = std::make_shared<BramelSlideValueButton>(Rect(0, 0, 240, 44));
    window->addSubview(field);
    int changed = 0;
    field->addTarget(
        nullptr, [&](Control&, std::uint32_t) { ++changed; }, ControlEvent::ValueChanged);
    field->setMinValue(4200);
    // The resolution counts values, not steps, so the range is 4200 to 4200 + 401 - 1 = 4600, and
    // 5000 is clamped to 4600.
    field->setResolution(401);
    field->setIncButtonRate(10);
    EXPECT_FALSE(field->hasValueLabel());
    field->setValue(5000);
    EXPECT_EQ(field->value(), 4600);
    EXPECT_FALSE(field->incButton().isEnabled());
    EXPECT_TRUE(field->decButton().isEnabled());
    field->touchUpInc(); // at the maximum: unchanged, still reported
    EXPECT_EQ(field->value(), 4600);
    // One event, from the arrow call; the clamped setValue before it sent none.
    EXPECT_EQ(changed, 1);
    // An arrow step starts from the multiple of the rate at or below the value. 4405 counts as
    // 4400, so up gives 4410 and down gives 4390, not 4400.
    field->setValue(4405);
    field->touchUpInc();
    EXPECT_EQ(field->value(), 4410);
    field->setValue(4405);
    field->touchUpDec();
    EXPECT_EQ(field->value(), 4390);
    // The formatter shows tenths: the stored integer 4400 reads "440.0".
    field->setFormatter(std::make_shared<MasterTuneKnobValueFormatter>());
    field->setValue(4400);
    EXPECT_EQ(field->valueLabel().text(), "440.0");
    // Without a formatter: a sign when the range goes below zero.
    BramelSlideValueButton offset(Rect(0, 0, 100, 40));
    offset.setMinValue(-12);
    // 25 values from -12 end at +12. Because the minimum is negative, positive values get an
    // explicit plus sign.
    offset.setResolution(25);
    offset.setValue(3);
    EXPECT_EQ(offset.displayText(), "+3");
    offset.setValue(-2);
    EXPECT_EQ(offset.displayText(), "-2");
    // The arrow buttons answer touch-up-inside through the field.
    TouchDriver touch(*window, clock);
    field->setValue(4400);
    // x = 200 lies on the increment arrow near the right end of the 240-point field, so one tap
    // adds a step of 10.
    touch.tap({200, 20});
    EXPECT_EQ(field->value(), 4410);
}

TEST(SlideValueButton, DragsIgnoreScreenUpdatesAndFlicksStepByOne) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 200));
    auto field = std::make_shared<BramelSlideValueButton>(Rect(0, 0, 240, 44));
    window->addSubview(field);
    TouchDriver touch(*window, clock);
    field->setValue(64);
    touch.down({120, 22}); // the strip between the arrows
    touch.wait(0.05);
    // 15 points in 0.05 s counts as a flick, which adds exactly one (64 to 65) however far the
    // finger went.
    touch.up({135, 22}); // a quick move to the right
    EXPECT_EQ(field->value(), 65);
    touch.down({120, 22});
    // While a finger is down, values set from code must not pull the number away from under it.
    field->setValue(10); // ignored while dragging
    EXPECT_EQ(field->value(), 65);
    // Holding longer than the flick above makes the following moves a drag, whose steps depend on
    // speed.
    touch.wait(0.13);
    touch.move({120, 22});
    // Ten moves at about 2.9 each take 65 to roughly 94, so the bound of 90 below leaves room for
    // rounding. The finger ends at y = -18, above the field, and tracking must carry on there.
    for (int i = 0; i < 10; ++i) {
        touch.wait(1.0 / 60);
        touch.move({120, 22.0 - 4 * (i + 1)}); // 240 points per second upwards: about 2.9 per move
    }
    EXPECT_GE(field->value(), 90);
    EXPECT_TRUE(field->trackingKnob());
    touch.wait(0.2);
    touch.up({120, -20});
    EXPECT_FALSE(field->trackingKnob());
}

TEST(LedRows, ASwitchThatOutlivesItsLedRowNoLongerCallsIntoIt) {
    // A screen keeps the switch but drops the LED row: the row's action leaves with it, so touching the
    // switch afterwards changes the switch and calls nothing that is gone.
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 200));
    auto toggle = std::make_shared<PXToggleSwitch>(Rect(10, 10, 40, 40));
    toggle->setToggleImages({solid(0.1), solid(0.9)});
    window->addSubview(toggle);
    auto leds = std::vector<std::shared_ptr<Control>>{std::make_shared<Button>(Rect(0, 0, 8, 8)),
                                                      std::make_shared<Button>(Rect(0, 0, 8, 8))};
    // Both ways of owning a row are tried, because cleanup that relied on a shared pointer to the
    // row would miss the one on the stack.
    for (auto& stackRow : {false, true}) {
        if (stackRow) {
            PXToggleSwitchLeds row; // on the stack, not held by a shared pointer
            row.setButton(toggle);
            row.setLeds(leds);
        } else {
            auto row = std::make_shared<PXToggleSwitchLeds>();
            row->setButton(toggle);
            row->setLeds(leds);
            // Tapping while the row is alive proves that it was connected; otherwise the zero
            // action count below would mean little.
            TouchDriver(*window, clock).tap({30, 30});
            EXPECT_TRUE(leds[1]->isSelected());
        }
        // The row went out of scope at the end of the branch above, so its action must be gone
        // before the next touch.
        EXPECT_EQ(toggle->actionCount(), 0u);
        const float before = toggle->value();
        // With two states each tap flips the value, so a difference shows that the switch still
        // works alone.
        TouchDriver(*window, clock).tap({30, 30});
        EXPECT_NE(toggle->value(), before);
    }
}

TEST(ControlTargets, ActionsOfDestroyedViewsAndControllersAreDroppedOthersStay) {
    UiTestClock clock;
    auto button = std::make_shared<Button>(Rect(0, 0, 10, 10));
    int viewCalls = 0, controllerCalls = 0, guardedCalls = 0, plainCalls = 0;
    auto target = std::make_shared<View>();
    auto controller = std::make_shared<ViewController>();
    // Stands for the lifetime of an owner that is neither a view nor a controller.
    auto token = std::make_shared<int>(0);
    button->addTarget(
        target.get(), [&](Control&, std::uint32_t) { ++viewCalls; }, ControlEvent::TouchUpInside);
    button->addTarget(
        controller.get(), [&](Control&, std::uint32_t) { ++controllerCalls; }, ControlEvent::TouchUpInside);
    // The target is the address of an int, which tells nothing about lifetime, so the weak pointer
    // to the token decides when this action ends.
    button->addTarget(
        &guardedCalls, [&](Control&, std::uint32_t) { ++guardedCalls; }, ControlEvent::TouchUpInside,
        std::weak_ptr<const void>(token));
    // With no target and no guard, nothing can expire, and this action stays for the life of the
    // button.
    button->addTarget(
        nullptr, [&](Control&, std::uint32_t) { ++plainCalls; }, ControlEvent::TouchUpInside);
    button->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(button->actionCount(), 4u);
    target.reset();
    controller.reset();
    token.reset();
    // The count falls from 4 to 1 as soon as the owners are gone, without waiting for another
    // send.
    EXPECT_EQ(button->actionCount(), 1u);
    button->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(viewCalls, 1);
    EXPECT_EQ(controllerCalls, 1);
    EXPECT_EQ(guardedCalls, 1);
    EXPECT_EQ(plainCalls, 2);
    // An action that removes its own control from the tree while the control runs it.
    auto window = std::make_shared<Window>(Rect(0, 0, 100, 100));
    auto doomed = std::make_shared<Button>(Rect(0, 0, 50, 50));
    window->addSubview(doomed);
    int after = 0;
    doomed->addTarget(
        nullptr, [](Control& c, std::uint32_t) { c.removeFromSuperview(); }, ControlEvent::TouchUpInside);
    // Must still run although the action before it has taken the button out of the window.
    doomed->addTarget(
        nullptr, [&](Control&, std::uint32_t) { ++after; }, ControlEvent::TouchUpInside);
    std::weak_ptr<Button> weak = doomed;
    // Leaves the view tree as the button's owner, so the removal inside the first action gives up
    // that reference in the middle of the send.
    doomed.reset();
    TouchDriver(*window, clock).tap({10, 10});
    EXPECT_EQ(after, 1);
    // Whatever kept the button alive during the send must let go of it afterwards.
    EXPECT_TRUE(weak.expired());
}
