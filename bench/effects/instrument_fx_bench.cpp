// Cost of the instrument effect units in ns per sample at 512-frame blocks, with noise input and with
// silence after loud input (where subnormal numbers would show up as a slow-down).
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "effects/framework/FxMemoryAllocator.h"
#include "effects/units/OrvaneFxClavEQ.h"
#include "effects/units/OrvaneFxEPCabinet.h"
#include "effects/units/OrvaneFxEPEffect.h"
#include "effects/units/OrvaneFxEPPanel.h"
#include "effects/units/OrvaneFxEQ.h"
#include "effects/units/OrvaneFxNewRotarySpeaker.h"
#include "effects/units/OrvaneFxOrganEffect.h"
#include "effects/units/OrvaneFxToneEQ.h"
#include "effects/units/OrvaneFxVibratoChorus.h"

namespace {

using namespace vesk::bramel::effect;
constexpr unsigned kFrames = 512;

// Built on the first call and kept until the program ends, so it outlives the units that RunUnit
// creates and destroys. The rotary speaker and organ entries share it. It is reached through a
// function because the macro's lambdas capture nothing and cannot see a local pool.
FxMemoryAllocator& Allocator() {
    static FxMemoryAllocator allocator;
    return allocator;
}

// Times one unit in either of two states. Make is a template parameter so that each entry can
// return a unique_ptr to its own class, which converts to the base pointer here. The setup runs
// before Reset, and a fresh unit is made on every call, so no unit state carries over between
// runs.
template <typename Make>
void RunUnit(benchmark::State& state, Make make, std::function<void(OrvaneEffect&)> setup,
             bool silenceAfterInput) {
    std::unique_ptr<OrvaneEffect> unit = make();
    setup(*unit);
    unit->Reset();
    std::vector<float> noiseL(kFrames), noiseR(kFrames), l(kFrames), r(kFrames);
    // The fixed seed gives every unit the same noise block, which keeps the figures comparable
    // with each other.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (unsigned i = 0; i < kFrames; ++i)
        noiseL[i] = noise(random), noiseR[i] = noise(random);
    if (silenceAfterInput) {
        // 200 blocks of 512 make 102400 frames, about 2.3 s at 44.1 kHz, run untimed to fill the
        // unit's internal state. The timed silence follows directly, so the decay of that state is
        // part of what is measured.
        for (int b = 0; b < 200; ++b) {
            l = noiseL, r = noiseR;
            float* ch[2] = {l.data(), r.data()};
            unit->Process(ch, kFrames);
        }
    }
    for (auto _ : state) {
        if (silenceAfterInput) {
            // Cleared before every block because Process gets these same buffers; whatever it left
            // in them would otherwise be the next input.
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
        } else {
            // Both vectors already have the same size, so the assignment copies samples without
            // allocating inside the timed loop.
            l = noiseL, r = noiseR;
        }
        float* ch[2] = {l.data(), r.data()};
        unit->Process(ch, kFrames);
        benchmark::DoNotOptimize(l.data());
    }
    // Seconds per sample, printed with an SI prefix (n = nanoseconds).
    state.counters["per_sample"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

// For entries without edits. RunUnit calls its setup unconditionally, and an empty std::function
// would throw there.
void NoSetup(OrvaneEffect&) {}

// Makes two benchmarks from one entry: PianoEQ gives BM_PianoEQ on noise and
// BM_PianoEQ_AfterSilence on zeros after noise. Expr is evaluated inside a lambda without
// captures, so it can use only names visible at namespace scope. The macro ends with its own
// semicolon, so the entries below have none.
#define ORVANE_UNIT_BENCH(Name, Expr, Setup)                                                                 \
    void BM_##Name(benchmark::State& state) {                                                                \
        RunUnit(                                                                                             \
            state, [] { return Expr; }, Setup, false);                                                       \
    }                                                                                                        \
    void BM_##Name##_AfterSilence(benchmark::State& state) {                                                 \
        RunUnit(                                                                                             \
            state, [] { return Expr; }, Setup, true);                                                        \
    }                                                                                                        \
    BENCHMARK(BM_##Name);                                                                                    \
    BENCHMARK(BM_##Name##_AfterSilence);

// The preprocessor splits arguments at commas that are not inside parentheses, and braces do not
// protect them. This setup body passes as one argument because its commas all sit inside call
// parentheses.
ORVANE_UNIT_BENCH(PianoEQ, std::make_unique<ToneEQImpl::OrvaneFxToneEQ>(), [](OrvaneEffect& u) {
    u.SetParameter(2, 100);
    u.SetParameter(3, 30);
})
ORVANE_UNIT_BENCH(ClavEQ, std::make_unique<ClavEQImpl::OrvaneFxClavEQ>(),
                  [](OrvaneEffect& u) { u.SetParameter(2, 0); })
ORVANE_UNIT_BENCH(TwoBandEQ, std::make_unique<OrvaneFxEQ>(), NoSetup)
ORVANE_UNIT_BENCH(EPPanel, std::make_unique<OrvaneFxEPPanel>(), NoSetup)
ORVANE_UNIT_BENCH(EPCabinet, std::make_unique<EPCabinetImpl::OrvaneFxEPCabinet>(), NoSetup)
ORVANE_UNIT_BENCH(EPEffect, std::make_unique<OrvaneFxEPEffect>(), NoSetup)
ORVANE_UNIT_BENCH(VibratoChorus, std::make_unique<OrvaneFxVibratoChorus>(), NoSetup)
ORVANE_UNIT_BENCH(RotarySpeaker, std::make_unique<OrvaneFxNewRotarySpeaker>(&Allocator()),
                  [](OrvaneEffect& u) { u.SetParameter(7, 127); })
ORVANE_UNIT_BENCH(OrganEffect, std::make_unique<OrvaneFxOrganEffect>(&Allocator()),
                  [](OrvaneEffect& u) { u.SetParameter(9, 127); })

} // namespace
