// Gestures of the knobs and sliders with synthetic touches on a stepped clock: start delay and priming
// move, the speed rule of vertical drags, the centre dead zone, one-finger turning, flicks, event masks.
#include "controls/BramelObliqueSlider.h"
#include "controls/KnobGesture.h"
#include "controls/PXHovastoKnob.h"
#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "platform/ui/ImageRenderer.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// Counts each control event a control sends.
struct EventLog {
    std::map<std::uint32_t, int> counts;
    std::vector<bool> trackingAtTouchUp;
    void attach(Control& c) {
        c.addTarget(
            this,
            [this](Control& sender, std::uint32_t e) {
                ++counts[e];
                if (e == ControlEvent::TouchUpInside)
                    trackingAtTouchUp.push_back(sender.isTracking());
            },
            ControlEvent::AllEvents);
    }
    int operator[](std::uint32_t e) const {
        auto it = counts.find(e);
        return it == counts.end() ? 0 : it->second;
    }
};

struct KnobFixture : ::testing::Test {
    UiTestClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 400, 400));
    std::shared_ptr<PXSliderButton> knob = std::make_shared<PXSliderButton>(Rect(100, 100, 100, 100));
    TouchDriver touch{*window, clock};
    EventLog log;
    const Point centre{150, 150};

    void SetUp() override {
        PXSliderButton::setTrackingMode(0);
        window->addSubview(knob);
        log.attach(*knob);
    }
    void TearDown() override { PXSliderButton::setTrackingMode(0); }
    // Touch-down at the centre, then moves every `dt` seconds by `dy` points (upwards positive).
    void drag(int moves, double dy, double dt, double delay = 0.13) {
        touch.down(centre);
        touch.wait(delay);
        touch.move(centre); // primes
        Point p = centre;
        for (int i = 0; i < moves; ++i) {
            touch.wait(dt);
            p.y -= dy;
            touch.move(p);
        }
        touch.wait(0.2);
        touch.up(p);
    }
};

// The mouse wheel over a knob: one step per notch (away from the user raises it), each turn bracketed
// like a touch so a host sees a gesture; a touch pad's small movements add up; a knob that cannot take
// the turn passes it on to the scroll view it lies in.
TEST_F(KnobFixture, TheMouseWheelTurnsTheKnobAStepPerNotch) {
    knob->changeValue(64);
    log.counts.clear();
    const double notch = PXSliderButton::kWheelPointsPerStep;
    struct Turn {
        double dy;
        std::int32_t step;
        int touchDowns;
    };
    for (const Turn& t :
         {Turn{-notch, 65, 1}, Turn{-3 * notch, 68, 2}, Turn{2 * notch, 66, 3}, Turn{-notch * 0.4, 66, 3},
          Turn{-notch * 0.7, 67, 4}, Turn{-1000 * notch, 127, 5}}) {
        EXPECT_TRUE(window->dispatchWheel(centre, 0, t.dy));
        EXPECT_EQ(knob->intValue(), t.step) << t.dy;
        EXPECT_EQ(log[ControlEvent::TouchDown], t.touchDowns) << t.dy;
        EXPECT_EQ(log[ControlEvent::TouchUpInside], t.touchDowns) << t.dy;
    }
    EXPECT_EQ(log[ControlEvent::ValueChanged], 5);

    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 400, 400));
    scroll->setContentSize({400, 2000});
    auto inner = std::make_shared<PXSliderButton>(Rect(100, 100, 100, 100));
    scroll->addSubview(inner);
    auto other = std::make_shared<Window>(Rect(0, 0, 400, 400));
    other->addSubview(scroll);
    inner->changeValue(10);
    inner->setEnabled(false);
    EXPECT_TRUE(other->dispatchWheel(centre, 0, notch));
    EXPECT_EQ(inner->intValue(), 10);
    EXPECT_GT(scroll->contentOffset().y, 0.0);
}

TEST_F(KnobFixture, MovesWithinTheStartDelayAndThePrimingMoveChangeNothing) {
    knob->setValue(0.5f);
    touch.down(centre);
    for (int i = 1; i <= 5; ++i) { // fast moves, all inside the first 0.12 s
        touch.wait(0.02);
        touch.move({150, 150 - 30.0 * i});
    }
    touch.wait(0.03);
    touch.move({150, 0}); // first move after the delay: primes only
    EXPECT_EQ(knob->value(), 0.5f);
    EXPECT_TRUE(knob->isTracking());
    touch.wait(0.2);
    touch.up({150, 0});
    EXPECT_EQ(log[ControlEvent::TouchDown], 1);
    EXPECT_EQ(log[ControlEvent::ValueChanged], 0);
    EXPECT_EQ(log[ControlEvent::TouchUpInside], 1);
    EXPECT_FALSE(knob->isTracking());
}

