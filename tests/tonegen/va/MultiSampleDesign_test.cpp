// Band-limited multisample design: which notes get narrower tables, their sizes, and what survives.
#include "tonegen/va/TundrelMultiSampleGenerator.h"
#include "tonegen/va/TundrelMultiSampleGeneratorHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

using namespace vesk::bramel::plugin::va;

namespace {

constexpr std::uint64_t kCycle = 2048;

// The table holds `harmonic` full periods over `length` samples. A phase of -π/2 turns the cosine
// into a sine. The product starts with a double, so k / length is not cut to an integer.
std::vector<float> cosineCycle(std::uint64_t length, int harmonic, double phase = 0.0) {
    std::vector<float> v(length);
    for (std::uint64_t k = 0; k < length; ++k) {
        v[k] = static_cast<float>(std::cos(2.0 * std::numbers::pi * harmonic * k / length + phase));
    }
    return v;
}

// `b` must be at least as long as `a`. An empty `a` divides zero by zero, and the NaN result fails
// a less-than check.
double rmsDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return std::sqrt(sum / a.size());
}

class MultiSampleTest : public ::testing::Test {
protected:
    std::shared_ptr<TundrelMultiSampleGeneratorHelper> helper =
        std::make_shared<TundrelMultiSampleGeneratorHelper>();

    std::vector<float> table(const std::vector<float>& cycle, float ratio) {
        TundrelMultiSampleGenerator generator(helper, cycle.data(), cycle.size());
        // The length must be asked for first, as the caller supplies the buffer. The NaN fill
        // makes a sample left unwritten fail the comparisons in the tests.
        std::vector<float> out(generator.GetSignalLengthForRatio(ratio), NAN);
        generator.ApplyOfflineLpf(ratio, out.data());
        return out;
    }
};

TEST_F(MultiSampleTest, DesignFor2048) {
    const auto design = helper->DesignMultiSample(kCycle);
    ASSERT_EQ(design.size(), 19u);
    int step = 0;
    for (const auto& [note, ratio] : design) {
        // Step 0 is note 0 at the full ratio. Later steps are six semitones, half an octave,
        // apart, so each ratio shrinks by 2^(-1/2): step 1 is note 23 at 0.707 and step 18 is note
        // 125 at 2^-9.
        EXPECT_EQ(note, step == 0 ? 0 : 23 + 6 * (step - 1));
        EXPECT_NEAR(ratio, std::exp2(-0.5 * step), 1e-6) << note;
        ++step;
    }
    EXPECT_EQ(design.rbegin()->first, 125);
}

TEST_F(MultiSampleTest, ShorterCycleStartsAnOctaveHigher) {
    const auto design = helper->DesignMultiSample(1024);
    ASSERT_GE(design.size(), 2u);
    // Halving the cycle moves the first narrowed note from 23 up twelve semitones to 35.
    EXPECT_EQ(std::next(design.begin())->first, 35);
}

TEST_F(MultiSampleTest, SignalLengths) {
    const auto cycle = cosineCycle(kCycle, 1);
    TundrelMultiSampleGenerator generator(helper, cycle.data(), cycle.size());
    EXPECT_EQ(generator.GetSpectrumSize(), 2048u);
    EXPECT_EQ(generator.GetSignalLengthForRatio(1.0f), 2048u);
    // Lengths round up to a power of two and stop at 128: 2048 * 0.707 is 1448 and becomes 2048,
    // while 2048 * 2^-9 is 4 and becomes 128.
    EXPECT_EQ(generator.GetSignalLengthForRatio(std::exp2(-0.5f)), 2048u);
    EXPECT_EQ(generator.GetSignalLengthForRatio(0.5f), 1024u);
    EXPECT_EQ(generator.GetSignalLengthForRatio(std::exp2(-9.0f)), 128u);
    // The design's own float ratios give the same sizes as the exact powers.
    const auto design = helper->DesignMultiSample(kCycle);
    int step = 0;
    for (const auto& [note, ratio] : design) {
        // At even steps the product is already a power of two, so a float ratio slightly too large
        // must not double the length.
        const double exact = std::exp2(std::ceil(std::log2(2048.0 * std::exp2(-0.5 * step))));
        EXPECT_EQ(generator.GetSignalLengthForRatio(ratio), std::max<std::uint64_t>(exact, 128)) << note;
        ++step;
    }
}

// For ratio 2^(-1/2) a 2048-sample cycle keeps harmonics up to 723.
TEST_F(MultiSampleTest, HighestKeptBin) {
    // Half of 2048 * 0.707 is 724.08, yet the highest harmonic kept is 723; 724 must vanish
    // completely, not just be weakened.
    const float ratio = std::next(helper->DesignMultiSample(kCycle).begin())->second;
    const auto kept = cosineCycle(kCycle, 723);
    const auto out = table(kept, ratio);
    ASSERT_EQ(out.size(), 2048u);
    EXPECT_LT(rmsDifference(out, kept), 1e-4);
    const auto removed = table(cosineCycle(kCycle, 724), ratio);
    for (float y : removed) {
        ASSERT_NEAR(y, 0.0f, 1e-4f);
    }
}

TEST_F(MultiSampleTest, SineSurvivesEveryRatio) {
    const auto sine = cosineCycle(kCycle, 1, -std::numbers::pi / 2);
    for (const auto& [note, ratio] : helper->DesignMultiSample(kCycle)) {
        const auto out = table(sine, ratio);
        // Shorter tables still hold one period at the same amplitude, so the expected sine is made
        // at the output's own length.
        const auto expected = cosineCycle(out.size(), 1, -std::numbers::pi / 2);
        EXPECT_LT(rmsDifference(out, expected), 1e-4) << "note " << note << " ratio " << ratio;
    }
}

TEST_F(MultiSampleTest, SawLosesItsUpperHarmonics) {
    std::vector<float> saw(kCycle);
    for (std::uint64_t k = 0; k < kCycle; ++k) {
        saw[k] = 1.0f - 2.0f * k / kCycle;
    }
    const auto design = helper->DesignMultiSample(kCycle);
    // At 2^-9 the band is 2048 / 512 = 4 bins wide, half of it 2, and only harmonic 1 lies below
    // that.
    const float narrowest = design.rbegin()->second;
    // Only harmonic 1 remains: a sine of amplitude 2/π.
    const auto out = table(saw, narrowest);
    ASSERT_EQ(out.size(), 128u);
    std::vector<float> expected(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        expected[k] =
            static_cast<float>(2.0 / std::numbers::pi * std::sin(2.0 * std::numbers::pi * k / out.size()));
    }
    // The sampled saw starts at 1 instead of the jump's midpoint 0, which adds a small constant
    // and cosine of about 0.00085 RMS together. The 1e-4 used in the other tests would be too
    // tight.
    EXPECT_LT(rmsDifference(out, expected), 1e-3);
}

TEST_F(MultiSampleTest, BadCyclesAreRefused) {
    const std::vector<float> one{0.5f};
    EXPECT_THROW(TundrelMultiSampleGenerator(helper, one.data(), 0), std::invalid_argument);
    EXPECT_THROW(TundrelMultiSampleGenerator(nullptr, one.data(), 1), std::invalid_argument);
    // A single-sample cycle is a constant; short cycles get small transforms made on demand.
    const auto out = table(one, 1.0f);
    // The minimum length of 128 applies even to a one-sample cycle, and the constant level must
    // pass the filter unchanged.
    ASSERT_EQ(out.size(), 128u);
    for (float y : out) {
        EXPECT_NEAR(y, 0.5f, 1e-6f);
    }
}

} // namespace
