// The app's own value controls driven by touches on the stepped clock: the value slider with its
// markers, the meters, the toggle button, the stepper and tempo sliders, the range slider, the flick
// control, the touchable slider and the parameter row over a real acoustic piano of the engine.
#include "app/engine/Engine.h"
#include "app/engine/HostedPlugin.h"
#include "app/hosting/PXPindleFactory.h"
#include "app/widgets/BRMLHorizontalLevelMeter.h"
#include "app/widgets/BRMLHorizontalVelocityMeter.h"
#include "app/widgets/BramelFlickableControl.h"
#include "app/widgets/BramelSlideValueStepper.h"
#include "app/widgets/BramelTouchableSlider.h"
#include "app/widgets/OVSlider.h"
#include "app/widgets/PXTempoButtonSlider.h"
#include "app/widgets/PXToggleButton.h"
#include "app/widgets/RangeSlider.h"
#include "app/widgets/UISliderWithTextValue.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/ui/ImageRenderer.h"
#include "tests/app/engine/EngineTestSupport.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvane::platform::ui;
using orvane::testing::TouchDriver;
using orvane::testing::UiTestClock;

namespace {

// Every control event a control sends, in order.
struct EventLog {
    // Holds the event codes in the order they were sent, so a test can compare the whole sequence
    // and not just a tally.
    std::vector<std::uint32_t> events;
    // The handler captures this log by pointer, so the log must stay at its address, and outlive
    // every event the watched control still sends.
    void watch(Control& c) {
        c.addTarget(
            nullptr, [this](Control&, std::uint32_t e) { events.push_back(e); }, ControlEvent::AllEvents);
    }
    std::size_t count(std::uint32_t e) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), e));
    }
};

// A window with one control in it, a clock and a touch driver.
template <class C> struct Rig {
    // Members are built in declaration order, so the clock and the window exist before the touch
    // driver binds to them.
    UiTestClock clock;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 600, 400));
    std::shared_ptr<C> control;
    TouchDriver touch{*window, clock};
    EventLog log;
    // Listening begins last, so whatever adding the control and preparing the window sends stays
    // out of the log, and the first entry belongs to the test's own actions.
    explicit Rig(std::shared_ptr<C> c) : control(std::move(c)) {
        window->addSubview(control);
        window->prepareForDisplay();
        log.watch(*control);
    }
};

} // namespace

// --- Value slider -------------------------------------------------------------------------------

TEST(OVSliderDrag, TrackedMovesAddSpeedOverTimeScaledByTheResolution) {
    // The tracked move covers 4 points in 1/60 s, which is 240 points a second. At 128 steps that
    // adds 0.9375; four times the resolution only doubles the gain, to 1.875.
    for (const auto& [resolution, expected] : {std::pair{128, 0.9375f}, std::pair{512, 1.875f}}) {
        Rig<OVSlider> rig(std::make_shared<OVSlider>(Rect(0, 100, 300, 44)));
        rig.control->setResolution(resolution);
        rig.control->setLowerValue(resolution / 4);
        // The touch has to land on the handle, because one beside it is not tracked. The y of 122
        // is the middle of a control that starts at 100 and is 44 high.
        const double x = rig.control->valueHandle().frame().midX();
        rig.touch.down({x, 122});
        rig.touch.wait(0.05);
        rig.touch.move({x + 30, 122}); // inside the first 0.12 s: ignored
        EXPECT_EQ(rig.control->lowerValue(), resolution / 4);
        rig.touch.wait(0.08);
        // At 0.13 s this is the first move that counts. It lies on the same point as the ignored
        // one and adds nothing itself, so the next move is measured as 4 points over 1/60 s.
        rig.touch.move({x + 30, 122}); // the reference
        rig.touch.wait(1.0 / 60);
        rig.touch.move({x + 34, 122});
        EXPECT_NEAR(rig.control->fValue(), static_cast<float>(resolution / 4) + expected, 1e-4) << resolution;
        rig.touch.up({x + 34, 122});
        // Only the ends of the log are checked; the value changes in between are not counted here.
        EXPECT_EQ(rig.log.events.front(), ControlEvent::TouchDown);
        EXPECT_EQ(rig.log.events.back(), ControlEvent::TouchUpInside);
    }
}