TEST_F(KnobFixture, VerticalDragNeedsAboutNinetyNinePointsPerSecondAt128Steps) {
    // Below the threshold the knob stays however far the finger goes; above it, it moves by the square
    // of the speed.
    knob->setValue(CParameter::RegulateFromInt(64, 128, 0)); // on a step, so half a step moves it
    drag(100, 1.5, 1.0 / 60.0);                              // 90 points per second
    EXPECT_EQ(knob->intValue(), 64);
    EXPECT_EQ(log[ControlEvent::ValueChanged], 0);
    drag(10, 2.0, 1.0 / 60.0); // 120 points per second: d = 0.857, one step per move
    EXPECT_EQ(knob->intValue(), 74);
    drag(1, 10.0, 1.0 / 60.0); // 600 points per second: d = 4.29, 18.4 steps
    EXPECT_EQ(knob->intValue(), 92);
    // Downwards moves the other way; the value stays within its range.
    drag(5, -40.0, 1.0 / 60.0);
    EXPECT_EQ(knob->intValue(), 0);
    EXPECT_EQ(knob->value(), 0.0f);
}

TEST_F(KnobFixture, AMouseDragTurnsTheKnobAtAnySpeedUpwardsOrSideways) {
    // The same 90-points-per-second drag that leaves the knob under a finger turns it under the mouse,
    // and a drag to the right turns it up as a drag upwards does; to the left, down.
    touch.setType(TouchType::Pointer);
    knob->setValue(CParameter::RegulateFromInt(64, 128, 0));
    drag(100, 1.5, 1.0 / 60.0);
    const int afterSlowDrag = knob->intValue();
    EXPECT_GT(afterSlowDrag, 64 + 10);
    EXPECT_GT(log[ControlEvent::ValueChanged], 10);
    auto sideways = [this](double dx) {
        touch.down(centre);
        touch.wait(0.13);
        touch.move(centre); // primes
        Point p = centre;
        for (int i = 0; i < 30; ++i) {
            touch.wait(1.0 / 60.0);
            p.x += dx;
            touch.move(p);
        }
        touch.up(p);
    };
    sideways(2.0);
    const int afterRight = knob->intValue();
    EXPECT_GT(afterRight, afterSlowDrag);
    sideways(-2.0);
    EXPECT_LT(knob->intValue(), afterRight);
}

TEST_F(KnobFixture, CentreDeadZoneHoldsTheCentreStepAndStillReachesTheEnds) {
    knob->setCenterDeadZone(16);
    knob->setValue(0.0f);
    // With a dead zone the travel counts from touch-down, so a slow drag moves the knob.
    std::vector<std::int32_t> steps;
    touch.down(centre);
    touch.wait(0.13);
    touch.move(centre);
    for (int y = 1; y <= 400; ++y) {
        touch.wait(0.05);
        touch.move({150, 150.0 - y * 0.5});
        steps.push_back(knob->intValue());
    }
    touch.up({150, -50});
    const auto held = std::count(steps.begin(), steps.end(), 64);
    EXPECT_GT(held, 16); // the centre step holds over Z + 1 steps of travel
    EXPECT_EQ(steps.back(), 127);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    // The fold itself, step by step (128 steps, Z = 16: 144 positions).
    for (auto [w, expected] :
         std::vector<std::pair<int, int>>{{63, 63}, {64, 64}, {79, 64}, {80, 64}, {81, 65}, {143, 127}}) {
        const float candidate = CParameter::RegulateFromInt(w, 144, 0);
        EXPECT_EQ(KnobGesture::foldDeadZone(candidate, 128, 16), expected) << w;
    }
}

TEST_F(KnobFixture, RotaryTurningOfAThreeStepKnobChangesFifteenDegreesEitherSideOfTheTop) {
    PXSliderButton::setTrackingMode(1);
    knob->setKnobResolution(3);
    EXPECT_EQ(knob->knobAngle(3), 60);
    struct Case {
        double degreesFromTop;
        int step;
    }; // clockwise from straight up
    for (const Case& c :
         {Case{-40, 0}, Case{-20, 0}, Case{-10, 1}, Case{0, 1}, Case{10, 1}, Case{20, 2}, Case{60, 2}}) {
        knob->setValue(0.5f);
        const double a = (c.degreesFromTop - 90) * M_PI / 180;
        const Point p{centre.x + 40 * std::cos(a), centre.y + 40 * std::sin(a)};
        touch.down({150, 110});
        touch.wait(0.13);
        touch.move({150, 110});
        touch.wait(0.02);
        touch.move(p);
        EXPECT_EQ(knob->intValue(), c.step) << c.degreesFromTop;
        touch.wait(0.2);
        touch.up(p);
    }
    // A touch near the centre is ignored.
    knob->setValue(0.0f);
    touch.down({150, 110});
    touch.wait(0.13);
    touch.move({150, 110});
    touch.move({170, 140});
    EXPECT_EQ(knob->intValue(), 0);
    touch.up({170, 140});
}

