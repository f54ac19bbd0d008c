// A slot's parameter descriptions written into the caller's record and name buffer: names of the type,
// the switch and the current type's edits, ranges, names cut to the buffer, unknown indexes, and the
// slot's own description buffers left as they were.
#include "effects/framework/OrvaneMultiEffect.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace vesk::bramel::effect;
using Description = IParameter::ParameterDescription;

struct DescribeCase {
    int type;  // the slot's effect type
    int index; // slot parameter
    std::size_t nameSize;
    bool known;
    const char* name;
    int maximum;
};

class SlotDescribeTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(SlotDescribeTest, WritesRecordAndNameIntoTheCallersBuffers) {
    const DescribeCase& c = GetParam();
    OrvaneMultiEffect slot(kModFxSlotMask);
    IParameter* parameters = slot.getParameterIF();
    int type = c.type;
    parameters->setParameter(0, type);

    // The buffer sits inside a larger one filled with a marker: nothing beyond nameSize is written.
    std::array<char, 64> buffer;
    buffer.fill('#');
    Description out{};
    const bool known =
        parameters->describeParameter(c.index, out, c.nameSize > 0 ? buffer.data() : nullptr, c.nameSize);
    EXPECT_EQ(known, c.known);
    ASSERT_NE(out.name, nullptr);
    EXPECT_STREQ(out.name, c.name);
    if (c.nameSize > 0) {
        EXPECT_EQ(out.name, buffer.data());
    }
    for (std::size_t i = c.nameSize; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], '#') << "byte " << i << " beyond the buffer";
    }
    EXPECT_EQ(out.minimum, 0);
    EXPECT_EQ(out.maximum, c.maximum);
}

INSTANTIATE_TEST_SUITE_P(
    IndexesAndBufferSizes, SlotDescribeTest,
    ::testing::Values(DescribeCase{6, 0, 32, true, "Effect Type", kMaxEffectType},
                      DescribeCase{6, 1, 32, true, "Effect Switch", 1},
                      DescribeCase{6, 2, 32, true, "Low Gain", 127}, // 2-band EQ, first edit
                      DescribeCase{6, 3, 32, true, "High Gain", 127},
                      DescribeCase{7, 2, 32, true, "Frequency", 127}, // another type, same index
                      DescribeCase{6, 11, 32, true, "Edit10", 127},   // an edit without a name of its own
                      DescribeCase{6, 0, 7, true, "Effect", kMaxEffectType}, // cut to fit, terminated
                      DescribeCase{6, 2, 1, true, "", 127},
                      DescribeCase{6, 2, 0, true, "", 127}, // no buffer: the range only
                      DescribeCase{6, -1, 32, false, "----", 0},
                      DescribeCase{6, kSlotParameterCount, 32, false, "----", 0},
                      DescribeCase{6, 1 << 30, 3, false, "--", 0}));

TEST(SlotDescribeTest, LeavesTheSlotsOwnDescriptionsAlone) {
    OrvaneMultiEffect slot(kModFxSlotMask);
    IParameter* parameters = slot.getParameterIF();
    int type = 6;
    parameters->setParameter(0, type);
    const Description* own = parameters->getParameterDescription(2);
    ASSERT_STREQ(own->name, "Low Gain");

    type = 7;
    parameters->setParameter(0, type);
    Description out{};
    char name[32];
    ASSERT_TRUE(parameters->describeParameter(2, out, name, sizeof name));
    EXPECT_STREQ(out.name, "Frequency");
    EXPECT_STREQ(own->name, "Low Gain") << "a description for the caller rewrote the slot's own buffer";
    // The slot's own call still follows the type.
    EXPECT_STREQ(parameters->getParameterDescription(2)->name, "Frequency");
}

} // namespace