// A flick is judged at release from its distance and duration, so these touches go from down to up
// without a move between them.
TEST(OVSliderDrag, AQuickFlickIsOneStepAndNothingMovesAtTheEnd) {
    Rig<OVSlider> rig(std::make_shared<OVSlider>(Rect(0, 100, 300, 44)));
    rig.control->setLowerValue(64);
    double x = rig.control->valueHandle().frame().midX();
    rig.touch.down({x, 122});
    rig.touch.wait(0.1);
    rig.touch.up({x + 30, 122});
    EXPECT_EQ(rig.control->lowerValue(), 65);
    // Comparing the whole log proves that the flick sent exactly one value change, and sent it
    // before the touch-up.
    EXPECT_EQ(rig.log.events, (std::vector<std::uint32_t>{ControlEvent::TouchDown, ControlEvent::ValueChanged,
                                                          ControlEvent::TouchUpInside}));
    // Up and left by the same distance counts as up.
    x = rig.control->valueHandle().frame().midX();
    // The step to 65 moved the handle, which is why x is read again before this touch.
    rig.touch.down({x, 122});
    rig.touch.wait(0.05);
    rig.touch.up({x - 12, 110});
    EXPECT_EQ(rig.control->lowerValue(), 66);
    // At the maximum the flick changes nothing and says so by sending no value-changed.
    rig.control->setLowerValue(127);
    // The earlier flicks are still in the log and would spoil the exact comparison below.
    rig.log.events.clear();
    x = rig.control->valueHandle().frame().midX();
    rig.touch.down({x, 122});
    rig.touch.wait(0.1);
    rig.touch.up({x + 30, 122});
    EXPECT_EQ(rig.control->lowerValue(), 127);
    EXPECT_EQ(rig.log.events,
              (std::vector<std::uint32_t>{ControlEvent::TouchDown, ControlEvent::TouchUpInside}));
    // A slow release is no flick.
    rig.control->setLowerValue(10);
    x = rig.control->valueHandle().frame().midX();
    rig.touch.down({x, 122});
    // 0.3 s is too long for a flick, while the 0.1 s used above still counts as one. The 30 points
    // are the same, so time alone makes the difference.
    rig.touch.wait(0.3);
    rig.touch.up({x + 30, 122});
    EXPECT_EQ(rig.control->lowerValue(), 10);
}

TEST(OVSliderDrag, ATouchBesideTheHandleSendsNothing) {
    Rig<OVSlider> rig(std::make_shared<OVSlider>(Rect(0, 100, 300, 44)));
    // Starts 40 points to the right of the handle's edge. The later moves are long and late enough
    // to count as a drag, so the silence comes from the touch being refused at its start.
    const double x = rig.control->valueHandle().frame().maxX() + 40;
    rig.touch.down({x, 122});
    rig.touch.wait(0.2);
    rig.touch.move({x + 50, 122});
    rig.touch.wait(0.02);
    rig.touch.move({x + 100, 122});
    rig.touch.up({x + 100, 122});
    EXPECT_TRUE(rig.log.events.empty());
    // No value was set in this test, so 32 is what a new slider holds.
    EXPECT_EQ(rig.control->lowerValue(), 32);
}

