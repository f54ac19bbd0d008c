// The voicing editor's value control: resolutions, the step as the truth, the switch tap, linear and
// rotary dragging with synthetic touches on a stepped clock, and its three looks against golden pictures.
#include "app/voicing/BramelVEValueControl.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "platform/ui/HeadlessHost.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

struct VeEventLog {
    std::vector<std::uint32_t> events;
    void attach(Control& c) {
        c.addTarget(
            this, [this](Control&, std::uint32_t e) { events.push_back(e); }, ControlEvent::AllEvents);
    }
    int count(std::uint32_t e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

struct VeValueControlFixture : ::testing::Test {
    UiTestClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 400, 400));
    std::shared_ptr<BramelVEValueControl> control =
        std::make_shared<BramelVEValueControl>(Rect(100, 100, 100, 100));
    TouchDriver touch{*window, clock};
    VeEventLog log;
    const Point centre{150, 150};

    void SetUp() override {
        PXSliderButton::setTrackingMode(0);
        window->addSubview(control);
        log.attach(*control);
    }
    void TearDown() override { PXSliderButton::setTrackingMode(0); }
};

TEST(VoicingValueControl, ResolutionsAndTheStepModel) {
    UiTestClock clock;
    struct Case {
        std::int64_t resolution;
        std::int64_t expected;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{3, 3}, Case{200, 200}}) {
        BramelVEValueControl control(Rect(0, 0, 60, 60));
        control.setKnobResolution(c.resolution);
        EXPECT_EQ(control.knobResolution(), c.expected) << c.resolution;
        EXPECT_FLOAT_EQ(control.knobStepSize(), 1.0f / static_cast<float>(c.expected - 1));
    }
    BramelVEValueControl control(Rect(0, 0, 60, 60));
    control.setKnobResolution(40); // lowers the valid resolution with it
    EXPECT_EQ(control.knobValidResolution(), 40);
    control.setKnobValidResolution(300); // raises the resolution with it
    EXPECT_EQ(control.knobResolution(), 300);
    control.setKnobValidResolution(1);
    EXPECT_EQ(control.knobValidResolution(), 2);
    EXPECT_EQ(control.knobResolution(), 300);

    control.setKnobResolution(2000);
    control.setValue(0.5f);
    EXPECT_EQ(control.intValue(), 1000);
    EXPECT_FLOAT_EQ(control.value(), 1000.0f / 1999.0f);

    // changeValue clamps and reports only real changes.
    VeEventLog log;
    log.attach(control);
    EXPECT_TRUE(control.changeValue(5000));
    EXPECT_EQ(control.intValue(), 1999);
    EXPECT_FALSE(control.changeValue(1999));
    EXPECT_EQ(log.count(ControlEvent::ValueChanged), 1);
    control.setValue(0.25f);
    EXPECT_EQ(log.events.size(), 1u) << "setValue sends nothing";

    control.setMode(1);
    EXPECT_FLOAT_EQ(control.starAngle(), -90.0f);
    control.setMode(2);
    EXPECT_FLOAT_EQ(control.starAngle(), 135.0f);
}

TEST_F(VeValueControlFixture, SwitchTapsStepUpAndWrapWithoutDragging) {
    control->setKnobResolution(4);
    control->setValue(0);
    const std::vector<std::int64_t> expected{1, 2, 3, 0, 1};
    for (std::int64_t step : expected) {
        log.events.clear();
        touch.down(centre);
        touch.wait(0.05);
        touch.move({150, 100});
        touch.wait(0.05);
        touch.move({150, 60}); // a drag is no drag on a switch
        EXPECT_TRUE(log.events.empty());
        touch.up({150, 60});
        EXPECT_EQ(control->intValue(), step);
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.count(ControlEvent::TouchDown), 0);
        EXPECT_EQ(log.count(ControlEvent::TouchUpInside), 0);
        EXPECT_EQ(log.events.back(), ControlEvent::ValueChanged);
        for (std::uint32_t e : log.events)
            EXPECT_EQ(e, ControlEvent::ValueChanged);
    }
    // Fewer reachable steps than steps: the tap wraps after the last reachable one.
    control->setKnobResolution(8);
    control->setKnobValidResolution(3);
    control->setValue(CParameter::RegulateFromInt(2, 8, 0));
    touch.tap(centre);
    EXPECT_EQ(control->intValue(), 0);
}