TEST_F(KnobFixture, RotaryJumpGuardPinsTheEndsAcrossTheBottomGap) {
    PXSliderButton::setTrackingMode(1);
    knob->setValue(0.1f);
    touch.down({120, 190}); // lower left
    touch.wait(0.13);
    touch.move({120, 190});
    touch.move({125, 195});
    const auto before = knob->intValue();
    touch.move({180, 190}); // straight across to the lower right: held at the minimum
    EXPECT_EQ(knob->intValue(), 0);
    EXPECT_LE(before, 10);
    touch.move({185, 195});
    EXPECT_EQ(knob->intValue(), 0);
    touch.up({185, 195});
}

TEST_F(KnobFixture, FlicksMoveOneStepAndShortStillTouchesOnlyEndTheTouch) {
    knob->setValue(0.5f);
    struct Case {
        Point end;
        int expected;
    };
    for (const Case& c : {Case{{165, 150}, 65}, Case{{135, 150}, 63}, Case{{150, 130}, 65},
                          Case{{150, 170}, 63}, Case{{155, 155}, 64}}) {
        knob->setValue(0.5f);
        touch.down(centre);
        touch.wait(0.05);
        touch.up(c.end);
        EXPECT_EQ(knob->intValue(), c.expected);
    }
    EXPECT_EQ(log[ControlEvent::TouchUpInside], 5);
    EXPECT_EQ(log[ControlEvent::ValueChanged], 4);
    // Large ranges flick by ten, onto multiples of ten above the minimum.
    EXPECT_EQ(KnobGesture::flickStep(4413, {0, 100}, {0, 80}, 0.05, 400, 4200), 4420);
    EXPECT_EQ(KnobGesture::flickStep(4413, {0, 100}, {0, 120}, 0.05, 400, 4200), 4400);
    EXPECT_EQ(KnobGesture::flickStep(4413, {0, 100}, {0, 80}, 0.2, 400, 4200), 4413);
}

TEST_F(KnobFixture, TouchesOutsideTheHitRectangleAndCancelsAndProgrammaticSets) {
    knob->setFrame({100, 100, 200, 200}); // the hit rectangle stays as it was at creation
    touch.down({250, 250});
    EXPECT_FALSE(knob->isTracking());
    touch.up({250, 250});
    knob->setValue(0.25f); // programmatic: no event, also while tracking
    touch.down(centre);
    knob->setValue(0.75f);
    touch.cancel(centre);
    EXPECT_EQ(log[ControlEvent::TouchDown], 1);
    EXPECT_EQ(log[ControlEvent::TouchCancel], 1);
    EXPECT_EQ(log[ControlEvent::ValueChanged], 0);
    EXPECT_EQ(log[ControlEvent::TouchUpInside], 0);
}