TEST(OVSliderGeometry, MarkersHandleAndOutOfRangeInput) {
    UiTestClock clock;
    OVSlider slider(Rect(0, 0, 100, 44));
    slider.setResolution(61);
    // 62 entries make 0 to 61 the valid marker positions, so the removal of 62 further down tests
    // the first position past the end.
    EXPECT_EQ(slider.indicatorView().numMaxInputs(), 62);
    // An entry of 1 is a set marker, so counting ones shows that the strip starts empty.
    EXPECT_EQ(std::count(slider.indicatorView().inputs().begin(), slider.indicatorView().inputs().end(), 1),
              0);
    // Markers outside the strip are ignored, those inside are kept.
    slider.addInput(300);
    slider.addInput(-1);
    slider.addInput(5);
    EXPECT_EQ(slider.indicatorView().inputs()[5], 1);
    // Checks the whole strip, so an out-of-range marker that was clamped or wrapped onto another
    // entry would be noticed.
    EXPECT_EQ(std::count(slider.indicatorView().inputs().begin(), slider.indicatorView().inputs().end(), 1),
              1);
    slider.removeInput(5);
    slider.removeInput(62);
    EXPECT_EQ(slider.indicatorView().inputs()[5], 0);
    // 128 values on 100 points: each marker is widened to 2 points around its cell's centre.
    slider.setResolution(128);
    // A cell of 100 / 128 is about 0.78 points wide. Widening it to 2 keeps its centre at 10.5 /
    // 128 * 100, about 8.2 points.
    const Rect cell = slider.rectForValue(10);
    EXPECT_FLOAT_EQ(static_cast<float>(cell.width()), 2.0f);
    EXPECT_NEAR(cell.midX(), (10.5 / 128.0) * 100.0, 1e-4);
    // A value past the end keeps its number and draws the handle at the bar's end.
    slider.setLowerValue(300);
    // The stored value and the drawn position are limited separately: 300 stays readable while the
    // handle stops at 100 points.
    EXPECT_EQ(slider.lowerValue(), 300);
    EXPECT_DOUBLE_EQ(slider.valueHandle().frame().midX(), 100.0);
    slider.setLowerValue(-20);
    EXPECT_DOUBLE_EQ(slider.valueHandle().frame().midX(), 0.0);
    // Insets grow by half the handle; the label follows the formatter.
    slider.setSliderInsets({2, 10, 2, 10});
    // The 10 points given on the left plus 22 for half the handle make 32.
    EXPECT_DOUBLE_EQ(slider.sliderInsets().left, 32.0);
    slider.setFormatter(std::make_shared<KeyKnobValueFormatter>());
    slider.setLowerValue(60);
    // The expected text comes from a second formatter of the same type, so the test does not
    // depend on how key 60 is spelled.
    EXPECT_EQ(slider.valueLabel().displayedText(), KeyKnobValueFormatter().getValueDisplay(60));
    EXPECT_EQ(slider.valueLabel().frame(), slider.valueHandle().frame());
}

// --- Meters -------------------------------------------------------------------------------------

TEST(HeaderMeters, LevelRisesAtOnceFallsSixtyDecibelsASecondAndShrugsOffBrokenFeeds) {
    // The expected widths fit a scale from -60 to +6 dB over 200 points with fractions dropped: 0
    // dB gives 60 / 66 * 200 = 181.8, shown as 181. Each feed of 1/30 s lets the held level fall
    // by 2 dB, so 30 silent feeds empty the bar from 0 dB.
    auto meter = BRMLHorizontalLevelMeter::make();
    meter->setFrame({0, 0, 200, 8});
    auto bar = [&] { return meter->meterLayer()->frame().width(); };
    meter->setGain(1.0f, 1.0 / 30);
    EXPECT_EQ(bar(), 181);
    for (int i = 0; i < 30; ++i)
        meter->setGain(0.0f, 1.0 / 30);
    EXPECT_EQ(bar(), 0);
    meter->setGain(2.0f, 1.0 / 30);
    // Gain 2 is about +6.02 dB, just past the top of the scale, so the bar is full while the held
    // level is slightly higher than what it shows.
    EXPECT_EQ(bar(), 200);
    // The fall starts from the unclamped +6.02 dB: 30 feeds leave 18 points, 34 empty the bar.
    for (int i = 0; i < 30; ++i)
        meter->setGain(0.0f, 1.0 / 30);
    EXPECT_EQ(bar(), 18);
    for (int i = 0; i < 4; ++i)
        meter->setGain(0.0f, 1.0 / 30);
    EXPECT_EQ(bar(), 0);
    // Long silence keeps the held level falling; the next sound shows at once.
    for (int i = 0; i < 100; ++i)
        meter->setGain(0.0f, 1.0 / 30);
    // The 34 earlier silent feeds and these 100 take 2 dB each, far more than the bar can show.
    // The held level is therefore not stopped at the bar's lower end.
    EXPECT_LT(meter->prevLevel(), -150.0f);
    meter->setGain(1.0f, 1.0 / 30);
    EXPECT_EQ(bar(), 181);
    // Not-a-number and infinity are silence: the meter keeps falling and takes the next sound.
    for (float broken :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
        // The level held on entering the first pass is already 0 dB, and an equal level counts as
        // a fall. Dropping it first makes the next feed a real rise, so the broken feed starts
        // from exactly 0 dB.
        meter->setGain(0.0f, 1.0 / 30);
        meter->setGain(1.0f, 1.0 / 30); // a rise: 0 dB held
        meter->setGain(broken, 1.0 / 30);
        EXPECT_TRUE(std::isfinite(meter->prevLevel()));
        EXPECT_EQ(bar(), 175); // -2 dB
        // Half gain is about -6 dB, below the -2 dB still held, so this feed is one more fall and
        // the bar stays short of its 0 dB width.
        meter->setGain(0.5f, 1.0 / 30);
        EXPECT_LT(bar(), 181);
    }
    // An equal level counts as a fall; feeds that change nothing visible frame nothing.
    meter->setGain(4.0f, 1.0 / 30);
    meter->setGain(4.0f, 1.0 / 30);
    // Gain 4 is about +12 dB. The second, equal feed takes off 2 dB, which leaves about +10 dB
    // held and the bar still full.
    EXPECT_GT(meter->prevLevel(), 6.0f);
    EXPECT_EQ(bar(), 200);
    meter->reset();
    EXPECT_EQ(bar(), 0);
    const auto framed = meter->barFrameChanges();
    for (int i = 0; i < 5; ++i)
        meter->setGain(0.0f, 1.0 / 30);
    meter->setGain(4.0f, 1.0 / 30);
    meter->setGain(4.0f, 1.0 / 30);
    // Five silent feeds leave the empty bar alone and the first loud one fills it. The second
    // lowers only the held level, above the top of the scale, so just one frame change is added.
    EXPECT_EQ(meter->barFrameChanges(), framed + 1);
}

