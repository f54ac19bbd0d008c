// The plate-style reverb: the shared stress harness, the identity at "Level" 0, the silence gate that
// ends the tail in exact zeros, the "Time" mapping and the limit of the low-frequency decay.
#include "effects/units/OrvaneFxAmbrev.h"
#include "tests/effects/units/PooledUnit.h"
#include "tests/support/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel::effect;
using AmbrevImpl::OrvaneFxAmbrev;
using orvane::testsupport::EffectHarness;
using orvane::testsupport::EffectHarnessOptions;
using orvane::testsupport::MakePooled;
using orvane::testsupport::ProcessInBlocks;

const char* const kTypeNames[] = {"Default", "Room", "Chamber", "Hall"};

class ReverbType : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<OrvaneFxAmbrev> Make() const { return MakePooled<OrvaneFxAmbrev>(GetParam()); }
};

TEST_P(ReverbType, StaysBoundedUnderStress) {
    EffectHarnessOptions options;
    options.editIndexes = {2, 3, 4};
    options.fallsSilent = false;
    EffectHarness([this] { return std::unique_ptr<OrvaneEffect>(Make()); }, options).RunAll();
}

TEST_P(ReverbType, FallsSilentAtTheDefaultTime) {
    EffectHarnessOptions options;
    options.editIndexes = {3};
    options.blocks = 40;
    options.settleFrames = 30 * 44100;
    EXPECT_TRUE(EffectHarness([this] { return std::unique_ptr<OrvaneEffect>(Make()); }, options)
                    .FallsSilentAfterInput());
}

TEST_P(ReverbType, LevelZeroIsTheIdentity) {
    auto unit = Make();
    EXPECT_EQ(unit->SetParameter(OrvaneFxAmbrev::kLevel, 128), 0); // modulo 128
    EXPECT_EQ(unit->Target(OrvaneFxAmbrev::kWet), 0.0f);
    unit->UpdateTimeConstants(true);
    unit->Reset();
    std::vector<float> l(30000), r(30000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = i < 20000 ? 0.8f * std::sin(0.03f * static_cast<float>(i)) : 0.0f;
        r[i] = i < 20000 ? ((i % 5 == 0) ? 0.7f : -0.2f) : 0.0f;
    }
    std::vector<float> l0 = l, r0 = r;
    ProcessInBlocks(*unit, l, r, 500);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
    unit->SetParameter(OrvaneFxAmbrev::kLevel, 127);
    EXPECT_FLOAT_EQ(unit->Target(OrvaneFxAmbrev::kWet), 1.0f);
}

TEST_P(ReverbType, TailEndsInExactZerosAfterTheGate) {
    auto unit = Make();
    unit->SetParameter(OrvaneFxAmbrev::kTime, 40);
    unit->SetParameter(OrvaneFxAmbrev::kLevel, 127);
    unit->UpdateTimeConstants(true);
    unit->Reset();
    const std::size_t burst = 2000;
    const std::size_t total = 20 * 44100;
    std::vector<float> l(total, 0.0f), r(total, 0.0f);
    for (std::size_t i = 0; i < burst; ++i) {
        l[i] = 0.5f * std::sin(0.07f * static_cast<float>(i));
        r[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    }
    ProcessInBlocks(*unit, l, r, 512);
    std::size_t lastAudible = 0;
    std::size_t zerosFrom = total;
    for (std::size_t i = total; i-- > 0;) {
        if (l[i] != 0.0f || r[i] != 0.0f) {
            zerosFrom = i + 1;
            break;
        }
    }
    for (std::size_t i = 0; i < total; ++i) {
        if (std::fabs(l[i]) + std::fabs(r[i]) > 1e-10f) {
            lastAudible = i;
        }
    }
    EXPECT_GT(lastAudible, burst) << "no reverberation after the input";
    ASSERT_LT(zerosFrom, total) << "the tail never reached exact zeros";
    // The gate holds 44,100 samples after the last tail sample above 1e-10.
    EXPECT_GE(zerosFrom, lastAudible + 44100);
    EXPECT_LE(zerosFrom, total - 44100);
    EXPECT_EQ(unit->SilenceCounter() < 1, true);
}

INSTANTIATE_TEST_SUITE_P(Types, ReverbType, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return std::string(kTypeNames[info.param]); });

struct DecayCase {
    int type;
    int time;
    double decay;
};

class ReverbTime : public ::testing::TestWithParam<DecayCase> {};