TEST(FilmStrip, FramesCutFromTheStripWithBoundsSortingAndCache) {
    UiTestClock clock;
    PXSliderButton knob(Rect(0, 0, 40, 40));
    // A strip of 10 frames 4 pixels high plus 3 remainder rows; each frame filled with its index.
    QImage strip(8, 43, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 43; ++y)
        for (int x = 0; x < 8; ++x)
            strip.setPixel(x, y, qRgb(y / 4, 0, 0));
    knob.setImageResolution(0); // ignored
    EXPECT_EQ(knob.imageResolution(), 128);
    knob.setImageResolution(10);
    EXPECT_EQ(knob.imageBoundMax(), 9);
    knob.setAnimatingImages(Image(strip));
    EXPECT_EQ(knob.imageWidth(), 8);
    EXPECT_EQ(knob.imageHeight(), 4); // the 3 remainder rows are lost
    knob.setKnobResolution(5);
    struct Case {
        float value;
        int frame;
    };
    for (const Case& c : {Case{0, 0}, Case{0.25f, 2}, Case{0.5f, 4}, Case{0.75f, 6}, Case{1, 9}}) {
        knob.setValue(c.value);
        knob.updateCurrentImage();
        const Image& shown = knob.knobLayer().contents();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(qRed(shown.pixels().pixel(0, 0)), c.frame) << c.value;
    }
    knob.setImageBoundMin(2);
    knob.setImageBoundMax(5);
    knob.setValue(1);
    knob.updateCurrentImage();
    EXPECT_EQ(qRed(knob.knobLayer().contents().pixels().pixel(0, 0)), 5);
    EXPECT_EQ(knob.knobLayer().opacity(), 1.0);
    knob.setEnabled(false);
    knob.updateCurrentImage();
    EXPECT_EQ(knob.knobLayer().opacity(), 0.7);
    // Sorting other than 0 and 1 cuts nothing; a frame past the strip gives nothing.
    EXPECT_TRUE(knob.filmStrip().createCropImage(11).isNull());
    knob.setImageSorting(2);
    knob.filmStrip().updateSizeParam();
    EXPECT_TRUE(knob.filmStrip().createCropImage(0).isNull());
    EXPECT_EQ(knob.filmStrip().croppedImages()->size(), 10u);
    knob.setKnobResolution(1);
    EXPECT_EQ(knob.knobResolution(), 2);
}

TEST(VectorKnob, SlowDragsAddUpAndTheFirstTurnGoesHalfway) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    auto knob = std::make_shared<PXHovastoKnob>(Rect(50, 50, 100, 100));
    window->addSubview(knob);
    TouchDriver touch(*window, clock);
    PXSliderButton::setTrackingMode(0);
    knob->setValue(0.5f);
    EXPECT_EQ(knob->intValue(), 64);
    // 0.1 points per move at 60 moves a second: the drag value keeps its fraction between moves.
    touch.down({100, 100});
    touch.wait(0.13);
    touch.move({100, 100});
    double y = 100;
    int moves = 0;
    while (knob->intValue() == 64 && moves < 60 * 30) {
        touch.wait(1.0 / 60);
        y -= 0.1;
        touch.move({100, y});
        ++moves;
    }
    touch.up({100, y});
    EXPECT_EQ(knob->intValue(), 65);
    EXPECT_GT(moves, 60); // takes seconds, not a single move
    EXPECT_FLOAT_EQ(knob->value(), CParameter::RegulateFromInt(65, 128, 0));
    // Turning: the far side moves only halfway on the first turn.
    PXSliderButton::setTrackingMode(1);
    knob->setValue(0.0f);
    touch.down({100, 60});
    touch.wait(0.13);
    touch.move({100, 60});
    touch.move({100.0 + 40 * std::cos(M_PI / 4), 100.0 + 40 * std::sin(M_PI / 4)}); // lower right: step 127
    EXPECT_EQ(knob->intValue(), 63);
    touch.move({100.0 + 41 * std::cos(M_PI / 4), 100.0 + 41 * std::sin(M_PI / 4)});
    EXPECT_EQ(knob->intValue(), 127);
    touch.up({129, 129});
    PXSliderButton::setTrackingMode(0);
    // The bipolar look starts its wedge at the top.
    knob->setMode(1);
    EXPECT_EQ(knob->starAngle(), 270);
    knob->setMode(0);
    EXPECT_EQ(knob->starAngle(), 270);
}