TEST_F(VeValueControlFixture, LinearDragFirstMoveSlowAccumulationAndZeroTimeSteps) {
    control->setKnobResolution(128);
    control->setValue(0.5f);
    const std::int64_t start = control->intValue();
    touch.down(centre);
    EXPECT_EQ(log.count(ControlEvent::TouchDown), 1);
    touch.wait(0.1);
    touch.move({150, 50}); // the first move only records
    EXPECT_EQ(control->intValue(), start);

    // Slow moves: each adds about a third of a step, together they move it.
    Point p{150, 50};
    int movesBeforeStep = 0;
    while (control->intValue() == start && movesBeforeStep < 50) {
        touch.wait(0.05);
        p.y -= 4;
        touch.move(p);
        ++movesBeforeStep;
    }
    EXPECT_GT(movesBeforeStep, 1) << "one slow move should stay within its step";
    EXPECT_EQ(control->intValue(), start + 1);

    // A move at the same instant leaves everything finite and unchanged; its distance counts later.
    const std::int64_t before = control->intValue();
    p.y -= 20;
    touch.move(p);
    EXPECT_TRUE(std::isfinite(control->dragValue()));
    EXPECT_EQ(control->intValue(), before);
    touch.wait(0.1);
    p.y -= 1;
    touch.move(p);
    EXPECT_GT(control->intValue(), before);

    touch.up(p);
    EXPECT_EQ(log.count(ControlEvent::TouchUpInside), 1);
    EXPECT_FALSE(control->isTracking());

    // A fast upward flick of the finger reaches the top and stops there.
    touch.down(centre);
    touch.wait(0.01);
    touch.move(centre);
    touch.wait(0.01);
    touch.move({150, -300});
    EXPECT_EQ(control->intValue(), 127);
    EXPECT_FLOAT_EQ(control->dragValue(), 1.0f);
    touch.up({150, -300});
}

TEST_F(VeValueControlFixture, RotaryQuadrantsDeadBandAndFirstChange) {
    PXSliderButton::setTrackingMode(1);
    control->setKnobResolution(101);
    control->setValue(0.5f);
    // Lower left straight into lower right: past the start.
    touch.down({120, 180});
    touch.wait(0.05);
    touch.move({120, 180});
    touch.wait(0.05);
    touch.move({180, 180});
    EXPECT_EQ(control->intValue(), 0);
    touch.up({180, 180});
    // And back: past the end.
    touch.down({180, 180});
    touch.wait(0.05);
    touch.move({180, 180});
    touch.wait(0.05);
    touch.move({120, 180});
    EXPECT_EQ(control->intValue(), 100);
    touch.up({120, 180});

    // The first change is averaged with the current step: at the top (step 50) from step 100 gives 75.
    touch.down({150, 100});
    touch.wait(0.05);
    touch.move({150, 100});
    touch.wait(0.05);
    touch.move({150, 101});
    EXPECT_EQ(control->intValue(), 75);
    touch.wait(0.05);
    touch.move({150, 100});
    EXPECT_EQ(control->intValue(), 50);
    // Within a quarter of the width of the centre nothing happens.
    touch.wait(0.05);
    touch.move({200, 150}); // straight right: three quarters of the sweep past its start
    EXPECT_EQ(control->intValue(), 83);
    const auto events = log.events.size();
    touch.wait(0.05);
    touch.move({150, 130});
    EXPECT_EQ(control->intValue(), 83);
    EXPECT_EQ(log.events.size(), events);
    touch.up({150, 130});
}

TEST_F(VeValueControlFixture, ATouchBegunOutsideSendsNothing) {
    control->setKnobResolution(128);
    // The touch reaches the control but lies outside its rectangle (as when a larger area forwards it).
    TouchEvent event;
    auto t = std::make_shared<Touch>();
    t->windowLocation = {20, 20};
    t->view = control;
    TouchSet set{t};
    control->touchesBegan(set, event);
    EXPECT_FALSE(control->isTracking());
    event.timestamp = 1;
    t->windowLocation = {20, 10};
    control->touchesMoved(set, event);
    event.timestamp = 2;
    t->windowLocation = {20, 0};
    control->touchesMoved(set, event);
    control->touchesEnded(set, event);
    control->touchesCancelled(set, event);
    EXPECT_TRUE(log.events.empty());

    // A tracked touch that is cancelled sends touch-cancel.
    touch.down(centre);
    touch.cancel(centre);
    EXPECT_EQ(log.count(ControlEvent::TouchCancel), 1);
}

TEST(VoicingValueControlGolden, StylesAtThreeValues) {
    UiTestClock clock;
    const Color backdrop = Color::rgb255(41, 42, 47, 1);
    struct Style {
        const char* name;
        std::int64_t mode;
        std::int64_t resolution;
        float secondary;
    };
    for (const Style s : {Style{"switch", 0, 4, 0}, Style{"selector", 2, 128, 0},
                          Style{"knob", 0, 2000, 0.4f}, Style{"centred", 1, 2000, -0.3f}}) {
        for (const auto& [value, tag] :
             std::vector<std::pair<float, const char*>>{{0.0f, "0"}, {0.5f, "half"}, {1.0f, "1"}}) {
            BramelVEValueControl control(Rect(0, 0, 60, 60));
            control.setHoleRadius(22);
            control.setKnobColor(Color::rgb255(255, 0, 0));
            control.setTintColor(Color::rgb255(226, 71, 43));
            control.setKnobResolution(s.resolution);
            control.setMode(s.mode);
            control.setSecondaryValue(s.secondary);
            control.setValue(value);
            const QImage image = renderView(control, 2.0, backdrop);
            const std::string name = std::string("ve_value_") + s.name + "_" + tag;
            const std::string problem = orvane::testing::compareWithGolden(image, name);
            EXPECT_TRUE(problem.empty()) << problem;
        }
    }
}

} // namespace
