// Rounding rules of the normalised parameter conversions and the display texts of the formatters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include "core/param/BinaryParameterFormatter.h"
#include "core/param/CParameter.h"
#include "core/param/FloatParameterFormatter.h"
#include "core/param/IntegerParameterFormatter.h"
#include "core/param/TableParameterFormatter.h"

namespace {

// Checks how normalised values from 0 to 1 become steps, ranges and display texts, and back again.
// Most rules are tables of cases run through parameterised tests, in which a struct holds the
// inputs with the expected result and a stream operator names the case when it fails. The tables
// centre on the edges: halves, both ends, values out of range, infinities, NaN, and counts or
// steps too small to divide a range. The conversions are static functions of CParameter, while the
// formatters are objects built with their range and then asked for the text of a value.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

// Shared by the tests of QuantizeToInt and Quantize, which take the same arguments but round by
// different rules.
struct QuantizeCase {
    float normalised;
    int count;
    int offset;
    int expected;
};
// GoogleTest prints the parameter of a failing case through this operator; without it the output
// would be raw bytes.
std::ostream& operator<<(std::ostream& os, const QuantizeCase& c) {
    return os << c.normalised << " count " << c.count << " offset " << c.offset;
}

class QuantizeToIntTest : public ::testing::TestWithParam<QuantizeCase> {};

TEST_P(QuantizeToIntTest, MapsToNearestStep) {
    const QuantizeCase& c = GetParam();
    EXPECT_EQ(CParameter::QuantizeToInt(c.normalised, c.count, c.offset), c.expected);
}

// The value is scaled by count - 1 and rounded to the nearest step, with halves going up: 0.5 * 1
// gives step 1, and 0.49 gives 0. Input beyond the range is clamped before the offset is added, so
// 2.0 with count 46 and offset 10 gives 45 + 10 = 55. A count of 1 or less, or a NaN, gives the
// offset alone.
INSTANTIATE_TEST_SUITE_P(Cases, QuantizeToIntTest,
                         ::testing::Values(QuantizeCase{0.5f, 2, 0, 1}, QuantizeCase{0.49f, 2, 0, 0},
                                           QuantizeCase{1.0f, 128, 0, 127}, QuantizeCase{-0.2f, 128, 0, 0},
                                           QuantizeCase{0.3f, 0, 7, 7}, QuantizeCase{1.0f, 0, 7, 7},
                                           QuantizeCase{0.5f, -3, 7, 7}, QuantizeCase{kNaN, 128, 3, 3},
                                           QuantizeCase{kInf, 128, 0, 127}, QuantizeCase{-kInf, 128, 0, 0},
                                           QuantizeCase{2.0f, 46, 10, 55},
                                           // 64/127 lies exactly on step 64 and must not slip to 63.
                                           QuantizeCase{64.0f / 127.0f, 128, 0, 64},
                                           QuantizeCase{0.5f, 1, -4, -4}));

class QuantizeTest : public ::testing::TestWithParam<QuantizeCase> {};

TEST_P(QuantizeTest, SelectsEqualBin) {
    const QuantizeCase& c = GetParam();
    EXPECT_EQ(CParameter::Quantize(c.normalised, c.count, c.offset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuantizeTest,
                         ::testing::Values(QuantizeCase{1.0f, 4, 0, 3}, QuantizeCase{0.999f, 4, 0, 3},
                                           QuantizeCase{0.25f, 4, 0, 1}, QuantizeCase{0.2499f, 4, 0, 0},
                                           QuantizeCase{0.5f, -1, 5, 5}, QuantizeCase{-1.0f, 4, 2, 2},
                                           QuantizeCase{kNaN, 4, 0, 0}, QuantizeCase{kInf, 4, 1, 4}));

TEST(CParameter, QuantizeToIntAndRegulateFromIntAreInverse) {
    for (int count : {2, 3, 4, 6, 46, 128}) {
        for (int k = 0; k < count; ++k) {
            // For count 3, step 1 becomes 1 / 2 = 0.5, and 0.5 * 2 leads back to 1. The round trip
            // must hold for each step, or a stored setting would drift when it is read back.
            const float v = CParameter::RegulateFromInt(k, count, 0);
            ASSERT_EQ(CParameter::QuantizeToInt(v, count, 0), k) << "count " << count;
            // The same round trip with the steps starting at 9, so the offset has to be removed
            // and added again.
            ASSERT_EQ(CParameter::QuantizeToInt(CParameter::RegulateFromInt(k + 9, count, 9), count, 9),
                      k + 9);
        }
    }
}

TEST(CParameter, RegulateFromIntClampsAndGuardsSmallCounts) {
    // Values outside the steps are held at the ends: 200 is above the last step, 127, and gives 1.
    EXPECT_EQ(CParameter::RegulateFromInt(200, 128, 0), 1.0f);
    EXPECT_EQ(CParameter::RegulateFromInt(-3, 128, 0), 0.0f);
    EXPECT_EQ(CParameter::RegulateFromInt(5, 0, 0), 0.0f);
    EXPECT_EQ(CParameter::RegulateFromInt(65, 63, 65), 0.0f);
    // A count of 1 would divide by zero, as count - 1 is 0, so the result is fixed at 0.
    EXPECT_EQ(CParameter::RegulateFromInt(1, 1, 0), 0.0f);
    // 129 steps have 128 intervals, so step 64 lies exactly in the middle.
    EXPECT_EQ(CParameter::RegulateFromInt(64, 129, 0), 0.5f);
    // Extreme differences must not overflow.
    EXPECT_EQ(
        CParameter::RegulateFromInt(std::numeric_limits<int>::max(), 128, std::numeric_limits<int>::min()),
        1.0f);
}

TEST(CParameter, ConvertUsesOneFusedMultiplyAdd) {
    EXPECT_EQ(CParameter::Convert(0.5f, 20.0f, 40.0f), 30.0f);
    EXPECT_EQ(CParameter::Convert(2.0f, 0.0f, 1.0f), 2.0f); // no clamping
    // Here one fused rounding and two separate roundings differ in the last bit.
    const float n = 0.128f, lo = 1.0f, hi = 1.3f;
    // The volatile variable forces the product to be rounded to a float on its own and keeps the
    // compiler from fusing it with the addition.
    volatile float product = (hi - lo) * n;
    // Makes sure that these inputs tell the two ways of rounding apart; otherwise the next check
    // would prove nothing.
    ASSERT_NE(product + lo, std::fma(hi - lo, n, lo));
    EXPECT_EQ(CParameter::Convert(n, lo, hi), std::fma(hi - lo, n, lo));
    EXPECT_EQ(CParameter::Regulate(30.0f, 20.0f, 40.0f), 0.5f);
    // Regulate undoes Convert and does not clamp either: (50 - 20) / 20 = 1.5.
    EXPECT_EQ(CParameter::Regulate(50.0f, 20.0f, 40.0f), 1.5f);
}

TEST(CParameter, SwitchOnFromOneHalf) {
    EXPECT_TRUE(CParameter::SwitchOn(0.5f));
    EXPECT_FALSE(CParameter::SwitchOn(0.49999f));
    // A comparison with NaN is false, so the switch stays off.
    EXPECT_FALSE(CParameter::SwitchOn(kNaN));
}

// The first three fields build the formatter, and value is the normalised input given to it.
struct IntegerCase {
    int minimum, maximum, step;
    float value;
    const char* expected;
};
std::ostream& operator<<(std::ostream& os, const IntegerCase& c) {
    return os << "(" << c.minimum << ", " << c.maximum << ", " << c.step << ") at " << c.value;
}

class IntegerFormatterTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFormatterTest, Formats) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(vesk::IntegerParameterFormatter(c.minimum, c.maximum, c.step).FormatValue(c.value), c.expected);
}

// A plus sign appears on positive values if the minimum is negative, so 12 shows as +12 in -12 to
// 12 but 127 stays plain in 0 to 127. From -50 to 50 by tens there are ten intervals, and 0.62 is
// nearest to the sixth, -50 + 60 = +10. A step of 0 shows the minimum for any value, and a
// negative step counts down from 10 to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerFormatterTest,
    ::testing::Values(IntegerCase{-12, 12, 1, 0.0f, "-12"}, IntegerCase{-12, 12, 1, 0.5f, "0"},
                      IntegerCase{-12, 12, 1, 1.0f, "+12"}, IntegerCase{0, 127, 1, 1.0f, "127"},
                      IntegerCase{0, 127, 1, 0.0f, "0"}, IntegerCase{0, 10, 0, 0.0f, "0"},
                      IntegerCase{0, 10, 0, 1.0f, "0"}, IntegerCase{0, 10, 0, 0.7f, "0"},
                      IntegerCase{-50, 50, 10, 0.62f, "+10"}, IntegerCase{5, 10, 0, 1.0f, "5"},
                      IntegerCase{10, 0, -2, 1.0f, "0"},
                      IntegerCase{-2147483647 - 1, 2147483647, 1, 0.0f, "-2147483648"}));

