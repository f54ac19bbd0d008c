// Cost of the synthesizer's 88.2 -> 44.1 kHz output converter and of building band-limited wave tables,
// with the measured THD+N of a sine through the converter (per frequency and quality) and through each
// bandwidth ratio of the table design, reported as counters.
#include "tonegen/va/CConverter88_2kHz_To_44_1kHz.h"
#include "tonegen/va/TundrelMultiSampleGenerator.h"
#include "tonegen/va/TundrelMultiSampleGeneratorHelper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace vesk::bramel::plugin::va;

namespace {

// Residual after the best-fitting sine of a known frequency (cycles per sample), relative to it, in dB.
double thdPlusNoiseDb(const std::vector<float>& y, double cyclesPerSample) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        const double s = std::sin(2.0 * std::numbers::pi * cyclesPerSample * k);
        const double c = std::cos(2.0 * std::numbers::pi * cyclesPerSample * k);
        ss += s * s, sc += s * c, cc += c * c, ys += y[k] * s, yc += y[k] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double signal = 0, residual = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        const double fit = a * std::sin(2.0 * std::numbers::pi * cyclesPerSample * k) +
                           b * std::cos(2.0 * std::numbers::pi * cyclesPerSample * k);
        signal += fit * fit;
        residual += (y[k] - fit) * (y[k] - fit);
    }
    return 10.0 * std::log10(residual / signal + 1e-30);
}

void BM_ConverterStereo512(benchmark::State& state) {
    CConverter88_2kHz_To_44_1kHz converter(2,
                                           static_cast<CConverterDspBase::ConverterQuality>(state.range(0)));
    std::vector<float> left(1024), right(1024), outLeft(512), outRight(512);
    for (std::size_t k = 0; k < left.size(); ++k) {
        left[k] = right[k] = static_cast<float>(std::sin(0.01 * k));
    }
    const float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(converter.Process(in, out, 1024));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ConverterStereo512)->Arg(0)->Arg(1);

// A sine through the converter; the counter is its THD+N in dB at the 44.1 kHz output.
void BM_ConverterSineThdN(benchmark::State& state) {
    const auto quality = static_cast<CConverterDspBase::ConverterQuality>(state.range(0));
    const double frequencyHz = static_cast<double>(state.range(1));
    constexpr int kInput = 1 << 15;
    std::vector<float> input(kInput);
    for (int k = 0; k < kInput; ++k) {
        input[k] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequencyHz / 88200.0 * k));
    }
    std::vector<float> output(kInput / 2);
    double thdN = 0.0;
    for (auto _ : state) {
        CConverter88_2kHz_To_44_1kHz converter(1, quality);
        const float* in[] = {input.data()};
        float* out[] = {output.data()};
        converter.Process(in, out, kInput);
        // Skip the filter's settling (its delay, twice over).
        const std::size_t skip = converter.GetDelayOffsetInputSamples();
        std::vector<float> settled(output.begin() + skip, output.end());
        thdN = thdPlusNoiseDb(settled, frequencyHz / 44100.0);
    }
    state.counters["THD+N dB"] = thdN;
}
BENCHMARK(BM_ConverterSineThdN)
    ->ArgsProduct({{0, 1}, {100, 1000, 5000, 10000, 15000, 19000, 20000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A one-cycle sine table at every ratio of the 2048-sample design; the counter is the worst THD+N.
void BM_MultiSampleSineEveryRatio(benchmark::State& state) {
    std::vector<float> cycle(2048);
    for (std::size_t k = 0; k < cycle.size(); ++k) {
        cycle[k] = static_cast<float>(std::sin(2.0 * std::numbers::pi * k / cycle.size()));
    }
    double worst = -400.0;
    for (auto _ : state) {
        auto helper = std::make_shared<TundrelMultiSampleGeneratorHelper>();
        const auto design = helper->DesignMultiSample(cycle.size());
        TundrelMultiSampleGenerator generator(helper, cycle.data(), cycle.size());
        for (const auto& [note, ratio] : design) {
            std::vector<float> table(generator.GetSignalLengthForRatio(ratio));
            generator.ApplyOfflineLpf(ratio, table.data());
            worst = std::max(worst, thdPlusNoiseDb(table, 1.0 / table.size()));
        }
    }
    state.counters["worst THD+N dB"] = worst;
}
BENCHMARK(BM_MultiSampleSineEveryRatio)->Unit(benchmark::kMillisecond);

} // namespace
