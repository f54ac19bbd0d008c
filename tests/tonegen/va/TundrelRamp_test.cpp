// A voice's gain and coefficient ramps moved on many frames at once end exactly where as many single
// frames take them, and a ramp called steady gives the same value, bit for bit, on every frame.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "tonegen/va/TundrelVoice.h"

using vesk::bramel::plugin::va::TundrelRamp;

namespace {

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

struct Case {
    const char* name;
    TundrelRamp ramp;
};

TundrelRamp linear(float from, float to, int samples) {
    TundrelRamp r;
    r.Jump(from);
    r.Linear(to, samples);
    return r;
}

TundrelRamp quarter(float from, float to, int samples) {
    TundrelRamp r;
    r.Jump(from);
    r.Quarter(to, samples);
    return r;
}

TEST(TundrelRamp, AdvanceEqualsTicksAndSteadyMeansConstant) {
    const Case cases[] = {
        {"settled", linear(0.3f, 0.3f, 66)},
        {"rising", linear(0.1f, 0.9f, 66)},
        {"falling to zero", linear(0.5f, 0.0f, 66)},
        {"quarter toward its own value", quarter(0.0f, 0.0f, 66)},
        {"quarter of a step", quarter(0.2f, 0.6f, 66)},
        {"step too small to move the value", TundrelRamp{1.0f, 1.0f, 1e-9f, 40}},
        {"negative zero with a zero step", TundrelRamp{-0.0f, -0.0f, 0.0f, 40}},
        {"zero step toward another target", TundrelRamp{0.25f, 0.5f, 0.0f, 40}},
    };
    for (const Case& c : cases) {
        for (int frames : {1, 17, 65, 66, 67, 256}) {
            TundrelRamp ticked = c.ramp, advanced = c.ramp;
            const bool steady = c.ramp.Steady();
            for (int i = 0; i < frames; ++i) {
                const float v = ticked.Tick();
                if (steady) {
                    ASSERT_EQ(bits(v), bits(c.ramp.value)) << c.name << " frame " << i;
                }
            }
            advanced.Advance(frames);
            EXPECT_EQ(bits(advanced.value), bits(ticked.value)) << c.name << " after " << frames;
            EXPECT_EQ(bits(advanced.target), bits(ticked.target)) << c.name << " after " << frames;
            EXPECT_EQ(advanced.remaining, ticked.remaining) << c.name << " after " << frames;
        }
    }
    // The ones that move are not steady; a steady one stays so until it is given a new target.
    EXPECT_FALSE(linear(0.1f, 0.9f, 66).Steady());
    EXPECT_FALSE((TundrelRamp{-0.0f, -0.0f, 0.0f, 40}.Steady())); // -0 + +0 gives +0
    EXPECT_FALSE((TundrelRamp{0.25f, 0.5f, 0.0f, 40}.Steady()));  // jumps to its target at the end
    EXPECT_TRUE(quarter(0.0f, 0.0f, 66).Steady());
    EXPECT_TRUE((TundrelRamp{1.0f, 1.0f, 1e-9f, 40}.Steady()));
}

} // namespace
