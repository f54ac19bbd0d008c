// The gliding knobs and the pitch-bend and modulation wheels that the synthesizer and sample panels
// share, over test track UI layers and the stepped clock.
#include "app/hosting/TrackUILayer.h"
#include "app/panels/BramelKnobGlide.h"
#include "app/panels/BramelPitchModWheels.h"
#include "controls/BramelObliqueSlider.h"
#include "controls/PXSliderButton.h"
#include "core/param/CParameter.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace orvane::platform::ui;
using namespace vesk::bramel;
using orvane::testing::UiTestClock;
using vesk::dspif::TrackUILayer;
using vesk::dspif::UIKnobInfo;

namespace {

// A backend that keeps knob values, records direct writes and answers live controllers from a map.
class WheelBackend final : public vesk::dspif::TrackUILayerBackend {
public:
    // The map creates an absent index as 0, so a control that no test has set reads as 0.
    float GetParameter(std::int32_t index) override { return values[index]; }
    void SetParameter(std::int32_t index, float value) override { values[index] = value; }
    float GetParameterDirect(std::int32_t) override { return 0; }
    void SetParameterDirect(std::int32_t control, float value) override {
        // Appending keeps the order of the writes and any repeats to one control, which the wheel
        // tests check.
        direct.push_back({control, value});
    }
    std::string GetName() override { return "test"; }
    float GetRealtimeControl(std::int32_t id) override { return realtime[id]; }
    std::map<int, float> values;
    std::map<int, float> realtime;
    std::vector<std::pair<int, float>> direct;
};

// A knob's place in the list is its control index, so the third step count passed in describes
// control 2.
std::vector<UIKnobInfo> knobsOf(std::vector<int> steps) {
    std::vector<UIKnobInfo> knobs;
    for (int s : steps)
        knobs.push_back(UIKnobInfo{"k", s, 0.0f, false, true, false});
    return knobs;
}

// Members are destroyed in reverse order: the glide, whose callback points into this rig, goes
// first, the layer goes before the backend it was given, and the clock goes last.
struct GlideRig {
    UiTestClock clock;
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    WheelBackend backend;
    TrackUILayer layer{knobsOf({128, 128, 2})};
    std::shared_ptr<PXSliderButton> knob = std::make_shared<PXSliderButton>(Rect(0, 0, 40, 40));
    // Control 1 has 128 steps in the layer above, and the tests move it through backend.values[1].
    std::vector<BramelGlideKnob> knobs{{knob.get(), 1}};
    int ticks = 0;
    std::unique_ptr<BramelKnobGlide> glide;

    GlideRig() {
        layer.SetBackend(&backend);
        glide = std::make_unique<BramelKnobGlide>(owner, [this] {
            ++ticks;
            refresh(false);
        });
    }
    // One pass over the knobs, called by the tests and by each timer tick. A knob that is off its
    // value counts as moved even when no time has passed, so the first pass starts the timer; a
    // pass that finds the knob already at its value stops it. A jump leaves the timer stopped.
    void refresh(bool jump) {
        const bool moved = GlideKnobs(knobs, &layer, jump, glide->takeElapsedMilliseconds());
        if (moved && !jump)
            glide->start();
        else
            glide->stop();
    }
    int shown() const { return CParameter::QuantizeToInt(knob->value(), 128, 0); }
};

} // namespace

TEST(KnobGlide, WholeStepsFromZeroToTopInThirtiethsOfASecond) {
    GlideRig rig;
    rig.refresh(true);
    EXPECT_EQ(rig.shown(), 0);
    rig.backend.values[1] = 1.0f;
    // The refresh that finds the change only starts the timer.
    rig.refresh(false);
    EXPECT_EQ(rig.shown(), 0);
    EXPECT_TRUE(rig.glide->isRunning());
    std::vector<int> seen;
    // A tick of 33 ms covers 127 x 0.005 x 33 = 20.955, which plus 0.5 truncates to 21. Six ticks
    // reach 126, and the seventh ends at 127 instead of overshooting.
    for (int i = 0; i < 7; ++i) {
        rig.clock.advance(1.0 / 30.0);
        seen.push_back(rig.shown());
    }
    EXPECT_EQ(seen, (std::vector<int>{21, 42, 63, 84, 105, 126, 127}));
    // The tick that arrives at the target still counts as moved, so an eighth tick is needed to
    // find nothing left to do and stop the timer.
    EXPECT_TRUE(rig.glide->isRunning());
    rig.clock.advance(1.0 / 30.0);
    EXPECT_FALSE(rig.glide->isRunning());
    EXPECT_EQ(rig.ticks, 8);
}

