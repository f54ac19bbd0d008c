// Every modulation, filter and drive unit through the shared stress harness: silence stays silent,
// full-scale noise, extreme input and random edit changes stay finite and bounded, and the output falls
// to exact silence (never subnormal) after the input stops.
#include "tests/support/EffectHarness.h"

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/units/Decimator.h"
#include "effects/units/OrvaneFxChorusFlanger.h"
#include "effects/units/OrvaneFxEPChorus.h"
#include "effects/units/OrvaneFxEPOrangePhaser.h"
#include "effects/units/OrvaneFxEPSmallPhaser.h"
#include "effects/units/OrvaneFxEPTarnWah.h"
#include "effects/units/OrvaneFxLumbrel.h"
#include "effects/units/OrvaneFxOrbiskFilter.h"
#include "effects/units/OrvaneFxQuentaEffects.h"
#include "effects/units/OrvaneFxStereoCompressor.h"
#include "effects/units/OrvaneFxTalkingModulator.h"
#include "effects/units/Q40700Autopan.h"
#include "effects/units/Q40700Distortion.h"
#include "effects/units/Q40700Drive.h"
#include "effects/units/Q40700Tremolo.h"
#include "effects/units/Ringmod.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::EffectHarness;
using orvane::testsupport::EffectHarnessOptions;

// The delay-memory pool lent to the pool-based units; it outlives every unit built from it.
FxMemoryAllocator& SharedPool() {
    static FxMemoryAllocator pool;
    return pool;
}

struct HarnessUnitCase {
    std::string name;
    std::function<OrvaneEffect*()> build;
    // Bound of every output sample when above 0; otherwise the harness's input-relative bound.
    double absoluteLimit = 0.0;
};

const HarnessUnitCase kCases[] = {
    {"Tremolo", [] { return createTremolo(); }},
    {"AutoPan", [] { return createAutopan(); }},
    {"RingMod", [] { return createRingMod(); }},
    {"Distortion", [] { return createDistortion(); }, 2.0},
    {"Drive", [] { return createDriver(); }, 1.0},
    {"Decimator", [] { return createDecimator(); }, 1.0},
    {"TalkingMod", [] { return new OrvaneFxTalkingModulator(); }, 10.0},
    {"EPTarnWah", [] { return new EPTarnWahImpl::OrvaneFxEPTarnWah(); }},
    {"LPF", [] { return new OrvaneFxOrbiskFilter(0); }, 10.0},
    {"HPF", [] { return new OrvaneFxOrbiskFilter(1); }, 10.0},
    {"BPF", [] { return new OrvaneFxOrbiskFilter(2); }, 10.0},
    {"EPRedComp", [] { return new StereoCompressorImpl::OrvaneFxStereoCompressor(); }},
    {"ChorusFlanger", [] { return new OrvaneFxChorusFlanger(); }, 10.0},
    {"EPChorus", [] { return new OrvaneFxEPChorus(SharedPool()); }},
    {"TubeDrive", [] { return new OrvaneFxLumbrel(); }, 1.0},
    {"SmallPhaser", [] { return new OrvaneFxEPSmallPhaser(); }},
    {"OrangePhaser", [] { return new OrvaneFxEPOrangePhaser(); }},
    {"MarquinChorus", [] { return new OrvaneFxQuentaEffects(1); }, 10.0},
    {"MarquinPhase", [] { return new OrvaneFxQuentaEffects(2); }, 10.0},
    {"MarquinEnsemble", [] { return new OrvaneFxQuentaEffects(3); }, 10.0},
};

class ModulationFxHarness : public ::testing::TestWithParam<HarnessUnitCase> {};

TEST_P(ModulationFxHarness, StaysFiniteBoundedAndFallsSilent) {
    const HarnessUnitCase& unitCase = GetParam();
    EffectHarnessOptions options;
    // The units read Edit1 and Edit2 only; Edit3 stands for the indexes that must change nothing.
    options.editIndexes = {2, 3, 4};
    options.absoluteLimit = unitCase.absoluteLimit;
    EffectHarness harness([&] { return std::unique_ptr<OrvaneEffect>(unitCase.build()); }, options);
    harness.RunAll();
}

INSTANTIATE_TEST_SUITE_P(Units, ModulationFxHarness, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HarnessUnitCase>& info) {
                             return info.param.name;
                         });

} // namespace