TEST(HeaderMeters, VelocityShowsEachNoteAtOnceAndFalls512StepsASecond) {
    auto meter = BRMLHorizontalVelocityMeter::make();
    meter->setFrame({0, 0, 200, 8});
    auto bar = [&] { return meter->meterLayer()->frame().width(); };
    meter->setVelocity(100, 0.03);
    // The bar shows velocity / 127 of its 200 points with the fraction dropped: 100 gives 157.
    EXPECT_EQ(bar(), 157);
    meter->setVelocity(0, 0.05);
    // 512 steps a second over 0.05 s is 25.6, and 100 - 25.6 = 74.4. That draws 117 points.
    EXPECT_NEAR(meter->level(), 74.4f, 1e-4);
    EXPECT_EQ(bar(), 117);
    meter->setVelocity(40, 0.03);
    // A new note replaces the held level even when it is lower. Falling alone would have left
    // about 59 and a bar of 92 points; the note of 40 gives 62.
    EXPECT_EQ(bar(), 62);
    meter->setVelocity(127, 0.03);
    EXPECT_EQ(bar(), 200);
    meter->setVelocity(0, 1.0);
    // One second of falling is worth 512 steps, so the level has to stop at 0 and not run below
    // it.
    EXPECT_EQ(bar(), 0);
    const auto framed = meter->barFrameChanges();
    meter->setVelocity(0, 1.0);
    EXPECT_EQ(meter->barFrameChanges(), framed);
}

// --- Toggle, stepper, tempo ---------------------------------------------------------------------

TEST(ToggleButton, SwitchesOnTouchDownAndInRadioUseOnlyOn) {
    Rig<PXToggleButton> rig(std::make_shared<PXToggleButton>(Rect(10, 10, 60, 40)));
    rig.touch.down({30, 30});
    EXPECT_TRUE(rig.control->on());
    // The state changes on touch-down, and the touch-down event goes out before the value change.
    EXPECT_EQ(rig.log.events,
              (std::vector<std::uint32_t>{ControlEvent::TouchDown, ControlEvent::ValueChanged}));
    rig.touch.up({30, 30});
    EXPECT_TRUE(rig.control->on());
    // The picture's highlight follows the on state, not the finger, so it remains after the lift.
    EXPECT_TRUE(rig.control->imageView().isHighlighted());
    rig.touch.tap({30, 30});
    EXPECT_FALSE(rig.control->on());
    // With this set a tap can still turn the button on, but a tap on a lit button no longer turns
    // it off, as one button of a radio group needs.
    rig.control->setIgnoreButtonUp(true);
    rig.touch.tap({30, 30});
    EXPECT_TRUE(rig.control->on());
    rig.log.events.clear();
    rig.touch.tap({30, 30});
    EXPECT_TRUE(rig.control->on());
    // A tap on a button that is already on reports the touch but no value change.
    EXPECT_EQ(rig.log.events, (std::vector<std::uint32_t>{ControlEvent::TouchDown}));
    // Disabled: no touch reaches it.
    rig.control->setEnabled(false);
    EXPECT_DOUBLE_EQ(rig.control->imageView().alpha(), 0.4);
    rig.log.events.clear();
    rig.touch.tap({30, 30});
    EXPECT_TRUE(rig.log.events.empty());
}

