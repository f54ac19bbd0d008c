// Every effect type of every slot kind chosen, edited and run on a render thread, as host automation of
// the type does it: the type change, the hand-over of the stored edit values to the new unit and the
// unit's render neither allocate nor free memory, take a waiting lock or touch a file.
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/RenderThreadGuard.h"

namespace {

using namespace vesk::bramel::effect;
using orvane::testing::RenderThreadGuard;

struct SlotKind {
    const char* name;
    MultiEffectMask mask;
};

class SlotRenderThreadTest : public ::testing::TestWithParam<SlotKind> {};

TEST_P(SlotRenderThreadTest, TypeChangesEditsAndRendersStayOffAllocatorLocksAndFiles) {
    constexpr unsigned kFrames = 256;
    OrvaneMultiEffect slot(GetParam().mask);
    IParameter* parameters = slot.getParameterIF();
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    auto render = [&](unsigned block) {
        for (unsigned i = 0; i < kFrames; ++i) {
            left[i] = 0.25f * std::sin(0.05f * static_cast<float>(block * kFrames + i));
            right[i] = -left[i];
        }
        slot.ProcessReplacing(channels, kFrames);
    };
    render(0); // the slot's first block sizes its buffers
    orvane::testing::resetRenderThreadViolations();

    bool finite = true;
    unsigned block = 1;
    for (int type = 0; type < kEffectTypeCount; ++type) {
        RenderThreadGuard guard;
        int value = type;
        parameters->setParameter(0, value);
        for (int index = kFirstEditParameter; index <= kLastEditParameter; ++index) {
            int edit = (type * 37 + index * 11) % 128;
            parameters->setParameter(index, edit);
        }
        // Long enough for the cross-fade and a few hand-over points of the new unit.
        for (int n = 0; n < 4; ++n) {
            render(block++);
            finite = finite && std::isfinite(left[0]) && std::isfinite(right[kFrames - 1]);
        }
    }

    const auto violations = orvane::testing::renderThreadViolations();
    EXPECT_EQ(violations.total(), 0) << orvane::testing::renderThreadViolationSummary();
    EXPECT_TRUE(finite);
}

INSTANTIATE_TEST_SUITE_P(EverySlotKind, SlotRenderThreadTest,
                         ::testing::Values(SlotKind{"Insert", kInsertSlotMask},
                                           SlotKind{"ModFx", kModFxSlotMask},
                                           SlotKind{"AmbiFx", kAmbiFxSlotMask}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
