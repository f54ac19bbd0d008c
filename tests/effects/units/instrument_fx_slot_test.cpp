// The instrument effects inside a multi-effect slot: the insert slot builds them, the mod slot does not,
// and each one runs through the slot's type change, edit values and cross-fade.
#include <cmath>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "effects/framework/IParameter.h"
#include "effects/framework/MultiEffectMask.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "effects/units/OrvaneFxClavEQ.h"
#include "effects/units/OrvaneFxEPEffect.h"
#include "effects/units/OrvaneFxEQ.h"
#include "effects/units/OrvaneFxOrganEffect.h"
#include "effects/units/OrvaneFxToneEQ.h"

namespace {

using namespace vesk::bramel::effect;

TEST(InstrumentFxSlot, InsertSlotBuildsTheInstrumentUnits) {
    OrvaneMultiEffect slot(kInsertSlotMask);
    EXPECT_NE(dynamic_cast<ToneEQImpl::OrvaneFxToneEQ*>(slot.Unit(1)), nullptr);
    EXPECT_NE(dynamic_cast<OrvaneFxEPEffect*>(slot.Unit(2)), nullptr);
    EXPECT_NE(dynamic_cast<OrvaneFxOrganEffect*>(slot.Unit(3)), nullptr);
    EXPECT_NE(dynamic_cast<ClavEQImpl::OrvaneFxClavEQ*>(slot.Unit(4)), nullptr);
    EXPECT_NE(dynamic_cast<OrvaneFxEQ*>(slot.Unit(6)), nullptr);
    // The organ effect's rotary speaker reserved its lines in the slot's pool.
    EXPECT_GE(slot.Allocator().BlockSize(), 49152u);
}

TEST(InstrumentFxSlot, ModSlotOffersOnlyTheTwoBandEQ) {
    OrvaneMultiEffect slot(kModFxSlotMask);
    for (int type : {1, 2, 3, 4})
        EXPECT_TRUE(slot.IsBypassUnit(type)) << type;
    EXPECT_FALSE(slot.IsBypassUnit(6));
}

class InstrumentFxInSlot : public ::testing::TestWithParam<int> {};

TEST_P(InstrumentFxInSlot, RunsThroughTypeChangeAndEditValues) {
    OrvaneMultiEffect slot(kInsertSlotMask);
    slot.Reset();
    IParameter* params = slot.getParameterIF();
    int type = GetParam();
    params->setParameter(0, type);
    for (int index = 2; index <= 11; ++index) {
        int value = 20 + 9 * index;
        params->setParameter(index, value);
    }
    std::vector<float> l(512), r(512);
    double changed = 0;
    for (int block = 0; block < 40; ++block) {
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.25f * std::sin(0.03f * static_cast<float>(block * 512 + i));
        const auto in = l;
        float* ch[2] = {l.data(), r.data()};
        slot.ProcessReplacing(ch, 512);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
            changed += std::fabs(l[i] - in[i]);
        }
        if (block == 20) {
            int speed = 127; // for the organ effect: "RS Speed" fast; elsewhere an edit value
            params->setParameter(9, speed);
        }
    }
    EXPECT_EQ(slot.CurrentUnit(), slot.Unit(type));
    EXPECT_GT(changed, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Types, InstrumentFxInSlot, ::testing::Values(1, 2, 3, 4, 6));

} // namespace