TEST(ToggleButton, GeneratedPicturesFollowTheSizeGivenOnesStay) {
    UiTestClock clock;
    PXToggleButton generated(Rect(0, 0, 60, 40));
    const Image before = generated.offImage();
    EXPECT_DOUBLE_EQ(before.size().width, 60);
    generated.setFrame({0, 0, 80, 40});
    // A new frame alone is not relied on: layout has to run before the pictures are read at the
    // new width.
    generated.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(generated.offImage().size().width, 80);
    EXPECT_DOUBLE_EQ(generated.onImage().size().width, 80);
    // The two pictures differ in grey level, so a swap of on and off would fail the comparisons
    // below.
    const Image off = renderImage({10, 10}, 1, [](GraphicsContext& g) {
        g.fillRect({0, 0, 10, 10}, Color::white(0.2));
    });
    const Image on = renderImage({10, 10}, 1, [](GraphicsContext& g) {
        g.fillRect({0, 0, 10, 10}, Color::white(0.8));
    });
    PXToggleButton given(off, on);
    // A button built from given pictures has no generated default, so the resize below has nothing
    // to redraw.
    EXPECT_FALSE(given.defaultOffImage());
    given.setFrame({0, 0, 90, 30});
    given.layoutIfNeeded();
    EXPECT_TRUE(given.offImage().sameAs(off));
    EXPECT_TRUE(given.onImage().sameAs(on));
}

TEST(SlideValueStepper, ArrowsStepAndDisableAtTheEndsAndTheStripDragsTheRange) {
    Rig<BramelSlideValueStepper> rig(std::make_shared<BramelSlideValueStepper>(Rect(0, 200, 200, 44)));
    auto& s = *rig.control;
    s.setValue(127);
    EXPECT_FALSE(s.incButton().isEnabled());
    EXPECT_TRUE(s.decButton().isEnabled());
    s.setValue(0);
    EXPECT_FALSE(s.decButton().isEnabled());
    s.setValue(126);
    // At y 222, the middle of the control, x 160 hits the increment arrow, 40 the decrement arrow
    // and 100 the strip between them.
    rig.touch.tap({160, 222}); // the increment arrow
    EXPECT_EQ(s.value(), 127);
    EXPECT_FALSE(s.incButton().isEnabled());
    rig.touch.tap({40, 222}); // the decrement arrow
    EXPECT_EQ(s.value(), 126);
    // A drag in the strip between the arrows: 100 points up after the first 0.12 s from 10 gives 73.
    s.setValue(10);
    rig.touch.down({100, 222});
    rig.touch.wait(0.05);
    rig.touch.move({100, 150}); // too early
    EXPECT_EQ(s.value(), 10);
    // Brings the touch to 0.15 s, past the first 0.12 s in which moves are ignored.
    rig.touch.wait(0.1);
    // Goes back to the starting point to set the reference, so that the next move counts as
    // exactly 100 points up and adds 63 to the 10.
    rig.touch.move({100, 222});
    rig.touch.move({100, 122});
    EXPECT_EQ(s.value(), 73);
    // 500 points down from the last position asks for far less than 0, and the value stops there.
    rig.touch.move({100, 622});
    EXPECT_EQ(s.value(), 0);
    rig.touch.up({100, 622});
}

