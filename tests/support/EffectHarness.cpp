/*
 * Feeds random input to an effect unit in blocks of random length and checks the samples it writes
 * back into the same buffers. A check takes a new unit from FreshUnit_, then loops over
 * RandomBlock_, Fill_ and Process, stopping at the first bad sample; the three boundedness checks
 * leave that loop to Drive_. The checks share one generator, so a check run alone sees different
 * numbers than the same check inside RunAll. The free functions at the end measure tone level and
 * gain, and do not use that generator.
 */
#include "tests/support/EffectHarness.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>

namespace orvane::testsupport {

namespace {
constexpr unsigned kMaxBlock = 2048;
constexpr double kExtremeValue = 100000.0;
constexpr double kRate = 44100.0;
} // namespace

// random_ takes its seed from options_, which works because the class declares options_ ahead of
// random_; swapping those members would read the seed before it is set.
EffectHarness::EffectHarness(Factory factory, EffectHarnessOptions options)
    : factory_(std::move(factory)), options_(std::move(options)), random_(options_.seed) {}

// The factory must return a unit, since the pointer is used without a null test.
std::unique_ptr<EffectHarness::Unit> EffectHarness::FreshUnit_() {
    auto unit = factory_();
    unit->Reset();
    unit->UpdateTimeConstants(false);
    return unit;
}

// The result is 1 to 2048 and never 0, which the settling loop in FallsSilentAfterInput needs in
// order to advance.
unsigned EffectHarness::RandomBlock_() {
    // Favour both extremes: single frames, small odd blocks and full 2048-frame blocks.
    std::uniform_int_distribution<int> kind(0, 3);
    switch (kind(random_)) {
    case 0:
        return 1;
    case 1:
        return std::uniform_int_distribution<unsigned>(2, 97)(random_);
    case 2:
        return kMaxBlock;
    default:
        return std::uniform_int_distribution<unsigned>(1, kMaxBlock)(random_);
    }
}

void EffectHarness::Fill_(Signal signal, std::vector<float>& l, std::vector<float>& r, unsigned n) {
    // Process overwrites these buffers, so zeroing them here keeps the last block's output from
    // becoming the next input. For kSilence this is all the work.
    l.assign(n, 0.0f);
    r.assign(n, 0.0f);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::bernoulli_distribution sign(0.5);
    std::bernoulli_distribution burst(0.3);
    // A kMixed block is either all extreme or all noise, with about 3 in 10 extreme. The short
    // circuit means the other signals draw no burst number.
    const bool extremeBlock = signal == Signal::kExtreme || (signal == Signal::kMixed && burst(random_));
    for (unsigned i = 0; i < n; ++i) {
        if (signal == Signal::kSilence)
            continue;
        if (extremeBlock) {
            l[i] = static_cast<float>(sign(random_) ? kExtremeValue : -kExtremeValue);
            r[i] = static_cast<float>(sign(random_) ? kExtremeValue : -kExtremeValue);
        } else {
            l[i] = noise(random_);
            r[i] = noise(random_);
        }
    }
}

void EffectHarness::RandomParameter_(Unit& unit) {
    // With no indexes, size() - 1 below would wrap round to a huge value.
    if (options_.editIndexes.empty())
        return;
    std::uniform_int_distribution<std::size_t> pick(0, options_.editIndexes.size() - 1);
    std::uniform_int_distribution<int> value(0, 127);
    unit.SetParameter(options_.editIndexes[pick(random_)], value(random_));
}

::testing::AssertionResult EffectHarness::Drive_(Unit& unit, Signal signal, int blocks, bool changeParameters,
                                                 double& peakIn) {
    std::vector<float> l, r;
    std::bernoulli_distribution change(0.5);
    for (int b = 0; b < blocks; ++b) {
        if (changeParameters && change(random_))
            RandomParameter_(unit);
        // The peak has to be taken before Process, which replaces the input with the output.
        const unsigned n = RandomBlock_();
        Fill_(signal, l, r, n);
        for (unsigned i = 0; i < n; ++i)
            peakIn = std::max(
                {peakIn, static_cast<double>(std::fabs(l[i])), static_cast<double>(std::fabs(r[i]))});
        // The peak never falls, so the tail of a burst is judged by the burst and not by the
        // quieter block after it. With the default limits, a peak of 1 allows 110 and a peak of
        // 100000 allows 10000010.
        const double bound = options_.absoluteLimit > 0.0
                                 ? options_.absoluteLimit
                                 : options_.gainLimit * peakIn + options_.offsetLimit;
        float* channels[2] = {l.data(), r.data()};
        unit.Process(channels, n);
        for (unsigned i = 0; i < n; ++i) {
            for (float v : {l[i], r[i]}) {
                // NaN compares false with any bound, so it needs the isfinite test.
                if (!std::isfinite(v) || std::fabs(v) > bound) {
                    return ::testing::AssertionFailure() << "block " << b << " (" << n << " frames) sample "
                                                         << i << " is " << v << ", bound " << bound;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EffectHarness::SilenceStaysSilent() {
    auto unit = FreshUnit_();
    std::vector<float> l, r;
    std::bernoulli_distribution change(0.5);
    for (int b = 0; b < options_.blocks; ++b) {
        if (change(random_))
            RandomParameter_(*unit);
        const unsigned n = RandomBlock_();
        Fill_(Signal::kSilence, l, r, n);
        float* channels[2] = {l.data(), r.data()};
        unit->Process(channels, n);
        for (unsigned i = 0; i < n; ++i) {
            for (float v : {l[i], r[i]}) {
                // Written as a negated <= so that NaN fails too.
                if (!(std::fabs(v) <= options_.silenceThreshold))
                    return ::testing::AssertionFailure() << "silence gave " << v << " in block " << b;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EffectHarness::FullScaleNoiseStaysBounded() {
    auto unit = FreshUnit_();
    double peak = 0.0;
    return Drive_(*unit, Signal::kNoise, options_.blocks, false, peak);
}

::testing::AssertionResult EffectHarness::ExtremeInputStaysBounded() {
    auto unit = FreshUnit_();
    double peak = 0.0;
    return Drive_(*unit, Signal::kExtreme, options_.blocks, false, peak);
}

::testing::AssertionResult EffectHarness::RandomParameterChangesStayBounded() {
    auto unit = FreshUnit_();
    double peak = 0.0;
    return Drive_(*unit, Signal::kMixed, options_.blocks, true, peak);
}

::testing::AssertionResult EffectHarness::FallsSilentAfterInput() {
    auto unit = FreshUnit_();
    double peak = 0.0;
    // Half the blocks (60 by default) load the unit with signal, still under the bound check; a
    // failure here is returned as it is.
    auto driven = Drive_(*unit, Signal::kMixed, options_.blocks / 2, true, peak);
    if (!driven)
        return driven;
    if (!options_.fallsSilent)
        return ::testing::AssertionSuccess();
    std::vector<float> l, r;
    unsigned done = 0;
    // Output is not checked while settling. The min trims the last block so that exactly
    // settleFrames frames pass.
    while (done < options_.settleFrames) {
        const unsigned n = std::min(RandomBlock_(), options_.settleFrames - done);
        Fill_(Signal::kSilence, l, r, n);
        float* channels[2] = {l.data(), r.data()};
        unit->Process(channels, n);
        done += n;
    }
    // The tail: at most the threshold, and never a subnormal number (which would slow the unit down).
    for (int b = 0; b < 8; ++b) {
        const unsigned n = RandomBlock_();
        Fill_(Signal::kSilence, l, r, n);
        float* channels[2] = {l.data(), r.data()};
        unit->Process(channels, n);
        for (unsigned i = 0; i < n; ++i) {
            for (float v : {l[i], r[i]}) {
                // A subnormal lies far below the default threshold of 1e-10, so the magnitude test
                // alone would let it through.
                if (!(std::fabs(v) <= options_.silenceThreshold) || IsSubnormal(v)) {
                    return ::testing::AssertionFailure()
                           << "after " << options_.settleFrames << " silent frames the output is " << v;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void EffectHarness::RunAll() {
    EXPECT_TRUE(SilenceStaysSilent());
    EXPECT_TRUE(FullScaleNoiseStaysBounded());
    EXPECT_TRUE(ExtremeInputStaysBounded());
    EXPECT_TRUE(RandomParameterChangesStayBounded());
    EXPECT_TRUE(FallsSilentAfterInput());
}

// Works in place up to the shorter channel's length; 1000 frames in blocks of 512 run as 512 and
// 488. blockFrames must be above 0, or the loop never advances.
void ProcessInBlocks(vesk::bramel::effect::OrvaneEffect& unit, std::vector<float>& left,
                     std::vector<float>& right, unsigned blockFrames) {
    const std::size_t total = std::min(left.size(), right.size());
    for (std::size_t at = 0; at < total; at += blockFrames) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(blockFrames, total - at));
        float* channels[2] = {left.data() + at, right.data() + at};
        unit.Process(channels, n);
    }
}

// At least two samples must follow `from`: a single one gets window weight 0 and the result is 0 /
// 0, while a `from` past the end wraps the unsigned count.
double ToneAmplitude(const std::vector<float>& signal, double hz, std::size_t from) {
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    // A Hann window keeps leakage from a non-integer number of cycles away from the result.
    const std::size_t n = signal.size() - from;
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double win =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        sum += win * signal[from + i] * std::polar(1.0, -w * static_cast<double>(from + i));
        windowSum += win;
    }
    // A real sine splits evenly between positive and negative frequency, hence the 2; dividing by
    // windowSum removes the window's own weight. A sine of amplitude 0.1 gives a sum near 0.05 *
    // windowSum, so 0.1 comes back.
    return 2.0 * std::abs(sum) / windowSum;
}

// The unit is not reset here, so its current state and parameters count. The amplitude must not be
// 0, as it is the divisor.
double MeasureGainDb(vesk::bramel::effect::OrvaneEffect& unit, double hz, double amplitude,
                     unsigned settleFrames, unsigned measureFrames) {
    const std::size_t total = settleFrames + measureFrames;
    std::vector<float> l(total), r(total);
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    for (std::size_t i = 0; i < total; ++i)
        l[i] = r[i] = static_cast<float>(amplitude * std::sin(w * static_cast<double>(i)));
    ProcessInBlocks(unit, l, r, 512);
    // l now holds the output, and skipping settleFrames leaves out the unit's start-up response.
    // Output at 0.05 for an input of 0.1 reads about -6 dB.
    return 20.0 * std::log10(ToneAmplitude(l, hz, settleFrames) / amplitude);
}

// Zero has its own class, so exact silence is not reported as subnormal.
bool IsSubnormal(float v) {
    return std::fpclassify(v) == FP_SUBNORMAL;
}

} // namespace orvane::testsupport
