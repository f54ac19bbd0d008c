// Frame accounting, FIFO lead, stage designs and bad input of the host/engine rate converter.
#include "extension/audiounit/CFsConverterWrapper.h"

#include <gtest/gtest.h>

#include "tests/support/RenderThreadGuard.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

using orvane::testing::RenderThreadGuard;
using orvane::testing::renderThreadViolations;
using orvane::testing::resetRenderThreadViolations;

using OrvaneAUv3::CFsConverterWrapper;
using OrvaneAUv3::CFsConvListener;
using OrvaneAUv3::CFsCwInterpolation;

namespace {

// Renders a continuous sine (or a constant) at the engine rate and records what it was asked for.
class SineListener : public CFsConvListener {
public:
    explicit SineListener(double frequencyHz = 1000.0, double engineRate = 44100.0)
        : m_increment(frequencyHz / engineRate) {}

    void OnFsConvProcessReplacing(float** inputs, float** outputs, std::uint32_t frames) override {
        lastInputs = inputs;
        lastOutputs = outputs;
        ++calls;
        totalFrames += frames;
        largestCall = std::max(largestCall, frames);
        framesPerCall.push_back(frames);
        for (std::uint32_t k = 0; k < frames; ++k) {
            const auto value = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * m_phase));
            m_phase += m_increment;
            m_phase -= std::floor(m_phase);
            outputs[0][k] = value;
            outputs[1][k] = -value;
        }
    }

    float** lastInputs = nullptr;
    float** lastOutputs = nullptr;
    int calls = 0;
    std::uint64_t totalFrames = 0;
    std::uint32_t largestCall = 0;
    std::vector<std::uint32_t> framesPerCall;

private:
    double m_increment;
    double m_phase = 0.0;
};

// Runs `total` host frames through a fresh converter in calls of `blocks` (cycled) and returns the left
// channel.
std::vector<float> render(float hostRate, std::uint32_t total, const std::vector<std::uint32_t>& blocks,
                          SineListener* listenerOut = nullptr) {
    SineListener listener;
    CFsConverterWrapper converter(&listener);
    converter.reset();
    converter.setInputSampleRate(44100.0f);
    converter.setOutputSampleRate(hostRate);
    std::vector<float> left(total), right(total);
    std::uint32_t done = 0;
    for (std::size_t i = 0; done < total; ++i) {
        const std::uint32_t n = std::min(blocks[i % blocks.size()], total - done);
        float* outs[] = {left.data() + done, right.data() + done};
        converter.processReplacing(nullptr, outs, n);
        done += n;
    }
    if (listenerOut != nullptr) {
        *listenerOut = listener;
    }
    return left;
}

TEST(CFsConverterWrapper, EqualRatesHandTheHostBuffersToTheListener) {
    SineListener listener;
    CFsConverterWrapper converter(&listener);
    converter.setInputSampleRate(44100.0f);
    converter.setOutputSampleRate(44100.0f);
    std::vector<float> left(333), right(333);
    float* outs[] = {left.data(), right.data()};
    float* ins[] = {left.data(), right.data()};
    converter.processReplacing(ins, outs, 333);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.lastOutputs, outs);
    EXPECT_EQ(listener.lastInputs, ins);
    EXPECT_EQ(listener.totalFrames, 333u);
    EXPECT_EQ(converter.fifoWriteIndex(), 0u);
    EXPECT_EQ(converter.fifoReadIndex(), CFsConverterWrapper::kInitialReadIndex);
}

TEST(CFsConverterWrapper, UnsetRatesAndEmptyCallsDoNothing) {
    SineListener listener;
    CFsConverterWrapper converter(&listener);
    std::vector<float> left(64, 7.0f), right(64, 7.0f);
    float* outs[] = {left.data(), right.data()};
    converter.processReplacing(nullptr, outs, 64); // both rates 0
    converter.setOutputSampleRate(48000.0f);
    converter.processReplacing(nullptr, nullptr, 64);
    converter.processReplacing(nullptr, outs, 0);
    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(left[0], 7.0f);
    // Only the host rate known: silence rather than a division by a zero rate.
    converter.processReplacing(nullptr, outs, 64);
    EXPECT_EQ(listener.calls, 0);
    EXPECT_EQ(left[10], 0.0f);
}