TEST(TempoButtonSlider, TensAndUnitsMakeATempoKeptInRange) {
    UiTestClock clock;
    PXTempoButtonSlider tempo(Rect(0, 0, 100, 60), 40, 240);
    // The limits 40 and 240 divided by ten give the tens half its range of 4 to 24; the units half
    // goes up to 9.
    EXPECT_FLOAT_EQ(tempo.leftButton().minValue(), 4);
    EXPECT_FLOAT_EQ(tempo.leftButton().maxValue(), 24);
    EXPECT_FLOAT_EQ(tempo.rightButton().maxValue(), 9);
    EventLog log;
    log.watch(tempo);
    auto& tens = tempo.leftButton().incButton();
    tens.setValue(25);
    // Setting a value in code is followed by sending the action by hand, which tells the tempo
    // control about the change as a finger would.
    tens.sendActions(ControlEvent::ValueChanged);
    auto& units = tempo.rightButton().decButton();
    units.setValue(9);
    units.sendActions(ControlEvent::ValueChanged);
    // 25 tens and 9 units would make 259, so the result has to be held at the upper limit.
    EXPECT_EQ(tempo.value(), 240);
    EXPECT_EQ(log.count(ControlEvent::ValueChanged), 2u);
    tempo.setValue(123);
    EXPECT_FLOAT_EQ(tempo.leftButton().value(), 12);
    EXPECT_FLOAT_EQ(tempo.rightButton().value(), 3);
}

// --- Range slider, flick control, touchable slider ----------------------------------------------

TEST(RangeSliderDrag, TheLowerThumbPushesTheUpperOneAndKeepsTheMinimumRange) {
    Rig<RangeSlider> rig(std::make_shared<RangeSlider>(Rect(0, 0, 230, 80)));
    auto& r = *rig.control;
    // The control keeps its own height of 30 points, whatever the frame asks for.
    EXPECT_DOUBLE_EQ(r.frame().height(), 30);
    r.setMinimumRangeLength(0.2);
    // The lower thumb starts at the left end and is 30 points wide, so x 15 is its centre.
    rig.touch.down({15, 15});
    rig.touch.move({100, 15});
    rig.touch.move({400, 15});
    rig.touch.up({400, 15});
    // The two 30-point thumbs leave 230 - 60 = 170 points of travel. The lower one stops at 0.8 *
    // 170 = 136, because the upper one is already at 1.0 and the minimum range is 0.2.
    EXPECT_DOUBLE_EQ(r.minSlider().frame().minX(), 136);
    EXPECT_DOUBLE_EQ(r.maxSlider().frame().minX(), 200);
    EXPECT_DOUBLE_EQ(r.min(), 0.8);
    EXPECT_DOUBLE_EQ(r.max(), 1.0);
    EXPECT_GE(rig.log.count(ControlEvent::ValueChanged), 1u);
    EXPECT_EQ(rig.log.events.back(), ControlEvent::TouchUpInside);
    // The upper thumb pulls the lower one down with it.
    rig.touch.down({215, 15});
    rig.touch.move({-300, 15});
    rig.touch.up({-300, 15});
    // The upper thumb's left edge is 30 + 170 * value. With the lower value at 0 and the minimum
    // range of 0.2 kept, that is 30 + 34 = 64.
    EXPECT_DOUBLE_EQ(r.maxSlider().frame().minX(), 64);
    EXPECT_DOUBLE_EQ(r.minSlider().frame().minX(), 0);
    // Setters clamp and send nothing; a touch between the thumbs moves nothing but ends as touch-up.
    rig.log.events.clear();
    r.setMin(1.5);
    EXPECT_DOUBLE_EQ(r.min(), 1.0);
    // Puts both thumbs back at the ends, so that the touch at 110 falls between them.
    r.setMin(0);
    r.setMax(1);
    rig.touch.down({110, 15});
    rig.touch.move({150, 15});
    rig.touch.up({150, 15});
    // The log lacks even a touch-down, so only the end of such a touch is reported.
    EXPECT_EQ(rig.log.events, (std::vector<std::uint32_t>{ControlEvent::TouchUpInside}));
}

