// The smoothed coefficient set skips its steps once every coefficient sits on its target: over random
// runs of target writes (at block starts and between steps), blocks of steps at two rates, jumps and
// block-end settling, its current values equal, bit for bit, those of the plain formula stepped every
// sample.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "effects/units/SmoothedCoefficientSet.h"

namespace {

using vesk::bramel::effect::SmoothedCoefficientSet;
namespace instrumentfx = vesk::bramel::effect::instrumentfx;

constexpr std::size_t kCount = 5;

// The formula without any skipping.
struct PlainSet {
    std::array<float, kCount> current{}, target{};
    void Step(bool jump, float rate) {
        for (std::size_t i = 0; i < kCount; ++i)
            current[i] = jump ? target[i] : current[i] + rate * (target[i] - current[i]);
    }
    void Settle() {
        for (std::size_t i = 0; i < kCount; ++i)
            if (std::fabs(target[i] - current[i]) < instrumentfx::kSettleEpsilon)
                current[i] = target[i];
    }
};

TEST(SmoothedCoefficientSet, SkippedStepsLeaveTheSameValuesAsEveryStep) {
    SmoothedCoefficientSet<kCount> set;
    PlainSet plain;
    std::mt19937 random(99);
    const auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    // Targets from a small set (repeats, zeros of both signs) so that glides end and restart.
    const float values[] = {0.0f, -0.0f, 1.0f, 0.25f, -0.5f, 1e-7f, 3.0f};
    int settledBlocks = 0;
    for (int block = 0; block < 3000; ++block) {
        const int frames = 1 + static_cast<int>(random() % 300);
        const bool jump = chance(3);
        const float rate = chance(50) ? 0.01f : 0.3f;
        for (int n = 0; n < frames; ++n) {
            if (chance(n == 0 ? 20 : 1)) {
                const std::size_t i = random() % kCount;
                const float v = values[random() % std::size(values)];
                set.SetTarget(i, v);
                plain.target[i] = v;
            }
            set.Step(jump, rate);
            plain.Step(jump, rate);
            ASSERT_EQ(std::memcmp(set.Current(), plain.current.data(), sizeof plain.current), 0)
                << "block " << block << " frame " << n;
        }
        set.SettleNearTargets();
        plain.Settle();
        settledBlocks += plain.current == plain.target ? 1 : 0;
    }
    EXPECT_GT(settledBlocks, 100) << "the run should spend blocks settled";
}

// A set whose coefficients sit on their targets settles unless a step would still change one: a -0
// (turned into +0) or a value that is not finite. Negative values (filter feedback terms) settle.
TEST(SmoothedCoefficientSet, SettlesUnlessAStepWouldChangeAValue) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::array<float, kCount> targets;
        bool settles;
    };
    const Case cases[] = {
        {"positive", {0.0f, 1.0f, 0.25f, 2.0f, 1e-30f}, true},
        {"negative feedback terms", {1.0f, -1.98f, 0.99f, -0.5f, -1e-30f}, true},
        {"all negative", {-1.0f, -2.0f, -0.25f, -3.0f, -4.0f}, true},
        {"minus zero", {1.0f, -1.0f, -0.0f, 0.5f, 0.0f}, false},
        {"infinite", {1.0f, -1.0f, inf, 0.5f, 0.0f}, false},
        {"not a number", {1.0f, -1.0f, nan, 0.5f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SmoothedCoefficientSet<kCount> set;
        for (std::size_t i = 0; i < kCount; ++i)
            set.SetTarget(i, c.targets[i]);
        set.Step(true);
        set.SettleNearTargets();
        EXPECT_EQ(set.Settled(), c.settles) << c.name;
        // Whether skipped or not, the steps leave what the plain formula leaves.
        PlainSet plain;
        plain.current = plain.target = c.targets;
        for (int n = 0; n < 3; ++n) {
            set.Step(false, 0.3f);
            plain.Step(false, 0.3f);
        }
        EXPECT_EQ(std::memcmp(set.Current(), plain.current.data(), sizeof plain.current), 0) << c.name;
        // A new target wakes a settled set.
        set.SetTarget(0, 7.0f);
        EXPECT_FALSE(set.Settled()) << c.name;
    }
}

// A writer preempted half-way through a filter's coefficients must not leave the audio thread on a mix
// of two designs (a pole pair of one and a radius of another can be unstable): while a write bracket is
// open, steps, jumps and settling keep to the last whole set; once it closes, the new set is taken.
TEST(SmoothedCoefficientSet, AHalfWrittenSetIsNotTaken) {
    const std::array<float, kCount> before{1.0f, -1.98f, 0.99f, 0.5f, 0.25f};
    const std::array<float, kCount> after{2.0f, 0.3f, 0.4f, -0.5f, 0.75f};
    SmoothedCoefficientSet<kCount> set;
    for (std::size_t i = 0; i < kCount; ++i)
        set.SetTarget(i, before[i]);
    set.Step(true);
    set.SettleNearTargets();
    ASSERT_TRUE(set.Settled());
    {
        const auto write = set.WriteTargets();
        set.SetTarget(1, after[1]);
        EXPECT_FALSE(set.Settled());
        set.Step(false, 0.5f);
        set.Step(true);
        set.SettleNearTargets();
        EXPECT_EQ(std::memcmp(set.Current(), before.data(), sizeof before), 0);
        for (std::size_t i = 0; i < kCount; ++i)
            set.SetTarget(i, after[i]);
        set.Step(true);
        EXPECT_EQ(std::memcmp(set.Current(), before.data(), sizeof before), 0);
    }
    EXPECT_FALSE(set.Settled());
    PlainSet plain;
    plain.current = before;
    plain.target = after;
    set.Step(false, 0.5f);
    plain.Step(false, 0.5f);
    EXPECT_EQ(std::memcmp(set.Current(), plain.current.data(), sizeof plain.current), 0);
    set.Step(true);
    set.SettleNearTargets();
    EXPECT_EQ(std::memcmp(set.Current(), after.data(), sizeof after), 0);
    EXPECT_TRUE(set.Settled());
}

} // namespace