TEST(KnobGlide, RatesAndStepCountsAtTheirEdges) {
    struct Case {
        int current, target, steps, elapsed, next;
    };
    // A two-step knob needs a tick of 34 ms to move: 3 x 0.005 x 33 + 0.5 truncates to 0.
    for (const Case& c : std::vector<Case>{{0, 1, 2, 33, 0},
                                           {0, 1, 2, 34, 1},
                                           {0, 127, 128, 34, 22},
                                           {127, 0, 128, 33, 106},
                                           {120, 127, 128, 33, 127},
                                           {5, 0, 128, 0, 5}})
        EXPECT_EQ(BramelKnobGlide::WholeStep(c.current, c.target, c.steps, c.elapsed), c.next)
            << c.current << "->" << c.target << " n" << c.steps << " " << c.elapsed << "ms";
    // There is no rounding here: 127 x 0.005 x 33 is 20.955. In 300 ms the distance would be
    // 190.5, more than the 127 left, so the result stops at the target 0.
    EXPECT_FLOAT_EQ(BramelKnobGlide::FractionalStep(0, 127, 33), 20.955f);
    EXPECT_FLOAT_EQ(BramelKnobGlide::FractionalStep(127, 0, 300), 0.0f);

    // An empty knob list (as a layer is first made) and no layer at all both mean 128 steps.
    TrackUILayer empty;
    WheelBackend backend;
    empty.SetBackend(&backend);
    backend.values[3] = 1.0f;
    EXPECT_EQ(knobsteps::Resolution(&empty, 3), 128);
    EXPECT_EQ(knobsteps::Get(&empty, 3), 127);
    EXPECT_EQ(knobsteps::Resolution(nullptr, 3), 128);
    EXPECT_EQ(knobsteps::Get(nullptr, 3), 0);
    // There is no value to compare: the call just has to return without a layer.
    knobsteps::Set(nullptr, 3, 5);
    TrackUILayer two{knobsOf({128, 2})};
    two.SetBackend(&backend);
    // Of two steps, step 1 is the top one, so it is stored as 1 / (2 - 1) = 1.
    knobsteps::Set(&two, 1, 1);
    EXPECT_FLOAT_EQ(backend.values[1], 1.0f);
}

TEST(KnobGlide, AHeldKnobStaysAndAFreedOwnerStopsTheTicks) {
    GlideRig rig;
    rig.refresh(true);
    rig.backend.values[1] = 1.0f;
    rig.refresh(false);
    // The refresh above has already started the timer. The glide must not keep the owner alive
    // itself, or the two advances below would still tick.
    rig.owner.reset();
    rig.clock.advance(1.0 / 30.0);
    rig.clock.advance(1.0 / 30.0);
    EXPECT_EQ(rig.ticks, 0);
    EXPECT_EQ(rig.shown(), 0);
}