TEST(FlickControl, TellsFlicksFromTaps) {
    struct Case {
        // The touch starts at {50, 50}, so distances are measured from there. Direction is 1 for
        // up or left, -1 for right or down, and 0 when the touch was no flick.
        Point end;
        double seconds;
        std::uint32_t event;
        std::int64_t direction;
    };
    const Case cases[] = {
        {{65, 50}, 0.05, ControlEvent::ValueChanged, -1},  // right
        {{35, 50}, 0.05, ControlEvent::ValueChanged, 1},   // left
        {{50, 35}, 0.05, ControlEvent::ValueChanged, 1},   // up
        {{50, 65}, 0.05, ControlEvent::ValueChanged, -1},  // down
        {{38, 38}, 0.05, ControlEvent::ValueChanged, 1},   // 12 up and 12 left: vertical
        {{65, 50}, 0.12, ControlEvent::TouchUpInside, 0},  // too slow
        {{60, 50}, 0.05, ControlEvent::TouchUpInside, 0},  // exactly 10 points
        {{165, 50}, 0.3, ControlEvent::TouchUpOutside, 0}, // slow, ending outside
    };
    for (const Case& c : cases) {
        // Each case gets a new control, so a direction left by an earlier flick cannot pass for
        // this one's result.
        Rig<BramelFlickableControl> rig(std::make_shared<BramelFlickableControl>(Rect(0, 0, 100, 100)));
        rig.touch.down({50, 50});
        rig.touch.wait(c.seconds);
        rig.touch.up(c.end);
        EXPECT_EQ(rig.log.events, (std::vector<std::uint32_t>{ControlEvent::TouchDown, c.event}))
            << c.end.x << "," << c.end.y << " in " << c.seconds;
        EXPECT_EQ(rig.control->direction(), c.direction);
    }
    // A touch that begins outside the bounds sends nothing, also at its end.
    UiTestClock clock;
    // This control is in no window, so the touch is built by hand and passed straight to its
    // handlers. Window routing would not deliver a touch that starts outside the bounds.
    BramelFlickableControl flick(Rect(0, 0, 100, 100));
    EventLog log;
    log.watch(flick);
    auto outside = std::make_shared<Touch>();
    outside->windowLocation = outside->previousWindowLocation = {150, 50};
    flick.touchesBegan({outside}, TouchEvent{1.0, {outside}});
    // 30 points to the left in 0.05 s would be a flick if the touch had begun inside, so the empty
    // log shows that the start decides.
    outside->windowLocation = {120, 50};
    flick.touchesEnded({outside}, TouchEvent{1.05, {outside}});
    EXPECT_TRUE(log.events.empty());
}

TEST(TouchableSlider, ADragStartingAwayFromTheThumbMovesIt) {
    Rig<BramelTouchableSlider> rig(std::make_shared<BramelTouchableSlider>(Rect(0, 0, 200, 31)));
    // Puts the thumb at the left end, far from the touch at 150.
    rig.control->setValue(0);
    rig.touch.down({150, 15});
    rig.touch.move({190, 15});
    rig.touch.up({190, 15});
    // The drag covers 40 of 200 points, so the loose bound passes only if a distant start moves
    // the thumb, without fixing the exact track length.
    EXPECT_GT(rig.control->value(), 0.1f);
    EXPECT_GE(rig.log.count(ControlEvent::ValueChanged), 1u);
    rig.control->setSliderColor(Color::rgb255(1, 2, 3));
    EXPECT_EQ(rig.control->sliderColor(), Color::rgb255(1, 2, 3));
}

// --- Parameter row over the engine's acoustic piano ---------------------------------------------

