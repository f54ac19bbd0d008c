// One zoom step of the voicing editor's sub-oscillator sample cell on a 10-second stereo sample at
// 44.1 kHz: the bars of a 774 x 140 point waveform for the new scale and the two pictures (active and
// inactive) drawn from them, as the cell redraws after every pinch step. The argument is the zoom.
#include <benchmark/benchmark.h>

#include "app/voicing/BramelVEWaveCell.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace orvane::platform::ui;

void BM_VoicingWaveCellZoomStep(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ensureGuiApplication();
    constexpr std::uint32_t kFrames = 10 * 44100;
    std::vector<std::int16_t> data(2 * kFrames);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const double t = i / 44100.0;
        const auto v =
            static_cast<std::int16_t>(20000 * std::exp(-0.3 * t) * std::sin(2 * 3.14159265 * 110 * t));
        data[2 * i] = v;
        data[2 * i + 1] = static_cast<std::int16_t>(v / 2);
    }
    const Size size{774, 140};
    const double zoom = static_cast<double>(state.range(0));
    for (auto _ : state) {
        const auto bars = vesk::voicing::waveformBars(data.data(), data.size(), kFrames, 2, size.width,
                                                      size.height, 0, zoom);
        benchmark::DoNotOptimize(
            vesk::voicing::waveformImage(bars, size, Color::rgb255(142, 158, 127), false));
        benchmark::DoNotOptimize(
            vesk::voicing::waveformImage(bars, size, Color::rgb255(175, 122, 85), false));
    }
}
BENCHMARK(BM_VoicingWaveCellZoomStep)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