TEST(PitchModWheels, AlignmentTextsAndWrites) {
    struct Case {
        int step;
        const char* text;
    };
    // The texts agree with (step - 8192) / 8192 to one decimal: 12288 gives 4096 / 8192 = +0.5,
    // and 16383 gives 0.9999, shown as +1.0.
    for (const Case& c :
         std::vector<Case>{{0, "-1.0"}, {8192, "0.0"}, {12288, "+0.5"}, {16383, "+1.0"}, {4096, "-0.5"}})
        EXPECT_EQ(wheels::PitchBendText(CParameter::RegulateFromInt(c.step, 16384, 0)), c.text) << c.step;
    EXPECT_EQ(wheels::ModWheelText(1.0f), "127");
    EXPECT_EQ(wheels::ModWheelText(-3.0f), "0");
    EXPECT_FLOAT_EQ(wheels::AlignPitchBend(2.0f), 1.0f);
    // An even count of 16384 steps has no exact middle, so the centre is step 8192, slightly above
    // 0.5.
    EXPECT_FLOAT_EQ(wheels::PitchBendCentre(), 8192.0f / 16383.0f);

    WheelBackend backend;
    TrackUILayer layer;
    layer.SetBackend(&backend);
    wheels::SetPitchBend(&layer, 0.25f);
    wheels::SetModWheel(&layer, 0.5f);
    ASSERT_EQ(backend.direct.size(), 2u);
    EXPECT_EQ(backend.direct[0].first, 316);
    EXPECT_EQ(backend.direct[1].first, 317);
    EXPECT_FLOAT_EQ(backend.direct[1].second, wheels::AlignModWheel(0.5f));
    // Reading goes through the live controllers 3 and 4, while the writes above went to controls
    // 316 and 317.
    backend.realtime[3] = 1.0f;
    backend.realtime[4] = 0.5f;
    EXPECT_FLOAT_EQ(wheels::GetPitchBend(&layer), 1.0f);
    EXPECT_FLOAT_EQ(wheels::GetModWheel(&layer), wheels::AlignModWheel(0.5f));
    EXPECT_FLOAT_EQ(wheels::GetPitchBend(nullptr), 0.0f);
}

TEST(PitchModWheels, ReleaseCentresThePitchOnceAndPollingFollowsTheInstrument) {
    UiTestClock clock;
    auto owner = std::make_shared<int>(0);
    WheelBackend backend;
    TrackUILayer layer;
    layer.SetBackend(&backend);
    // The wheels ask for the layer through a lambda that captures this pointer by reference, so
    // setting it to null later takes the layer away from wheels already made.
    TrackUILayer* current = &layer;
    std::vector<std::string> bubbles;
    BramelPitchModWheels wheels(
        owner, [&] { return current; },
        [&](View*, const std::string& text, const std::string& desc) {
            bubbles.push_back(desc + " " + text);
        });
    auto pitch = wheels.makePitchBendWheel(Rect(0, 0, 17, 119), Image());
    auto mod = wheels.makeModWheel(Rect(30, 0, 17, 119), Image());

    pitch->setValue(1.0f);
    pitch->sendActions(ControlEvent::ValueChanged);
    pitch->sendActions(ControlEvent::TouchUpInside);
    mod->setValue(0.5f);
    mod->sendActions(ControlEvent::ValueChanged);
    mod->sendActions(ControlEvent::TouchUpInside);
    // Four events give three writes: the pitch move, the pitch release and the modulation move.
    // Releasing the modulation wheel writes nothing and shows no bubble.
    ASSERT_EQ(backend.direct.size(), 3u);
    EXPECT_EQ(backend.direct[1].first, 316);
    EXPECT_FLOAT_EQ(backend.direct[1].second, 8192.0f / 16383.0f);
    EXPECT_EQ(backend.direct[2].first, 317);
    EXPECT_EQ(bubbles, (std::vector<std::string>{"Pitch Bend +1.0", "Pitch Bend 0.0", "Mod.Wheel 64"}));

    // The poll runs only while started and shows the instrument's live values.
    backend.realtime[3] = 0.5f;
    backend.realtime[4] = 1.0f;
    clock.advance(1.0 / 30.0);
    // The release sent the centre to the layer but left the wheel's own value at 1.0, and without
    // polling the new live value does not reach it either.
    EXPECT_FLOAT_EQ(pitch->value(), 1.0f);
    wheels.startPolling();
    clock.advance(1.0 / 30.0);
    // The tolerance is needed because 0.5 is not one of the 16384 steps; 8192 / 16383 lies about
    // 0.00003 above it.
    EXPECT_NEAR(pitch->value(), 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(mod->value(), 1.0f);
    wheels.stopPolling();
    EXPECT_FALSE(wheels.isPolling());

    // Without a layer: nothing is written and the pitch shows no bubble, the modulation wheel does.
    current = nullptr;
    bubbles.clear();
    pitch->sendActions(ControlEvent::TouchDown);
    // The bubble says 0 although the wheel itself still stands at 1.0: the text follows the
    // layer's value, which is 0 when there is no layer.
    mod->sendActions(ControlEvent::TouchDown);
    pitch->sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(backend.direct.size(), 3u);
    EXPECT_EQ(bubbles, (std::vector<std::string>{"Mod.Wheel 0"}));
}