TEST(ParameterRow, EditsTheRealPianoThroughItsRingAndRefusesWhatIsNoValue) {
    using namespace vesk::bramel;
    // Declared ahead of the engine and both environment settings, the directory is destroyed after
    // them, so the paths stay valid as long as the engine may use them.
    orvane::testing::TemporaryDirectory home;
    orvane::testing::ScopedEnvironment library(orvane::platform::foundation::kEnvLibraryDir,
                                               (home.path() / "Library").string());
    orvane::testing::ScopedEnvironment tmp(orvane::platform::foundation::kEnvTemporaryDir,
                                           home.path().string());
    // The shared factory is filled before the engine starts, since the engine's tracks host
    // plugins such as the piano fetched below.
    vesk::morv::PXPindleFactoryBuilder::preparePindleFactory(vesk::morv::PXPindleFactory::sharedInstance());
    Engine::Options options;
    // Without the sequencer thread, rendering happens only where the test calls it, which makes
    // the moment an edit takes effect predictable.
    options.startSequencerThread = false;
    Engine engine(options);
    engine.OnInitializeApp();
    vesk::bramel::testing::Block block;
    block.render(engine);
    vesk::morv::AppPluginComponent* piano = nullptr;
    {
        // The inner scope drops the track reader before any further block is rendered. Only the
        // component pointer leaves it, and that stays valid only while the engine keeps the hosted
        // plugin.
        auto tracks = engine.ReadTracks();
        ASSERT_FALSE(tracks->instrumentTracks.empty());
        auto* hosted = static_cast<HostedPlugin*>(tracks->instrumentTracks[0]->GetPluginAt(0));
        ASSERT_EQ(hosted->controllable().name, "BramelAPiano");
        piano = &hosted->component();
    }
    // The first parameter with a step size.
    int id = -1;
    vesk::morv::ParameterDescription description{};
    // The search ends at the first match, so the description still belongs to the chosen parameter
    // when its name and step are used below.
    for (int i = 0; i < piano->plugin->generator->numParameters() && id < 0; ++i)
        if (piano->getParameterDescription(i, description) && description.step > 0 &&
            description.name[0] != 0)
            id = i;
    ASSERT_GE(id, 0);

    UiTestClock clock;
    auto row = std::make_shared<UISliderWithTextValue>();
    row->setFrame({0, 0, 600, 44});
    row->setPlugin(piano);
    row->setParamId(id);
    row->setDatasource(std::make_shared<int>(0));
    // The name field holds at most 16 characters and may lack a terminator when full, so its
    // length is bounded before the comparison.
    EXPECT_EQ(row->label().displayedText(), std::string(description.name, strnlen(description.name, 16)));
    EventLog log;
    log.watch(*row);

    // An edit takes three steps: the entered text posts a value, rendering a block applies it to
    // the piano, and updateValue brings the result back to the slider and the text field.
    row->enterText("0.25");
    EXPECT_EQ(log.count(ControlEvent::ValueChanged), 1u);
    block.render(engine);
    row->updateValue();
    EXPECT_NEAR(piano->getParameter(id), 0.25f, 1e-6);
    EXPECT_NEAR(row->slider().value(), 0.25f, 1e-6);
    EXPECT_EQ(row->textField().text(), piano->getParameterDisplay(id));

    struct Entry {
        const char* text;
        float expected;
    };
    // The order of the entries matters. "abc" reads as 0, "5" and "-3" are clamped to 1 and 0, and
    // the last two are expected to leave that 0 alone.
    for (const Entry e :
         {Entry{"abc", 0.0f}, Entry{"5", 1.0f}, Entry{"-3", 0.0f}, Entry{"nan", 0.0f}, Entry{"inf", 0.0f}}) {
        row->enterText(e.text);
        block.render(engine);
        EXPECT_NEAR(piano->getParameter(id), e.expected, 1e-6) << e.text;
    }
    // "nan" and "inf" posted nothing (the value stayed at the 0 of "-3") and sent no value-changed.
    EXPECT_EQ(log.count(ControlEvent::ValueChanged), 4u);

    // ">" at the top keeps 1.0 and still reports a change.
    row->setValue(1.0f);
    block.render(engine);
    // Cleared after the value is set and rendered, so the count below covers the button alone.
    log.events.clear();
    row->incButton().sendActions(ControlEvent::TouchUpInside);
    block.render(engine);
    EXPECT_FLOAT_EQ(piano->getParameter(id), 1.0f);
    EXPECT_EQ(log.count(ControlEvent::ValueChanged), 1u);
    row->decButton().sendActions(ControlEvent::TouchUpInside);
    block.render(engine);
    // From 1.0 the button goes down by one step of this parameter, using the step size the piano
    // itself reports.
    EXPECT_NEAR(piano->getParameter(id), 1.0f - description.step, 1e-5);
    row->layoutIfNeeded();
    // The label takes 23 percent of the row, here 138 of 600 points.
    EXPECT_DOUBLE_EQ(row->label().frame().width(), 0.23 * 600);
}