TEST(IntegerParameterFormatter, ExtremeRangesStayWithinTheTextLimit) {
    // The lowest int is written as a difference because 2147483648 does not fit an int as a
    // literal.
    vesk::IntegerParameterFormatter f(-2147483647 - 1, 2147483647, 1);
    for (float v : {0.0f, 0.25f, 0.5f, 1.0f, 7.0f, -kInf, kInf, kNaN}) {
        EXPECT_LE(f.FormatValue(v).size(), 15u);
    }
}

// Both limits are fractions, so 1 and 4 stand for a minimum of 0.25. The step is 1 / stepD.
struct FloatCase {
    int minN, minD, maxN, maxD, stepD;
    float value;
    const char* expected;
};
std::ostream& operator<<(std::ostream& os, const FloatCase& c) {
    return os << c.minN << "/" << c.minD << ".." << c.maxN << "/" << c.maxD << " step 1/" << c.stepD << " at "
              << c.value;
}

class FloatFormatterTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatFormatterTest, Formats) {
    const FloatCase& c = GetParam();
    // The fixed 1 is the numerator of the step.
    vesk::FloatParameterFormatter f(c.minN, c.minD, c.maxN, c.maxD, 1, c.stepD);
    EXPECT_EQ(f.FormatValue(c.value), c.expected);
}