TEST_P(ReverbTime, MapsToTheDecayGain) {
    const DecayCase& c = GetParam();
    auto unit = MakePooled<OrvaneFxAmbrev>(c.type);
    EXPECT_EQ(unit->SetParameter(OrvaneFxAmbrev::kTime, c.time), c.time);
    EXPECT_NEAR(unit->Target(OrvaneFxAmbrev::kDecay), c.decay, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Examples, ReverbTime,
                         ::testing::Values(DecayCase{1, 127, 0.99}, DecayCase{2, 127, 0.99},
                                           DecayCase{3, 127, 0.99}, DecayCase{1, 64, 0.5039},
                                           DecayCase{2, 64, 0.8357}, DecayCase{3, 64, 0.6596},
                                           DecayCase{1, 0, 0.01}));

// Gains of the decay shelf at DC and at Nyquist.
double ShelfLow(const OrvaneFxAmbrev& u) {
    return (u.Target(OrvaneFxAmbrev::kShelfB0) + u.Target(OrvaneFxAmbrev::kShelfB1)) /
           (1.0 + u.Target(OrvaneFxAmbrev::kShelfA1));
}
double ShelfHigh(const OrvaneFxAmbrev& u) {
    return (u.Target(OrvaneFxAmbrev::kShelfB0) - u.Target(OrvaneFxAmbrev::kShelfB1)) /
           (1.0 - u.Target(OrvaneFxAmbrev::kShelfA1));
}

TEST(Reverb, DecayShelfCarriesTheLowFrequencyGainWithinItsLimit) {
    for (int type = 1; type <= 3; ++type) {
        for (int time : {0, 64, 100, 127}) {
            auto unit = MakePooled<OrvaneFxAmbrev>(type);
            unit->SetParameter(OrvaneFxAmbrev::kTime, time);
            const double g = unit->Target(OrvaneFxAmbrev::kDecay);
            const double v =
                std::min(std::pow(10.0, 0.005 * unit->InternalValue(OrvaneFxAmbrev::kGain)), 0.99 / g);
            EXPECT_NEAR(ShelfHigh(*unit), g, 1e-4) << type << " " << time;
            EXPECT_NEAR(ShelfLow(*unit), g * v, 1e-3) << type << " " << time;
            EXPECT_LE(ShelfLow(*unit), 0.99 + 1e-4) << type << " " << time;
        }
    }
    // The hall's "Gain" of 33 (+1.65 x) is cut back at long times.
    auto hall = MakePooled<OrvaneFxAmbrev>(3);
    hall->SetParameter(OrvaneFxAmbrev::kTime, 127);
    EXPECT_NEAR(ShelfLow(*hall), 0.99, 1e-3);
}

TEST(Reverb, TypeRowsAndDerivedValues) {
    auto hall = MakePooled<OrvaneFxAmbrev>(3);
    EXPECT_EQ(hall->InternalValue(OrvaneFxAmbrev::kType), 3);
    EXPECT_EQ(hall->InternalValue(OrvaneFxAmbrev::kSize), 100);
    EXPECT_NEAR(hall->Target(OrvaneFxAmbrev::kPreDelaySamples), 96 * 44.1, 1e-2);
    EXPECT_EQ(hall->Target(OrvaneFxAmbrev::kModLengthLeft), 995.0f);
    EXPECT_EQ(hall->Target(OrvaneFxAmbrev::kModLengthRight), 1345.0f);
    EXPECT_NEAR(hall->Target(OrvaneFxAmbrev::kTankDiffusion), -0.8, 1e-6);
    auto room = MakePooled<OrvaneFxAmbrev>(1);
    EXPECT_EQ(room->InternalValue(OrvaneFxAmbrev::kRolloff), 77);
    EXPECT_NEAR(room->Target(static_cast<OrvaneFxAmbrev::Control>(OrvaneFxAmbrev::kTankLength0 + 4)),
                55.11581 * 64, 1e-2);
    auto plain = MakePooled<OrvaneFxAmbrev>(4); // type modulo 4: the description table's defaults
    EXPECT_EQ(plain->InternalValue(OrvaneFxAmbrev::kType), 0);
    EXPECT_EQ(plain->InternalValue(OrvaneFxAmbrev::kRolloff), 32);
    EXPECT_EQ(plain->SetParameter(9, 500), 500);
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(49), 980.0);
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(50), 1000.0);
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(230), 10000.0);
    EXPECT_EQ(OrvaneFxAmbrev::FrequencyOfCode(330), 20000.0);
}

} // namespace
