// Macro curves: values of every shape, the quantized lookup, stored forms and shape holders.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetFactory.h"
#include "core/macro/MacroSetLinear.h"
#include "core/macro/MacroSetQuantized.h"

using namespace vesk::morv;

namespace {

// Checks that curves turn a control position into the expected parameter value and survive storage
// as bytes. The table-driven part writes a 12-byte form by hand, has MacroSetFactory build the
// curve from it, and compares type, name, index and value. Later tests construct curves directly,
// store them, reload them through the factory, and swap their shapes through any holders. Type 2
// stays out of the table because its form is a list of values rather than a low and a high.
struct CurveCase {
    std::uint32_t type;
    const char* name;
    float low, high, x, expected;
    bool exact = true; // false where the single-precision difference low - high is itself rounded
};

class CurveValues : public ::testing::TestWithParam<CurveCase> {};

// Lays out index, low and high at offsets 0, 4 and 8 without using store, so the factory is
// checked against an independent layout.
std::vector<std::uint8_t> linearForm(std::int32_t index, float low, float high) {
    std::vector<std::uint8_t> bytes(12);
    macroformat::writeI32(bytes.data(), index);
    macroformat::writeF32(bytes.data() + 4, low);
    macroformat::writeF32(bytes.data() + 8, high);
    return bytes;
}

TEST_P(CurveValues, MatchTheShape) {
    const CurveCase& c = GetParam();
    const auto form = linearForm(7, c.low, c.high);
    auto curve = MacroSetFactory::create(c.type, form.data(), form.size());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->getType(), static_cast<std::int32_t>(c.type));
    EXPECT_EQ(curve->getTypeName(), c.name);
    EXPECT_EQ(curve->getIndex(), 7);
    if (c.exact) {
        EXPECT_EQ(curve->getValue(c.x), c.expected);
    } else {
        EXPECT_FLOAT_EQ(curve->getValue(c.x), c.expected);
    }
}

// Linear at 0.5 gives 0.2 + 0.5 * 0.6 = 0.5, and EXP at 0.5 gives 0.5 * 0.5 = 0.25. EXP Mid is
// checked on both sides of its centre: 0.25 and 0.75 land 0.125 below and above 0.5.
INSTANTIATE_TEST_SUITE_P(Shapes, CurveValues,
                         ::testing::Values(CurveCase{0, "Linear", 0.2f, 0.8f, 0.5f, 0.5f},
                                           CurveCase{0, "Linear", 0.2f, 0.8f, 0.0f, 0.2f},
                                           CurveCase{0, "Linear", 0.2f, 0.8f, 1.0f, 0.8f},
                                           CurveCase{1, "Invert", 0.2f, 0.8f, 0.0f, 0.8f},
                                           CurveCase{1, "Invert", 0.2f, 0.8f, 1.0f, 0.2f, false},
                                           CurveCase{3, "EXP", 0.0f, 1.0f, 0.5f, 0.25f},
                                           CurveCase{4, "EXP Inv", 0.0f, 1.0f, 0.5f, 0.75f},
                                           CurveCase{5, "LOG", 0.0f, 1.0f, 0.5f, 0.75f},
                                           CurveCase{6, "LOG Inv", 0.0f, 1.0f, 0.5f, 0.25f},
                                           CurveCase{7, "EXP Mid", 0.0f, 1.0f, 0.5f, 0.5f},
                                           CurveCase{7, "EXP Mid", 0.0f, 1.0f, 0.25f, 0.375f},
                                           CurveCase{7, "EXP Mid", 0.0f, 1.0f, 0.75f, 0.625f},
                                           // No clamping: values outside 0..1 extrapolate.
                                           CurveCase{0, "Linear", 0.0f, 1.0f, 2.0f, 2.0f}));

TEST(MacroSetLinear, FusedMultiplyAddRoundsOnce) {
    // 0.1 + 0.3 * (0.7 - 0.1) differs between one rounding and two.
    MacroSetLinear curve(0, 0.1f, 0.7f);
    // The span is rounded to float on its own first; fma then rounds the product and the sum
    // together. EXPECT_EQ allows no tolerance, so getValue must give the same bits.
    const float span = 0.7f - 0.1f;
    EXPECT_EQ(curve.getValue(0.3f), std::fma(0.3f, span, 0.1f));
}

