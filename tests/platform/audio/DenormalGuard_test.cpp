// The one denormal guard every render path holds: inside it subnormal operands read as zero and
// subnormal results come out as zero; when it ends the thread's previous mode is back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/audio/DenormalGuard.h"

namespace {

// Through volatile, so the compiler cannot fold the arithmetic at build time.
float multiply(float a, float b) {
    volatile float x = a;
    volatile float y = b;
    return x * y;
}

TEST(DenormalGuard, FlushesInsideAndRestoresTheModeAfterwards) {
    const float smallest = std::numeric_limits<float>::min(); // smallest normal
    const float subnormal = smallest / 4.0f;
    ASSERT_EQ(std::fpclassify(multiply(subnormal, 1.0f)), FP_SUBNORMAL);
    {
        const orvane::platform::audio::DenormalGuard outer;
        EXPECT_EQ(multiply(subnormal, 1.0f), 0.0f); // operand read as zero
        EXPECT_EQ(multiply(smallest, 0.25f), 0.0f); // result flushed
        {
            const orvane::platform::audio::DenormalGuard inner; // nested renders keep the flush
            EXPECT_EQ(multiply(smallest, 0.25f), 0.0f);
        }
        EXPECT_EQ(multiply(smallest, 0.25f), 0.0f);
    }
    EXPECT_EQ(std::fpclassify(multiply(smallest, 0.25f)), FP_SUBNORMAL);
}

} // namespace