// A steady drag of many small moves travels as far as the speed rule gives: the drag value runs on
// through every step it reaches instead of starting again from that step, so moves of a fraction of a
// step neither get lost nor count as whole steps. One value-changed per step; the step holds after
// release.
TEST(VectorKnob, ASteadyDragOfSmallMovesTravelsAsFarAsTheSpeedRuleGives) {
    struct Case {
        const char* name;
        std::int64_t resolution;
        bool velocity;
        std::int64_t start;
        double dy; // points per move, upwards positive
        double dt; // seconds between moves
        int moves;
    };
    const Case cases[] = {
        {"120 points in 4 s", 128, true, 20, 1.0, 1.0 / 30, 120},
        {"downwards at 60 points a second", 128, true, 100, -1.0, 1.0 / 60, 90},
        {"11 steps, 30 points a second", 11, true, 2, 1.0, 1.0 / 30, 300},
        {"without the speed rule", 128, false, 10, 1.0, 1.0 / 30, 40},
    };
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 300));
    TouchDriver touch(*window, clock);
    PXSliderButton::setTrackingMode(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto knob = std::make_shared<PXHovastoKnob>(Rect(50, 50, 100, 100));
        window->addSubview(knob);
        EventLog log;
        log.attach(*knob);
        knob->setKnobResolution(c.resolution);
        knob->setUsingVelocity(c.velocity);
        const auto res = static_cast<std::int32_t>(c.resolution);
        knob->setValue(CParameter::RegulateFromInt(static_cast<std::int32_t>(c.start), res, 0));
        // Steps each move adds: stepSize * d * |d| of the value with d the speed term, or 0.004 a point.
        const double d = c.dy * std::sqrt(c.resolution / 128.0) / (c.dt * 140);
        const double perMove = c.velocity ? d * std::fabs(d) : c.dy * 0.004 * (c.resolution - 1);
        const double expected = static_cast<double>(c.start) + perMove * c.moves;

        Point p{100, 110};
        touch.down(p);
        touch.wait(0.13);
        touch.move(p); // primes
        for (int i = 0; i < c.moves; ++i) {
            touch.wait(c.dt);
            p.y -= c.dy;
            touch.move(p);
        }
        const std::int64_t dragged = knob->intValue();
        touch.wait(0.2);
        touch.up(p);
        std::printf("%s: %d moves of %+.0f points reach step %lld, the rule gives %.2f\n", c.name, c.moves,
                    c.dy, static_cast<long long>(dragged), expected);
        EXPECT_LE(std::fabs(static_cast<double>(dragged) - expected), 0.5 + 1e-3);
        EXPECT_EQ(log[ControlEvent::ValueChanged], std::abs(dragged - c.start)) << "one per step";
        EXPECT_EQ(knob->intValue(), dragged) << "held after release";
        EXPECT_FLOAT_EQ(knob->value(),
                        CParameter::RegulateFromInt(static_cast<std::int32_t>(dragged), res, 0));
        knob->removeFromSuperview();
    }
}

TEST(Sliders, FaderTracksTheFingerAndTheObliqueSliderStillTracksAtTouchUp) {
    UiTestClock clock;
    auto window = std::make_shared<Window>(Rect(0, 0, 400, 400));
    const Image thumb = renderImage({10, 20}, 1, [](GraphicsContext& g) {
        g.fillRect({0, 0, 10, 20}, {1, 1, 1, 1});
    });
    auto fader = std::make_shared<PXSlider>(Rect(50, 50, 232, 40), thumb); // track 200 points long
    window->addSubview(fader);
    EventLog log;
    log.attach(*fader);
    TouchDriver touch(*window, clock);
    fader->setValue(0.5f);
    touch.down({150, 70});
    touch.move({150.2, 70}); // within one step: still value-changed
    EXPECT_EQ(log[ControlEvent::ValueChanged], 1);
    touch.move({400, 70}); // beyond the end
    EXPECT_EQ(fader->value(), 1.0f);
    touch.move({50, 70}); // back across the whole track length
    EXPECT_EQ(fader->value(), 0.0f);
    touch.up({50, 70});
    fader->setValue(0.001f); // inside the current step: nothing changes
    EXPECT_EQ(fader->value(), 0.0f);
    fader->setValue(std::nanf(""));
    EXPECT_EQ(fader->value(), 1.0f);
    // Upright: an upward finger raises the value.
    fader->setStyle(1);
    fader->setValue(0.5f);
    const Point c = fader->convertPoint(fader->bounds().center(), nullptr);
    touch.down(c);
    touch.move({c.x, c.y - 50});
    EXPECT_NEAR(fader->value(), 0.75f, 0.01f);
    touch.up({c.x, c.y - 50});

    auto oblique = std::make_shared<BramelObliqueSlider>(Rect(300, 50, 40, 100));
    window->addSubview(oblique);
    EventLog olog;
    olog.attach(*oblique);
    touch.down({320, 100});
    touch.wait(0.05);
    touch.up({320, 70}); // a flick upwards
    EXPECT_EQ(oblique->retrieveIntValue(), 1);
    EXPECT_EQ(olog.trackingAtTouchUp, std::vector<bool>{true});
    EXPECT_FALSE(oblique->isTracking());
    oblique->setEnabled(false);
    EXPECT_EQ(oblique->knobLayer().opacity(), 0.7);
    oblique->setEnabled(true);
    EXPECT_EQ(oblique->knobLayer().opacity(), 1.0);
    // The film-strip knob's touch-up handlers see it idle.
    auto knob = std::make_shared<PXSliderButton>(Rect(50, 200, 60, 60));
    window->addSubview(knob);
    EventLog klog;
    klog.attach(*knob);
    touch.tap({80, 230});
    EXPECT_EQ(klog.trackingAtTouchUp, std::vector<bool>{false});
}

} // namespace