// Three values sit at positions 0, 0.5 and 1. An input of 0.26 scales to 0.52 and picks index 1,
// 0.24 scales to 0.48 and picks index 0, 7.0 stops at the last value, and an empty list answers 0.
TEST(MacroSetQuantized, PicksTheNearestPosition) {
    MacroSetQuantized curve(3, {0.0f, 0.5f, 1.0f});
    EXPECT_EQ(curve.getValue(0.5f), 0.5f);
    EXPECT_EQ(curve.getValue(0.26f), 0.5f);
    EXPECT_EQ(curve.getValue(0.24f), 0.0f);
    EXPECT_EQ(curve.getValue(1.0f), 1.0f);
    EXPECT_EQ(curve.getValue(7.0f), 1.0f);
    MacroSetQuantized empty(3, {});
    EXPECT_EQ(empty.getValue(0.7f), 0.0f);
}

TEST(MacroSetQuantized, StoredFormRoundTrips) {
    MacroSetQuantized original(42, {0.25f, 0.5f, 0.75f});
    // 4 bytes of index plus three 4-byte values; the number of values is not stored and follows
    // from the size.
    ASSERT_EQ(original.getChunkSize(), 16u);
    std::vector<std::uint8_t> bytes(original.getChunkSize());
    original.store(bytes.data());
    auto loaded = MacroSetFactory::create(2, bytes.data(), bytes.size());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getIndex(), 42);
    EXPECT_EQ(loaded->getChunkSize(), 16u);
    EXPECT_EQ(static_cast<MacroSetQuantized&>(*loaded).values(), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(loaded->getValue(0.6f), 0.5f);

    MacroSetQuantized indexOnly(bytes.data(), 4);
    EXPECT_TRUE(indexOnly.values().empty());
    // A trailing partial word is not read.
    MacroSetQuantized partial(bytes.data(), 14);
    // 14 bytes leave 10 after the index, which hold two whole floats.
    EXPECT_EQ(partial.values().size(), 2u);
}

TEST(MacroSetLinear, StoredFormRoundTripsAndShortFormsAreRefused) {
    MacroSetCubicCurve original(-5, 0.3f, 0.9f);
    std::vector<std::uint8_t> bytes(original.getChunkSize());
    ASSERT_EQ(bytes.size(), 12u);
    original.store(bytes.data());
    EXPECT_EQ(bytes, linearForm(-5, 0.3f, 0.9f));
    auto loaded = MacroSetFactory::create(7, bytes.data(), bytes.size());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getValue(0.8f), original.getValue(0.8f));

    // One byte short of the 12-byte form, then too short for the index, then a type without a
    // curve; create answers null to each.
    EXPECT_EQ(MacroSetFactory::create(0, bytes.data(), 11), nullptr);
    EXPECT_EQ(MacroSetFactory::create(2, bytes.data(), 3), nullptr);
    EXPECT_EQ(MacroSetFactory::create(8, bytes.data(), 12), nullptr);
}

TEST(MacroSetShape, HoldersCarryTheShapeAndIgnoreTheWrongKind) {
    MacroSetSquared squared(1, 0.0f, 1.0f);
    any shape = squared.getParameter();
    ASSERT_NE(shape.get<tmm>(), nullptr);
    EXPECT_EQ(shape.get<tmm>()->high, 1.0f);
    squared.setParameter(any(tmm{0.5f, 0.7f}));
    EXPECT_EQ(squared.getValue(0.0f), 0.5f);
    EXPECT_EQ(squared.getValue(1.0f), 0.7f);

    MacroSetQuantized quantized(2, {0.1f, 0.9f});
    any list = quantized.getParameter();
    any copy = list; // copies clone the holder, not the list
    // Declared const so that its address has the type const std::vector<float>*, the same type the
    // get call below asks for.
    const std::vector<float> replacement{0.2f, 0.4f, 0.6f};
    quantized.setParameter(any(&replacement));
    EXPECT_EQ(quantized.values(), replacement);
    // Compares addresses: the earlier copy still points at the curve's own list, so it sees the
    // replaced values.
    EXPECT_EQ(*copy.get<const std::vector<float>*>(), &quantized.values());

    // A shape of the other kind leaves the curve unchanged.
    squared.setParameter(any(&replacement));
    EXPECT_EQ(squared.getValue(1.0f), 0.7f);
    quantized.setParameter(any(tmm{0.0f, 1.0f}));
    EXPECT_EQ(quantized.values(), replacement);
}

} // namespace
