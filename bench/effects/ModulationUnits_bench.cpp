// Cost per sample of each modulation, filter and drive unit on a stereo block of 512 frames, with the
// edit values at 90 and a sine input.
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/units/Decimator.h"
#include "effects/units/OrvaneFxChorusFlanger.h"
#include "effects/units/OrvaneFxEPChorus.h"
#include "effects/units/OrvaneFxEPOrangePhaser.h"
#include "effects/units/OrvaneFxEPSmallPhaser.h"
#include "effects/units/OrvaneFxEPTarnWah.h"
#include "effects/units/OrvaneFxLumbrel.h"
#include "effects/units/OrvaneFxOrbiskFilter.h"
#include "effects/units/OrvaneFxQuentaEffects.h"
#include "effects/units/OrvaneFxStereoCompressor.h"
#include "effects/units/OrvaneFxTalkingModulator.h"
#include "effects/units/Q40700Autopan.h"
#include "effects/units/Q40700Distortion.h"
#include "effects/units/Q40700Drive.h"
#include "effects/units/Q40700Tremolo.h"
#include "effects/units/Ringmod.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace vesk::bramel::effect;

constexpr unsigned kFrames = 512;

// Builds one unit, sets its edits and times Process on it. The build function returns a raw
// pointer that the unique_ptr here takes over. The pool is declared before the unit, so it is
// destroyed after it; a unit that was handed the pool can still use it in its destructor.
// Construction, edits and the source signal all stay outside the timed loop.
void RunUnit(benchmark::State& state, const std::function<OrvaneEffect*(FxMemoryAllocator&)>& build) {
    FxMemoryAllocator pool;
    std::unique_ptr<OrvaneEffect> unit(build(pool));
    unit->Reset();
    unit->SetParameter(2, 90);
    unit->SetParameter(3, 90);
    unit->UpdateTimeConstants(false);
    // Eight blocks of sine input, copied into the work buffers before each block (a copy costs far less
    // than pausing the timer).
    constexpr unsigned kSourceBlocks = 8;
    // 512 * 8 = 4096 samples for each channel. The two channels use different sine steps, so a
    // unit is not fed identical left and right input.
    std::vector<float> sourceLeft(kFrames * kSourceBlocks), sourceRight(kFrames * kSourceBlocks);
    for (unsigned i = 0; i < sourceLeft.size(); ++i) {
        sourceLeft[i] = 0.5f * std::sin(0.0627f * static_cast<float>(i));
        sourceRight[i] = 0.5f * std::sin(0.0441f * static_cast<float>(i));
    }
    std::vector<float> left(kFrames), right(kFrames);
    // These pointers are taken once and reused for every block, which holds only while left and
    // right are not resized.
    float* channels[2] = {left.data(), right.data()};
    unsigned next = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        std::copy_n(sourceLeft.begin() + next * kFrames, kFrames, left.begin());
        std::copy_n(sourceRight.begin() + next * kFrames, kFrames, right.begin());
        // Steps through the source blocks and wraps: block 7 copies samples 3584 to 4095, then
        // next returns to 0. Raising the block count needs no change here, since the source
        // vectors are sized from the same constant.
        next = (next + 1) % kSourceBlocks;
        unit->Process(channels, kFrames);
        benchmark::DoNotOptimize(left.data());
        // Counts stereo frames, not single channel values, so a left and right pair is one sample.
        // With 1000 iterations this reaches 512000; if they took 5.12 ms, the inverted rate below
        // reads 10 ns.
        samples += kFrames;
    }
    // Seconds per sample, printed with its SI prefix (for example "10.7ns").
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Defines a benchmark function called Name and registers it, so Name is also what the report
// prints. The expression is pasted into a lambda whose parameter is called pool, which is how an
// entry can refer to the pool of its own run; the void cast keeps the entries that ignore it free
// of unused-parameter warnings. The expression must yield a pointer that the caller may delete.
// The closing semicolon comes from the place of use.
#define ORVANE_UNIT_BENCHMARK(Name, expression)                                                              \
    void Name(benchmark::State& state) {                                                                     \
        RunUnit(state, [](FxMemoryAllocator& pool) -> OrvaneEffect* {                                        \
            (void)pool;                                                                                      \
            return expression;                                                                               \
        });                                                                                                  \
    }                                                                                                        \
    BENCHMARK(Name)

ORVANE_UNIT_BENCHMARK(Tremolo, createTremolo());
ORVANE_UNIT_BENCHMARK(AutoPan, createAutopan());
ORVANE_UNIT_BENCHMARK(RingMod, createRingMod());
ORVANE_UNIT_BENCHMARK(Distortion, createDistortion());
ORVANE_UNIT_BENCHMARK(Drive, createDriver());
ORVANE_UNIT_BENCHMARK(Decimator, createDecimator());
ORVANE_UNIT_BENCHMARK(TalkingMod, new OrvaneFxTalkingModulator());
ORVANE_UNIT_BENCHMARK(EPTarnWah, new EPTarnWahImpl::OrvaneFxEPTarnWah());
ORVANE_UNIT_BENCHMARK(LowPassFilter, new OrvaneFxOrbiskFilter(0));
ORVANE_UNIT_BENCHMARK(EPRedComp, new StereoCompressorImpl::OrvaneFxStereoCompressor());
ORVANE_UNIT_BENCHMARK(ChorusFlanger, new OrvaneFxChorusFlanger());
// Takes the pool by the macro's parameter name, so renaming that parameter breaks this entry.
ORVANE_UNIT_BENCHMARK(EPChorus, new OrvaneFxEPChorus(pool));
ORVANE_UNIT_BENCHMARK(TubeDrive, new OrvaneFxLumbrel());
ORVANE_UNIT_BENCHMARK(SmallPhaser, new OrvaneFxEPSmallPhaser());
ORVANE_UNIT_BENCHMARK(OrangePhaser, new OrvaneFxEPOrangePhaser());
// This entry and the next two time the same class, built with 1, 2 and 3, so a change to that
// class can move all three figures.
ORVANE_UNIT_BENCHMARK(MarquinChorus, new OrvaneFxQuentaEffects(1));
ORVANE_UNIT_BENCHMARK(MarquinPhase, new OrvaneFxQuentaEffects(2));
ORVANE_UNIT_BENCHMARK(MarquinEnsemble, new OrvaneFxQuentaEffects(3));

} // namespace
