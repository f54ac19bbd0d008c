// A voice's gain and coefficient ramps moved on many frames at once end exactly where as many single
// frames take them, a ramp called steady gives the same value, bit for bit, on every frame, and four ramps
// ticked side by side give every frame's value and their end state as ticking each alone does.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/DenormalGuard.h"
#include "tonegen/va/TundrelRampRows.h"
#include "tonegen/va/TundrelVoice.h"

using vesk::bramel::plugin::va::TickRampRows;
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

// Lanes that end at different frames (before, at and after the span's end, at a group of four's edge or
// not), lanes that do not tick from the start (holding -0 or a subnormal value, which an addition would
// change), with subnormals flushed as on the render thread and without.
TEST(TundrelRamp, FourRampsSideBySideEqualEachTickedAlone) {
    const TundrelRamp kinds[] = {
        linear(0.1f, 0.9f, 66),
        quarter(0.2f, 0.6f, 66),
        linear(0.5f, 0.0f, 3),
        linear(0.9f, 0.1f, 4),
        linear(-0.25f, 0.75f, 5),
        TundrelRamp{-0.0f, -0.0f, 0.0f, 0},
        TundrelRamp{1e-40f, 1e-40f, 0.0f, 0},
        TundrelRamp{-0.0f, -0.0f, 0.0f, 40},
        TundrelRamp{0.25f, 0.5f, 0.0f, 40},
        TundrelRamp{0.3f, 0.3f, 0.0f, -2},
        TundrelRamp{0.0f, 1.0f, 1e-3f, 1},
    };
    constexpr int kCount = static_cast<int>(std::size(kinds));
    for (const bool flushed : {true, false}) {
        std::optional<orvane::platform::audio::DenormalGuard> guard;
        if (flushed)
            guard.emplace();
        for (int first = 0; first < kCount; ++first) {
            const std::array<TundrelRamp, 4> start = {kinds[first], kinds[(first + 3) % kCount],
                                                      kinds[(first + 5) % kCount],
                                                      kinds[(first + 8) % kCount]};
            for (int frames : {1, 3, 4, 5, 7, 66, 67, 256}) {
                std::array<TundrelRamp, 4> lanes = start, alone = start;
                std::array<std::vector<float>, 4> rows;
                for (auto& r : rows)
                    r.assign(256, 7.0f);
                TickRampRows<256>({&lanes[0], &lanes[1], &lanes[2], &lanes[3]},
                                  {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()}, frames);
                for (int k = 0; k < 4; ++k) {
                    for (int i = 0; i < frames; ++i) {
                        ASSERT_EQ(bits(rows[k][i]), bits(alone[k].Tick()))
                            << "lane " << k << " of kind " << (first + k) << " frame " << i << " of "
                            << frames << (flushed ? " (flushed)" : "");
                    }
                    if (frames < 256) {
                        EXPECT_EQ(rows[k][frames], 7.0f) << "lane " << k << " written past its frames";
                    }
                    EXPECT_EQ(bits(lanes[k].value), bits(alone[k].value))
                        << "lane " << k << " after " << frames;
                    EXPECT_EQ(lanes[k].remaining, alone[k].remaining) << "lane " << k << " after " << frames;
                    EXPECT_EQ(bits(lanes[k].target), bits(alone[k].target))
                        << "lane " << k << " after " << frames;
                }
            }
        }
    }
}

} // namespace
