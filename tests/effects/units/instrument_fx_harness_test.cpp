// Every instrument effect unit through the shared stress harness: silence, full-scale noise, +-100000
// inputs, random edit values and block sizes; finite, bounded, and silent again after the input stops.
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/units/OrvaneFxClavEQ.h"
#include "effects/units/OrvaneFxEPCabinet.h"
#include "effects/units/OrvaneFxEPEffect.h"
#include "effects/units/OrvaneFxEPPanel.h"
#include "effects/units/OrvaneFxEQ.h"
#include "effects/units/OrvaneFxNewRotarySpeaker.h"
#include "effects/units/OrvaneFxOrganEffect.h"
#include "effects/units/OrvaneFxToneEQ.h"
#include "effects/units/OrvaneFxVibratoChorus.h"
#include "tests/support/EffectHarness.h"

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::EffectHarness;
using orvane::testsupport::EffectHarnessOptions;

// One allocator serves every pool-based unit built here, as a slot's allocator serves its units.
FxMemoryAllocator& SharedAllocator() {
    static FxMemoryAllocator allocator;
    return allocator;
}

struct UnitCase {
    std::string name;
    std::function<std::unique_ptr<OrvaneEffect>()> make;
    EffectHarnessOptions options;
    friend void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }
};

EffectHarnessOptions Bounded(double gainLimit, unsigned settleFrames) {
    EffectHarnessOptions o;
    o.gainLimit = gainLimit;
    o.settleFrames = settleFrames;
    return o;
}

EffectHarnessOptions Clamped(double limit, unsigned settleFrames) {
    EffectHarnessOptions o;
    o.absoluteLimit = limit;
    o.settleFrames = settleFrames;
    return o;
}

std::vector<UnitCase> Cases() {
    constexpr unsigned kSecond = 44100;
    return {
        {"PianoEQ", [] { return std::make_unique<ToneEQImpl::OrvaneFxToneEQ>(); }, Bounded(2000, kSecond)},
        {"ClavEQ", [] { return std::make_unique<ClavEQImpl::OrvaneFxClavEQ>(); }, Bounded(1000, 2 * kSecond)},
        {"TwoBandEQ", [] { return std::make_unique<OrvaneFxEQ>(); },
         Clamped(OrvaneFxEQ::kOutputLimit, kSecond)},
        // The panel is unclamped: both shelves at +47 dB and the tremolo peak of 1.6 bound its gain. A
        // full low-shelf boost has its pole corner below 1 Hz, so its tail takes seconds.
        {"EPPanel", [] { return std::make_unique<OrvaneFxEPPanel>(); }, Bounded(1e5, 8 * kSecond)},
        {"EPCabinet", [] { return std::make_unique<EPCabinetImpl::OrvaneFxEPCabinet>(); },
         Bounded(10, kSecond)},
        {"EPEffect", [] { return std::make_unique<OrvaneFxEPEffect>(); }, Bounded(1e5, 8 * kSecond)},
        {"VibratoChorus", [] { return std::make_unique<OrvaneFxVibratoChorus>(); }, Bounded(20, kSecond)},
        {"RotarySpeaker", [] { return std::make_unique<OrvaneFxNewRotarySpeaker>(&SharedAllocator()); },
         Bounded(100, kSecond)},
        {"OrganEffect", [] { return std::make_unique<OrvaneFxOrganEffect>(&SharedAllocator()); },
         Bounded(200, kSecond)},
    };
}

class InstrumentFxHarnessTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(InstrumentFxHarnessTest, SilenceStaysSilent) {
    EffectHarness harness(GetParam().make, GetParam().options);
    EXPECT_TRUE(harness.SilenceStaysSilent());
}

TEST_P(InstrumentFxHarnessTest, FullScaleNoiseStaysBounded) {
    EffectHarness harness(GetParam().make, GetParam().options);
    EXPECT_TRUE(harness.FullScaleNoiseStaysBounded());
}

TEST_P(InstrumentFxHarnessTest, ExtremeInputStaysBounded) {
    EffectHarness harness(GetParam().make, GetParam().options);
    EXPECT_TRUE(harness.ExtremeInputStaysBounded());
}

TEST_P(InstrumentFxHarnessTest, RandomParameterChangesStayBounded) {
    EffectHarness harness(GetParam().make, GetParam().options);
    EXPECT_TRUE(harness.RandomParameterChangesStayBounded());
}

TEST_P(InstrumentFxHarnessTest, FallsSilentWithoutSubnormalsAfterInput) {
    EffectHarness harness(GetParam().make, GetParam().options);
    EXPECT_TRUE(harness.FallsSilentAfterInput());
}

INSTANTIATE_TEST_SUITE_P(Units, InstrumentFxHarnessTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<UnitCase>& info) { return info.param.name; });

} // namespace