// The value moves in whole steps: from -1 to 1 by tenths there are 20, and 0.45 * 20 = 9 steps up
// gives -0.1. The step also sets the decimals: tenths show one, quarters two and eighths three,
// while whole steps still show one, as in +24.0. A step denominator of 3 or 0 gives an empty text,
// and NaN shows the minimum.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatFormatterTest,
    ::testing::Values(FloatCase{0, 1, 10, 1, 100, 0.0f, "0.00"}, FloatCase{0, 1, 10, 1, 100, 0.5f, "5.00"},
                      FloatCase{-1, 1, 1, 1, 10, 0.45f, "-0.1"}, FloatCase{-1, 1, 1, 1, 10, 0.5f, "0.0"},
                      FloatCase{-1, 1, 1, 1, 10, 0.55f, "+0.1"}, FloatCase{-1, 1, 1, 1, 10, 0.0f, "-1.0"},
                      FloatCase{-1, 1, 1, 1, 10, 0.25f, "-0.5"}, FloatCase{1, 4, 4, 1, 4, 0.0f, "0.25"},
                      FloatCase{0, 1, 10, 1, 3, 0.5f, ""}, FloatCase{0, 1, 10, 1, 0, 0.5f, ""},
                      FloatCase{0, 1, 1, 1, 1000, 1.0f, "1.000"}, FloatCase{0, 1, 1, 1, 8, 0.5f, "0.500"},
                      FloatCase{0, 1, 20, 1, 2, 0.53f, "10.5"}, FloatCase{-24, 1, 24, 1, 1, 1.0f, "+24.0"},
                      FloatCase{0, 1, 1, 1, 10, kNaN, "0.0"}, FloatCase{0, 0, 1, 1, 10, 0.5f, "0.0"}));

TEST(BinaryParameterFormatter, SwitchesAtOneHalf) {
    vesk::BinaryParameterFormatter f("Off", "On");
    EXPECT_EQ(f.FormatValue(0.49f), "Off");
    EXPECT_EQ(f.FormatValue(0.5f), "On");
    EXPECT_EQ(f.FormatValue(kNaN), "Off");
}

TEST(TableParameterFormatter, SpreadsOverCountAndHidesBeyondMaximum) {
    static const char* const kNames[16] = {"A", "B", "C", "D", "E", "F", "G", "H",
                                           "I", "J", "K", "L", "M", "N", "O", "P"};
    vesk::TableParameterFormatter f(kNames, 16);
    EXPECT_EQ(f.FormatValue(0.0f), "A");
    EXPECT_EQ(f.FormatValue(1.0f), "P");
    // The maximum hides entries without spreading the rest out again: 2 / 15 still selects the
    // third name, and 3 / 15 falls on a hidden one.
    f.setMaximum(3);
    EXPECT_EQ(f.FormatValue(0.0f), "A");
    EXPECT_EQ(f.FormatValue(2.0f / 15.0f), "C");
    EXPECT_EQ(f.FormatValue(3.0f / 15.0f), "N/A");
    EXPECT_EQ(f.FormatValue(1.0f), "N/A");
    f.setMaximum(40);
    // A maximum above the table size is held at 16, which keeps lookups inside the table.
    EXPECT_EQ(f.maximum, 16);

    // With no entries there is no name to select, so any value shows N/A.
    vesk::TableParameterFormatter empty(kNames, 0);
    for (float v : {0.0f, 0.5f, 1.0f}) {
        EXPECT_EQ(empty.FormatValue(v), "N/A");
    }
}

TEST(ParameterFormatter, WorksThroughTheBaseInterface) {
    std::unique_ptr<vesk::ParameterFormatter> f =
        std::make_unique<vesk::IntegerParameterFormatter>(0, 127, 1);
    // 0.5 * 127 = 63.5 rounds up to 64, and the call reaches the integer formatter through the
    // base pointer.
    EXPECT_EQ(f->FormatValue(0.5f), "64");
}

} // namespace
