// A render thread that changes a slot's type and edits and describes its parameters into its own
// buffers, while the app's text thread reads the slot's own descriptions and value texts: no data race
// (under the thread sanitizer) and nothing on the render thread allocates, frees or waits. Both threads
// check what they read against the names a slot can give.
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "effects/framework/OrvaneEffectTypeTable.h"
#include "tests/support/RenderThreadGuard.h"

namespace {

using namespace vesk::bramel::effect;

// Whether `name` is what some type calls slot parameter `index` (the type may change meanwhile).
bool IsSomeTypesName(int index, const char* name) {
    if (index == 0) {
        return std::strcmp(name, "Effect Type") == 0;
    }
    if (index == 1) {
        return std::strcmp(name, "Effect Switch") == 0;
    }
    for (int type = 0; type < kEffectTypeCount; ++type) {
        if (OrvaneEffectTypeTable::EditName(type, index - kFirstEditParameter).substr(0, 31) == name) {
            return true;
        }
    }
    return false;
}

TEST(SlotDescriptionConcurrency, RenderThreadDescribesIntoItsOwnBuffersWhileTheAppReadsTheSlots) {
    constexpr unsigned kFrames = 128;
    constexpr int kRounds = 3000;
    OrvaneMultiEffect slot(kModFxSlotMask);
    IParameter* parameters = slot.getParameterIF();
    std::vector<float> left(kFrames, 0.1f), right(kFrames, -0.1f);
    float* channels[2] = {left.data(), right.data()};
    slot.ProcessReplacing(channels, kFrames); // sizes the slot's buffers
    orvane::testing::resetRenderThreadViolations();

    std::atomic<bool> renderDone{false};
    std::atomic<int> renderMismatches{0};
    std::thread render([&] {
        for (int round = 0; round < kRounds; ++round) {
            orvane::testing::RenderThreadGuard guard;
            int type = 5 + round % 12;
            parameters->setParameter(0, type);
            const int index = round % kSlotParameterCount;
            IParameter::ParameterDescription description{};
            char name[32];
            parameters->describeParameter(index, description, name, sizeof name);
            int value = (round * 7) % (description.maximum + 1);
            parameters->setParameter(index == 0 ? 2 : index, value);
            if (!IsSomeTypesName(index, description.name)) {
                renderMismatches.fetch_add(1, std::memory_order_relaxed);
            }
            slot.ProcessReplacing(channels, kFrames);
        }
        renderDone.store(true, std::memory_order_release);
    });

    int appMismatches = 0;
    int appReads = 0;
    while (!renderDone.load(std::memory_order_acquire) || appReads < kRounds) {
        const int index = appReads % kSlotParameterCount;
        const IParameter::ParameterDescription* description = parameters->getParameterDescription(index);
        const std::string name = description->name;
        const std::string text = parameters->getValueExpression(index, parameters->getParameter(index));
        if (!IsSomeTypesName(index, name.c_str())) {
            ++appMismatches;
        }
        ++appReads;
    }
    render.join();

    EXPECT_EQ(renderMismatches.load(), 0);
    EXPECT_EQ(appMismatches, 0);
    const auto violations = orvane::testing::renderThreadViolations();
    EXPECT_EQ(violations.total(), 0) << orvane::testing::renderThreadViolationSummary();
}

} // namespace
