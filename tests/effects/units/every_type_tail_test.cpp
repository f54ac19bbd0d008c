// Every effect type in a slot, after a loud burst: 10 s of silence never produce a subnormal or
// non-finite sample, and once the slot is switched off and its glide has ended the output is the input
// bit for bit. Runs with the thread's default floating-point mode, so subnormals are not flushed.
#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

constexpr unsigned kBlock = 512;
constexpr float kTailRate = 44100.0f;

struct TailCase {
    MultiEffectMask mask;
    int type;
};

class EveryTypeTail : public ::testing::TestWithParam<TailCase> {
protected:
    void SetUp() override {
        slot.SetSampleRate(kTailRate);
        slot.SetTempo(1200);
        Set(0, GetParam().type);
        slot.Reset();
    }
    // The slot clamps the value in place.
    void Set(int index, int value) { slot.getParameterIF()->setParameter(index, value); }
    // One block of noise and a low tone at half scale.
    void FillBurst(std::vector<float>& l, std::vector<float>& r) {
        for (unsigned k = 0; k < kBlock; ++k, ++phase) {
            const float tone = 0.3f * std::sin(0.0314f * static_cast<float>(phase));
            l[k] = tone + 0.2f * noise(random);
            r[k] = -tone + 0.2f * noise(random);
        }
    }
    void Process(std::vector<float>& l, std::vector<float>& r) {
        float* channels[2] = {l.data(), r.data()};
        slot.ProcessReplacing(channels, kBlock);
    }

    OrvaneMultiEffect slot{GetParam().mask};
    std::mt19937 random{5};
    std::uniform_real_distribution<float> noise{-1.0f, 1.0f};
    unsigned phase = 0;
};

TEST_P(EveryTypeTail, SilenceAfterABurstHasNoSubnormalsAndSwitchedOffIsExact) {
    std::vector<float> l(kBlock), r(kBlock);
    for (unsigned b = 0; b < kTailRate / 2 / kBlock; ++b) {
        FillBurst(l, r);
        Process(l, r);
    }
    const auto silentBlocks = static_cast<unsigned>(10.0f * kTailRate / kBlock);
    for (unsigned b = 0; b < silentBlocks; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        Process(l, r);
        for (unsigned k = 0; k < kBlock; ++k) {
            for (float v : {l[k], r[k]}) {
                ASSERT_TRUE(std::isfinite(v)) << "block " << b << " frame " << k;
                ASSERT_TRUE(v == 0.0f || std::fabs(v) >= FLT_MIN) << "subnormal " << v << " in block " << b;
            }
        }
    }
    Set(1, 0);
    for (unsigned b = 0; b < kTailRate / kBlock; ++b) { // the switch glide: about 140 time constants
        FillBurst(l, r);
        Process(l, r);
    }
    FillBurst(l, r);
    const auto inL = l, inR = r;
    Process(l, r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
}

std::vector<TailCase> EveryType() {
    std::vector<TailCase> cases;
    const auto all = MultiEffectMask(kMaskInstrumentEffects | kMaskModulationEffects | kMaskAmbienceEffects |
                                     kMaskTestTone | kMaskAmpSimulatorAndDI);
    for (int type = 0; type < kEffectTypeCount; ++type)
        cases.push_back({all, type});
    cases.push_back({kMaskAmpSimulatorOnly, 17}); // the amplifier's other mode
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllTypes, EveryTypeTail, ::testing::ValuesIn(EveryType()),
                         [](const ::testing::TestParamInfo<TailCase>& info) {
                             return "Type" + std::to_string(info.param.type) + "Mask" +
                                    std::to_string(static_cast<unsigned>(info.param.mask));
                         });

} // namespace