TEST(CFsConverterWrapper, Host48kAsksForTheEngineSpanOfEachBlock) {
    SineListener listener;
    std::vector<float> left = render(48000.0f, 512 * 1000, {512}, &listener);
    ASSERT_EQ(listener.calls, 1000);
    for (std::uint32_t frames : listener.framesPerCall) {
        ASSERT_TRUE(frames == 470 || frames == 471) << frames;
    }
    EXPECT_NEAR(static_cast<double>(listener.totalFrames) / 1000.0, 470.4, 0.002);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(left[k], 0.0f) << k;
    }
    // After the lead and the filter's delay the sine arrives at full level.
    float peak = 0.0f;
    for (std::size_t k = 1000; k < 2000; ++k) {
        peak = std::max(peak, std::fabs(left[k]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

TEST(CFsConverterWrapper, StageDesignsFollowTheInputRate) {
    struct Case {
        float hostRate;
        std::uint32_t stageAPhases;
        std::uint32_t stageATaps;
    };
    for (const Case& c :
         {Case{48000.0f, 16, 24}, Case{44100.5f, 16, 24}, Case{88200.0f, 8, 48}, Case{96000.0f, 8, 48},
          Case{176400.0f, 4, 96}, Case{192000.0f, 4, 96}, Case{22050.0f, 16, 24}}) {
        SineListener listener;
        CFsConverterWrapper converter(&listener);
        converter.setInputSampleRate(44100.0f);
        converter.setOutputSampleRate(c.hostRate);
        std::vector<float> left(64), right(64);
        float* outs[] = {left.data(), right.data()};
        converter.processReplacing(nullptr, outs, 64);
        EXPECT_EQ(converter.stageA().PhaseCount(), c.stageAPhases) << c.hostRate;
        EXPECT_EQ(converter.stageA().TapsPerPhase(), c.stageATaps) << c.hostRate;
        EXPECT_EQ(converter.stageB().PhaseCount(), 16u) << c.hostRate;
        EXPECT_EQ(converter.stageB().TapsPerPhase(), 24u) << c.hostRate;
        EXPECT_EQ(converter.stageA().PositionUnitsPerInput(), c.stageAPhases * 16384u);
    }
    // The table of designs for stages whose input runs faster than the engine.
    using D = CFsConverterWrapper::StageDesign;
    auto same = [](D a, D b) { return a.phases == b.phases && a.taps == b.taps && a.cutoffHz == b.cutoffHz; };
    EXPECT_TRUE(same(CFsConverterWrapper::ChooseStageDesign(48000, 96000), D{16, 384, 22000}));
    EXPECT_TRUE(same(CFsConverterWrapper::ChooseStageDesign(48001, 96000), D{8, 192, 30000}));
    EXPECT_TRUE(same(CFsConverterWrapper::ChooseStageDesign(96000, 48000), D{8, 384, 22000}));
    EXPECT_TRUE(same(CFsConverterWrapper::ChooseStageDesign(96001, 192000), D{4, 96, 40000}));
    EXPECT_TRUE(same(CFsConverterWrapper::ChooseStageDesign(192000, 96000), D{4, 384, 22000}));
}

TEST(CFsConverterWrapper, PhaseTablesInterleaveThePrototype) {
    CFsCwInterpolation stage(2);
    ASSERT_TRUE(stage.SetFilterCoeffsWithOutputSampleRate(384, 44100, 22000, 16, 1, 0.0, 48000));
    // Step: 16 × 44100 × 16384 / 48000 = 240844.8 position units per output sample.
    EXPECT_EQ(stage.IntegerStep(), 240844u);
    EXPECT_EQ(stage.StepRemainder(), 38400u);
    EXPECT_EQ(stage.StepDenominator(), 48000u);
    const auto& designer = stage.Designer();
    EXPECT_EQ(designer.SampleRate(), 705600);
    for (std::uint32_t n : {0u, 1u, 15u, 16u, 191u, 192u, 383u}) {
        EXPECT_FLOAT_EQ(stage.PhaseTable(n % 16)[n / 16], static_cast<float>(designer.GetFilterCoeff(n)))
            << n;
    }
    // Table 16 is table 0 one input sample later; its last tap lies beyond the prototype.
    for (std::uint32_t j = 0; j + 1 < 24; ++j) {
        EXPECT_EQ(stage.PhaseTable(16)[j], stage.PhaseTable(0)[j + 1]);
    }
    EXPECT_EQ(stage.PhaseTable(16)[23], 0.0f);
    EXPECT_EQ(stage.PhaseTable(17), nullptr);
    // The coefficients of each phase sum to about 1: unity gain.
    double sum = 0.0;
    for (std::uint32_t j = 0; j < 24; ++j) {
        sum += stage.PhaseTable(5)[j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-3);
}

TEST(CFsConverterWrapper, KaiserWindowValues) {
    OrvaneAUv3::COversamplingFilterCoeffs designer;
    designer.SetSideLobeAttenuation(85.0);
    EXPECT_NEAR(designer.Beta(), 8.40826, 1e-9);
    EXPECT_NEAR(OrvaneAUv3::CKaiserWindowCoeffs::BetaForAttenuation(40.0),
                0.5842 * std::pow(19.0, 0.4) + 0.07886 * 19.0, 1e-12);
    EXPECT_EQ(OrvaneAUv3::CKaiserWindowCoeffs::BetaForAttenuation(21.0), 0.0);
    OrvaneAUv3::CKaiserWindowCoeffs window;
    window.SetFilterLength(49);
    EXPECT_DOUBLE_EQ(window.GetFilterCoeff(24), 1.0);
    EXPECT_DOUBLE_EQ(window.GetFilterCoeff(10), window.GetFilterCoeff(38));
    EXPECT_EQ(window.GetFilterCoeff(49), 0.0);
    EXPECT_EQ(window.GetFilterCoeff(-1), 0.0);
    // Beyond the series length the window no longer changes much; with no terms it is flat.
    window.SetBesselFunctionLength(0);
    EXPECT_DOUBLE_EQ(window.GetFilterCoeff(3), 1.0);
    designer.SetFilterLength(384);
    designer.SetOversamplingRate(16.0);
    EXPECT_DOUBLE_EQ(designer.GetDelayOffsetInputSamples(), 12.0);
    designer.SetOversamplingRate(0.0);
    EXPECT_DOUBLE_EQ(designer.GetDelayOffsetInputSamples(), 0.0);
}

TEST(CFsConverterWrapper, RateChangeRebuildsAndEmptiesTheFifo) {
    SineListener listener;
    CFsConverterWrapper converter(&listener);
    converter.setInputSampleRate(44100.0f);
    converter.setOutputSampleRate(48000.0f);
    std::vector<float> left(512), right(512);
    float* outs[] = {left.data(), right.data()};
    for (int i = 0; i < 20; ++i) {
        converter.processReplacing(nullptr, outs, 512);
    }
    EXPECT_EQ(converter.stageA().PhaseCount(), 16u);
    ASSERT_NE(left[100], 0.0f);

    ASSERT_TRUE(converter.setOutputSampleRate(96000.0f));
    resetRenderThreadViolations();
    {
        RenderThreadGuard guard;
        converter.processReplacing(nullptr, outs, 512);
    }
    EXPECT_EQ(renderThreadViolations().allocations, 0) << "the redesign allocated on the render thread";
    EXPECT_EQ(converter.stageA().PhaseCount(), 8u);
    EXPECT_EQ(converter.stageA().TapsPerPhase(), 48u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(left[k], 0.0f) << k;
    }
    // The FIFO restarted: the writer is one block's conversion ahead of its start.
    EXPECT_LT(converter.fifoWriteIndex(), 520u);
    EXPECT_EQ(converter.fifoReadIndex(), 504u);
    EXPECT_EQ(listener.framesPerCall.back(), 236u); // 512 × 44100 / 96000 = 235.2, rounded up at the start
}

TEST(CFsConverterWrapper, SteadyRenderDoesNotAllocate) {
    SineListener listener;
    CFsConverterWrapper converter(&listener);
    converter.setInputSampleRate(44100.0f);
    converter.setOutputSampleRate(96000.0f);
    std::vector<float> left(20000), right(20000);
    float* outs[] = {left.data(), right.data()};
    converter.processReplacing(nullptr, outs, 16);
    listener.framesPerCall.reserve(1000);
    resetRenderThreadViolations();
    {
        RenderThreadGuard guard;
        for (std::uint32_t n : {1u, 64u, 512u, 20000u}) {
            converter.processReplacing(nullptr, outs, n);
        }
    }
    EXPECT_EQ(renderThreadViolations().allocations, 0);
}

TEST(CFsConverterWrapper, BadRatesAreRefused) {
    SineListener listener;
    CFsConverterWrapper converter(&listener);
    ASSERT_TRUE(converter.setOutputSampleRate(48000.0f));
    for (float rate :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), 1.0f, 999.0f, 1.0e7f}) {
        EXPECT_FALSE(converter.setOutputSampleRate(rate)) << rate;
        EXPECT_FALSE(converter.setInputSampleRate(rate)) << rate;
        EXPECT_EQ(converter.outputSampleRate(), 48000.0f);
    }
    EXPECT_TRUE(converter.setOutputSampleRate(CFsConverterWrapper::kMinSampleRate));
    EXPECT_TRUE(converter.setOutputSampleRate(CFsConverterWrapper::kMaxSampleRate));
    EXPECT_FALSE(converter.allocateTemporaryBuffer(0));
    EXPECT_EQ(converter.temporaryLength(), CFsConverterWrapper::kTemporaryLength);
}

// The conversion streams: the host's block sizes, including blocks longer than the temporary buffers
// (converted in several passes), change nothing in the output.
TEST(CFsConverterWrapper, OutputDoesNotDependOnHostBlockSizes) {
    struct Case {
        float hostRate;
        std::uint32_t total;
    };
    for (const Case& c :
         {Case{48000.0f, 60000}, Case{96000.0f, 60000}, Case{192000.0f, 70000}, Case{8000.0f, 12000},
          Case{22050.0f, 40000}, Case{768000.0f, 70000}, Case{1000.0f, 6000}}) {
        SineListener reference;
        const std::vector<float> expected = render(c.hostRate, c.total, {512}, &reference);
        for (const std::vector<std::uint32_t>& blocks :
             std::vector<std::vector<std::uint32_t>>{{1, 7, 64}, {2048, 3}, {c.total}}) {
            SineListener listener;
            const std::vector<float> got = render(c.hostRate, c.total, blocks, &listener);
            ASSERT_EQ(got, expected) << c.hostRate << " Hz, first block " << blocks[0];
            EXPECT_EQ(listener.totalFrames, reference.totalFrames);
            EXPECT_LE(listener.largestCall, CFsConverterWrapper::kTemporaryLength);
        }
    }
}

TEST(CFsConverterWrapper, SingleFrameCallsStillDeliverEveryFrame) {
    SineListener listener;
    const std::vector<float> left = render(96000.0f, 4000, {1}, &listener);
    // Some calls span no engine frame at all.
    EXPECT_LT(listener.calls, 4000);
    float peak = 0.0f;
    for (std::size_t k = 1000; k < left.size(); ++k) {
        peak = std::max(peak, std::fabs(left[k]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

TEST(CFsConverterWrapper, HostInputsReachTheListenerAtTheEngineRate) {
    // A listener that passes its input through: the round trip returns the host's own signal, delayed.
    struct Through : CFsConvListener {
        void OnFsConvProcessReplacing(float** inputs, float** outputs, std::uint32_t frames) override {
            for (std::uint32_t k = 0; k < frames; ++k) {
                outputs[0][k] = inputs[0][k];
                outputs[1][k] = inputs[1][k];
            }
        }
    } through;
    CFsConverterWrapper converter(&through);
    converter.setInputSampleRate(44100.0f);
    converter.setOutputSampleRate(48000.0f);
    constexpr std::uint32_t kTotal = 48000;
    std::vector<float> inLeft(kTotal), inRight(kTotal, 0.0f), outLeft(kTotal), outRight(kTotal);
    for (std::uint32_t k = 0; k < kTotal; ++k) {
        inLeft[k] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 500.0 * k / 48000.0));
    }
    for (std::uint32_t done = 0; done < kTotal; done += 480) {
        float* ins[] = {inLeft.data() + done, inRight.data() + done};
        float* outs[] = {outLeft.data() + done, outRight.data() + done};
        converter.processReplacing(ins, outs, 480);
    }
    // Find the delay by the best match and check the round trip's error there.
    double bestError = 1e9;
    for (std::uint32_t delay = 0; delay < 200; ++delay) {
        double error = 0.0;
        for (std::uint32_t k = 2000; k < kTotal; ++k) {
            error = std::max(error, static_cast<double>(std::fabs(outLeft[k] - inLeft[k - delay])));
        }
        bestError = std::min(bestError, error);
    }
    EXPECT_LT(bestError, 0.02);
    for (float v : outRight) {
        EXPECT_EQ(v, 0.0f);
    }
}

} // namespace

namespace {

// Where output k of a stage lies, in position units from the stage's first input: exactly
// k × input rate / output rate input samples, rounded down to a unit, however the input was cut into calls.
std::int64_t ExactPosition(std::uint64_t k, std::int64_t units, int inputRate, int outputRate) {
    return static_cast<std::int64_t>(static_cast<unsigned __int128>(k) * static_cast<std::uint64_t>(units) *
                                     static_cast<std::uint64_t>(inputRate) /
                                     static_cast<std::uint64_t>(outputRate));
}

// The stage's algorithm written out plainly (one sum per table, masked history reads, each output at its
// exact position), fed the same blocks: the same output counts every call and the same samples up to float
// rounding of the sums' order.
class ReferenceStage {
public:
    ReferenceStage(const CFsCwInterpolation& designed, int inputRate, int outputRate)
        : m_stage(designed), m_history(1024, 0.0f), m_inputRate(inputRate), m_outputRate(outputRate) {}

    std::uint32_t Process(const float* input, float* output, std::uint32_t n) {
        const std::int64_t units = m_stage.PositionUnitsPerInput();
        const std::int64_t end = static_cast<std::int64_t>(n) * units;
        const std::int64_t base = static_cast<std::int64_t>(m_inputs) * units;
        std::int64_t f = ExactPosition(m_outputs, units, m_inputRate, m_outputRate) - base, s = 0;
        std::uint32_t k = 0, next = 0;
        auto store = [&] {
            m_write = (m_write + 1) & 1023;
            m_history[m_write] = input[next++];
            s += units;
        };
        while (f < end) {
            while (s <= f) {
                store();
            }
            const std::int64_t q = units + f - s;
            const std::int64_t phase = q >> 14, fraction = q & 0x3FFF;
            double u = 0.0, v = 0.0;
            for (std::uint32_t j = 0; j < m_stage.TapsPerPhase(); ++j) {
                u += m_stage.PhaseTable(static_cast<std::uint32_t>(phase))[j] *
                     m_history[(m_write - j) & 1023];
                v += m_stage.PhaseTable(static_cast<std::uint32_t>(phase + 1))[j] *
                     m_history[(m_write - j) & 1023];
            }
            output[k++] = static_cast<float>(u + (v - u) * fraction / 16384.0);
            f = ExactPosition(++m_outputs, units, m_inputRate, m_outputRate) - base;
        }
        while (s < end) {
            store();
        }
        m_inputs += n;
        return k;
    }

private:
    const CFsCwInterpolation& m_stage;
    std::vector<float> m_history;
    int m_inputRate, m_outputRate;
    std::uint32_t m_write = 0;
    std::uint64_t m_outputs = 0, m_inputs = 0;
};

TEST(CFsCwInterpolation, MatchesThePlainAlgorithmForEveryDesign) {
    struct Case {
        int inputRate, outputRate;
    };
    for (const Case& c : {Case{44100, 48000}, Case{48000, 44100}, Case{44100, 192000}, Case{192000, 44100},
                          Case{96000, 44100}, Case{44100, 44100}, Case{8000, 44100}, Case{22050, 48000}}) {
        const auto design = CFsConverterWrapper::ChooseStageDesign(c.inputRate, c.outputRate);
        CFsCwInterpolation stage(1);
        stage.SetSideLobeAttenuation(85.0);
        ASSERT_TRUE(stage.SetFilterCoeffsWithOutputSampleRate(design.taps, c.inputRate, design.cutoffHz,
                                                              design.phases, 1, 0.0, c.outputRate));
        ReferenceStage reference(stage, c.inputRate, c.outputRate);
        std::uint32_t seed = 12345;
        auto random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        std::vector<float> input(3000), got(20000), expected(20000);
        for (int call = 0; call < 60; ++call) {
            const std::uint32_t n = random() % 3000;
            // Noise, with whole blocks of silence now and then, some in a row (the second of them finds
            // the history silent already and takes the stage's short way), and a long run of them.
            const bool silent = call % 7 == 3 || call % 7 == 4 || call % 13 == 5 || (call >= 30 && call < 50);
            for (std::uint32_t i = 0; i < n; ++i) {
                input[i] = silent ? 0.0f : static_cast<float>(static_cast<std::int32_t>(random()) / 4.0e9);
            }
            const float* ins[] = {input.data()};
            float* outs[] = {got.data()};
            const std::uint32_t bound = stage.MaxOutputFrames(n);
            const std::uint32_t count = stage.Process(ins, outs, n);
            ASSERT_LE(count, bound);
            ASSERT_EQ(count, reference.Process(input.data(), expected.data(), n))
                << c.inputRate << " call " << call;
            for (std::uint32_t i = 0; i < count; ++i) {
                ASSERT_NEAR(got[i], expected[i], 2e-6f)
                    << c.inputRate << " -> " << c.outputRate << " at " << i;
            }
        }
    }
}

// A silent call steps its positions without converting. For every standard rate to and from the engine's,
// over millions of steps in calls of irregular lengths: the same output counts, call for call, as the exact
// positions give (output k at k × input rate / output rate input samples), so after any number of calls the
// outputs so far are those of the inputs so far, as one call would have given them.
TEST(CFsCwInterpolation, SilentCallsStepToTheExactPositions) {
    const int rates[] = {8000, 11025, 16000, 22050, 32000, 48000, 88200, 96000, 176400, 192000};
    for (const int other : rates) {
        for (const bool toEngine : {true, false}) {
            const int inputRate = toEngine ? other : 44100, outputRate = toEngine ? 44100 : other;
            const auto design = CFsConverterWrapper::ChooseStageDesign(inputRate, outputRate);
            CFsCwInterpolation stage(2);
            ASSERT_TRUE(stage.SetFilterCoeffsWithOutputSampleRate(design.taps, inputRate, design.cutoffHz,
                                                                  design.phases, 1, 0.0, outputRate));
            const std::int64_t units = stage.PositionUnitsPerInput();
            std::uint64_t inputs = 0;
            std::uint32_t seed = 99;
            std::uint64_t steps = 0;
            std::vector<float> left(300000), right(300000);
            float* outs[] = {left.data(), right.data()};
            for (int call = 0; steps < 4'300'000; ++call) {
                seed = seed * 1664525u + 1013904223u;
                const std::uint32_t n = seed >> 17; // up to 32767 input frames
                inputs += n;
                std::uint32_t expected = 0;
                while (ExactPosition(steps + expected, units, inputRate, outputRate) <
                       static_cast<std::int64_t>(inputs) * units) {
                    ++expected;
                }
                ASSERT_EQ(stage.Process(nullptr, outs, n), expected)
                    << inputRate << " -> " << outputRate << ", call " << call << " after " << steps
                    << " steps";
                steps += expected;
            }
        }
    }
}

// The stage's sums as it defines them: four float lanes (lane k sums the taps j = k mod 4 in order), added
// pairwise, then the step between the two phases. Two channels, each silent on its own now and then: the
// same output bits, so a faster way of taking the same sums changes nothing.
TEST(CFsCwInterpolation, TwoChannelsGiveTheFourLaneSumsBitForBit) {
    // Both ways of taking the sums (the eight-lane one where the processor has it), for the designs whose
    // phases hold 24, 48 and 96 taps.
    struct Case {
        int inputRate, outputRate;
    };
    for (const bool wide : {false, true}) {
        for (const Case& c : {Case{44100, 48000}, Case{96000, 44100}, Case{192000, 44100}}) {
            SCOPED_TRACE(::testing::Message() << (wide ? "wide " : "four lanes ") << c.inputRate);
            constexpr std::uint32_t kChannels = 2;
            const auto design = CFsConverterWrapper::ChooseStageDesign(c.inputRate, c.outputRate);
            CFsCwInterpolation stage(kChannels);
            if (wide && !stage.SetWideKernel(true)) {
                continue; // this processor has only the four-lane way
            }
            stage.SetWideKernel(wide);
            ASSERT_TRUE(stage.SetFilterCoeffsWithOutputSampleRate(design.taps, c.inputRate, design.cutoffHz,
                                                                  design.phases, 1, 0.0, c.outputRate));
            const std::uint32_t taps = stage.TapsPerPhase();
            const std::int64_t units = stage.PositionUnitsPerInput();
            std::vector<std::vector<float>> history(kChannels, std::vector<float>(1024, 0.0f));
            std::uint32_t write = 0;
            std::uint64_t outputs = 0, inputs = 0;
            std::uint32_t seed = 99;
            auto random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
            std::vector<std::vector<float>> input(kChannels, std::vector<float>(3000));
            std::vector<std::vector<float>> got(kChannels, std::vector<float>(4000));
            for (int call = 0; call < 80; ++call) {
                const std::uint32_t n = random() % 3000;
                for (std::uint32_t ch = 0; ch < kChannels; ++ch) {
                    const bool silent = (call + 3 * static_cast<int>(ch)) % 5 == 2 || call % 11 == 7;
                    for (std::uint32_t i = 0; i < n; ++i) {
                        input[ch][i] =
                            silent ? 0.0f : static_cast<float>(static_cast<std::int32_t>(random()) / 4.0e9);
                    }
                }
                const float* ins[] = {input[0].data(), input[1].data()};
                float* outs[] = {got[0].data(), got[1].data()};
                ASSERT_LE(stage.MaxOutputFrames(n), got[0].size());
                const std::uint32_t count = stage.Process(ins, outs, n);
                // The same positions, step by step.
                const std::int64_t end = static_cast<std::int64_t>(n) * units;
                const std::int64_t base = static_cast<std::int64_t>(inputs) * units;
                std::int64_t position = ExactPosition(outputs, units, c.inputRate, c.outputRate) - base;
                std::int64_t consumed = 0;
                std::uint32_t k = 0, next = 0;
                auto store = [&] {
                    write = (write + 1) & 1023;
                    for (std::uint32_t ch = 0; ch < kChannels; ++ch) {
                        history[ch][write] = input[ch][next];
                    }
                    ++next;
                    consumed += units;
                };
                while (position < end) {
                    while (consumed <= position) {
                        store();
                    }
                    const std::int64_t offset = units + position - consumed;
                    const float* table = stage.PhaseTable(static_cast<std::uint32_t>(offset >> 14));
                    const float* nextTable = stage.PhaseTable(static_cast<std::uint32_t>((offset >> 14) + 1));
                    const float weight = static_cast<float>(offset & 0x3FFF) * (1.0f / 16384.0f);
                    for (std::uint32_t ch = 0; ch < kChannels; ++ch) {
                        float u[4] = {}, v[4] = {};
                        for (std::uint32_t j = 0; j < taps; ++j) {
                            const float sample = history[ch][(write - j) & 1023];
                            u[j % 4] += table[j] * sample;
                            v[j % 4] += nextTable[j] * sample;
                        }
                        const float uSum = (u[0] + u[1]) + (u[2] + u[3]);
                        const float vSum = (v[0] + v[1]) + (v[2] + v[3]);
                        const float expected = uSum + (vSum - uSum) * weight;
                        ASSERT_LT(k, count);
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[ch][k]),
                                  std::bit_cast<std::uint32_t>(expected))
                            << "call " << call << " channel " << ch << " frame " << k;
                    }
                    ++k;
                    position = ExactPosition(++outputs, units, c.inputRate, c.outputRate) - base;
                }
                while (consumed < end) {
                    store();
                }
                inputs += n;
                ASSERT_EQ(k, count) << "call " << call;
            }
        }
    }
}

} // namespace

namespace {

// Host inputs through stage A, a listener that adds its own noise, and stage B back to the host rate:
// both channels' output bits hashed, for each of the stage designs. The values were taken from the
// converter with sums in four lanes, one channel after the other, and outputs at exact fractions of an
// input (taken again when the step stopped carrying a float error); a faster way of taking the same sums
// must keep them.
struct NoiseThrough : CFsConvListener {
    std::uint32_t seed = 7;
    int call = 0;
    void OnFsConvProcessReplacing(float** inputs, float** outputs, std::uint32_t frames) override {
        ++call;
        // Each channel silent now and then on its own, both together at times.
        const bool quietLeft = call % 9 == 4 || call % 9 == 5 || call % 17 == 0;
        const bool quietRight = call % 7 == 2 || call % 17 == 0;
        for (std::uint32_t k = 0; k < frames; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(static_cast<std::int32_t>(seed)) * 1e-10f;
            outputs[0][k] = quietLeft ? 0.0f : inputs[0][k] + noise;
            outputs[1][k] = quietRight ? 0.0f : inputs[1][k] - 0.5f * noise;
        }
    }
};

TEST(CFsConverterWrapper, OutputBitsStayAsLocked) {
    struct Case {
        float hostRate;
        std::uint64_t hash;
    };
    for (const Case& c : {Case{48000.0f, 0x6477386c409c3c5bull}, Case{96000.0f, 0x4c0f36a5fa002038ull},
                          Case{192000.0f, 0xa78a8aba15ebfb4eull}, Case{32000.0f, 0x80c6c3a4ec21509eull},
                          Case{88200.0f, 0x62b842d296cd753eull}}) {
        NoiseThrough listener;
        CFsConverterWrapper converter(&listener);
        converter.setInputSampleRate(44100.0f);
        converter.setOutputSampleRate(c.hostRate);
        std::uint32_t seed = 11;
        std::vector<float> inLeft(1500), inRight(1500), outLeft(1500), outRight(1500);
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (int block = 0; block < 120; ++block) {
            const std::uint32_t n = 1 + (static_cast<std::uint32_t>(block) * 389u) % 1500u;
            const bool silentInput = block % 10 >= 6;
            for (std::uint32_t k = 0; k < n; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const float value = static_cast<float>(static_cast<std::int32_t>(seed)) * 2e-10f;
                inLeft[k] = silentInput ? 0.0f : value;
                inRight[k] = silentInput ? 0.0f : -value;
            }
            float* ins[] = {inLeft.data(), inRight.data()};
            float* outs[] = {outLeft.data(), outRight.data()};
            converter.processReplacing(block % 5 == 3 ? nullptr : ins, outs, n);
            for (std::uint32_t k = 0; k < n; ++k) {
                for (const float v : {outLeft[k], outRight[k]}) {
                    hash = (hash ^ std::bit_cast<std::uint32_t>(v)) * 0x100000001B3ull;
                }
            }
        }
        EXPECT_EQ(hash, c.hash) << c.hostRate << " Hz: 0x" << std::hex << hash;
    }
}

} // namespace

namespace {

// An engine that plays bursts between rests: a decaying tone, a stretch of -0, then +0 until the next
// burst, the lengths drawn from a fixed sequence (so that some rests end while the FIFO's slots still
// hold a burst from a lap of the ring before). Asked to leave silence unwritten, it returns true for
// calls that are +0 throughout and scribbles over the buffers it was given (the converter must not read
// them).
class BurstListener : public CFsConvListener {
public:
    static constexpr std::uint64_t kLength = 600000;
    static constexpr std::uint64_t kNegativeZeroFrames = 300;

    BurstListener() {
        std::uint32_t seed = 12345;
        auto next = [&seed](std::uint32_t low, std::uint32_t high) {
            seed = seed * 1664525u + 1013904223u;
            return low + (seed >> 8) % (high - low);
        };
        for (std::uint64_t at = 4000; at < kLength;) {
            const std::uint64_t tone = next(300, 20000);
            m_bursts.push_back({at, tone});
            at += tone + kNegativeZeroFrames + next(2000, 40000);
        }
    }

    void OnFsConvProcessReplacing(float**, float** outputs, std::uint32_t frames) override {
        for (std::uint32_t k = 0; k < frames; ++k) {
            const float value = ValueAt_(m_frame + k);
            outputs[0][k] = value;
            outputs[1][k] = 0.5f * value;
        }
        m_frame += frames;
    }
    bool OnFsConvRenderUnlessSilent(float** inputs, float** outputs, std::uint32_t frames) override {
        bool silent = true;
        for (std::uint32_t k = 0; k < frames && silent; ++k) {
            const float value = ValueAt_(m_frame + k);
            silent = value == 0.0f && !std::signbit(value);
        }
        if (!silent) {
            OnFsConvProcessReplacing(inputs, outputs, frames);
            return false;
        }
        for (std::uint32_t k = 0; k < frames; ++k) {
            outputs[0][k] = std::numeric_limits<float>::quiet_NaN();
            outputs[1][k] = 1.0f;
        }
        m_frame += frames;
        ++unwrittenCalls;
        return true;
    }

    int unwrittenCalls = 0;

private:
    struct Burst {
        std::uint64_t start, length;
    };
    float ValueAt_(std::uint64_t frame) const {
        for (const Burst& b : m_bursts) {
            if (frame < b.start)
                break;
            const std::uint64_t t = frame - b.start;
            if (t < b.length) {
                return static_cast<float>(0.7 * std::exp(-3.0 * double(t) / double(b.length)) *
                                          std::sin(0.05 * double(t)));
            }
            if (t < b.length + kNegativeZeroFrames)
                return -0.0f;
        }
        return 0.0f;
    }
    std::vector<Burst> m_bursts;
    std::uint64_t m_frame = 0;
};

struct BurstTake {
    std::vector<float> left, right;
    int unwrittenCalls = 0;
    int unwrittenBlocks = 0;
    std::uint64_t writeIndex = 0, readIndex = 0;
    std::int32_t carryA = 0, carryB = 0;
};

// `total` host frames in host blocks of `blocks` (cycled); with `skipSilence` mostly through
// processReplacingUnlessSilent into buffers of garbage, a block left unwritten counting as +0.
BurstTake renderBursts(float hostRate, std::uint32_t total, const std::vector<std::uint32_t>& blocks,
                       bool skipSilence) {
    BurstListener listener;
    CFsConverterWrapper converter(&listener);
    converter.setInputSampleRate(44100.0f);
    converter.setOutputSampleRate(hostRate);
    BurstTake take;
    take.left.assign(total, 0.0f);
    take.right.assign(total, 0.0f);
    std::uint32_t done = 0;
    for (std::size_t i = 0; done < total; ++i) {
        const std::uint32_t n = std::min(blocks[i % blocks.size()], total - done);
        float* outs[] = {take.left.data() + done, take.right.data() + done};
        // Skipping silence, every fifth block is still written in full: the two ways mix.
        if (!skipSilence || i % 5 == 4) {
            converter.processReplacing(nullptr, outs, n);
        } else {
            std::fill_n(outs[0], n, std::numeric_limits<float>::infinity());
            std::fill_n(outs[1], n, -2.0f);
            if (converter.processReplacingUnlessSilent(nullptr, outs, n)) {
                std::fill_n(outs[0], n, 0.0f);
                std::fill_n(outs[1], n, 0.0f);
                ++take.unwrittenBlocks;
            }
        }
        done += n;
    }
    take.unwrittenCalls = listener.unwrittenCalls;
    take.writeIndex = converter.fifoWriteIndex();
    take.readIndex = converter.fifoReadIndex();
    take.carryA = converter.stageA().PositionCarry();
    take.carryB = converter.stageB().PositionCarry();
    return take;
}

long firstDifferentBits(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
            return long(i);
    }
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

} // namespace

// Silence left unwritten by the listener and by the converter changes nothing that is heard: the same
// bits as when every zero goes through the stages and the FIFO (tails, -0 and the first frames after a
// rest included), and the converter's positions end where they would.
TEST(CFsConverterWrapper, SilenceLeftUnwrittenGivesTheSameBits) {
    struct Case {
        float hostRate;
        std::vector<std::uint32_t> blocks;
    };
    const std::vector<Case> cases = {
        {48000.0f, {1024}},   {48000.0f, {1, 7, 64, 1000}}, {96000.0f, {256}},
        {22050.0f, {512, 3}}, {44100.0f, {1024}},           {192000.0f, {20000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hostRate << " Hz, first block " << c.blocks[0]);
        const auto total =
            static_cast<std::uint32_t>(double(BurstListener::kLength) * double(c.hostRate) / 44100.0);
        const BurstTake written = renderBursts(c.hostRate, total, c.blocks, false);
        const BurstTake skipped = renderBursts(c.hostRate, total, c.blocks, true);
        EXPECT_GT(skipped.unwrittenCalls, 0);
        EXPECT_GT(skipped.unwrittenBlocks, 0) << "no block was left unwritten";
        EXPECT_EQ(firstDifferentBits(written.left, skipped.left), -1);
        EXPECT_EQ(firstDifferentBits(written.right, skipped.right), -1);
        EXPECT_EQ(skipped.writeIndex, written.writeIndex);
        EXPECT_EQ(skipped.readIndex, written.readIndex);
        EXPECT_EQ(skipped.carryA, written.carryA);
        EXPECT_EQ(skipped.carryB, written.carryB);
        float loudest = 0.0f;
        for (float v : written.left)
            loudest = std::max(loudest, std::fabs(v));
        EXPECT_GT(loudest, 0.1f) << "the bursts reached the output";
    }
}
