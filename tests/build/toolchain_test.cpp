// Checks the build's floating-point setup: expressions are not fused unless asked for.
#include <cmath>
#include <gtest/gtest.h>

namespace {
volatile double a = 1.0 + 0x1p-52, b = 1.0 - 0x1p-53, c = -1.0;
}

TEST(Toolchain, MultiplyAddIsNotContracted) {
    const double plain = a * b + c;
    const double fused = std::fma(a, b, c);
    EXPECT_NE(plain, fused);
}
