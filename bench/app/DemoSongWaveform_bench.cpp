// The package page's demo-song waveform of a 5-minute stereo MP3 (44.1 kHz, written by libsndfile
// through LAME before the runs): reading and decoding the whole file in blocks, the bars of a 500 × 80
// point picture and the lift of a quiet recording, then the picture at scale 2. Five repetitions; the
// median is the figure to read.
#include <benchmark/benchmark.h>

#include "app/store/BramelDemoSongViewController.h"
#include "platform/ui/Application.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace {

bool writeSong(const std::filesystem::path& path, double seconds) {
    constexpr int kRate = 44100;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> block(2 * 4096);
    const auto frames = std::size_t(seconds * kRate);
    bool ok = true;
    for (std::size_t start = 0; start < frames && ok; start += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, frames - start);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = double(start + i) / kRate;
            const double swell = 0.3 + 0.25 * std::sin(2.0 * std::numbers::pi * t / 17.0);
            block[2 * i] = float(swell * std::sin(2.0 * std::numbers::pi * 220.0 * t));
            block[2 * i + 1] = float(swell * std::sin(2.0 * std::numbers::pi * 330.0 * t));
        }
        ok = sf_writef_float(file, block.data(), sf_count_t(n)) == sf_count_t(n);
    }
    sf_close(file);
    return ok;
}

void BM_DemoSongWaveformOfFiveMinutes(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orvane::platform::ui::ensureGuiApplication();
    const std::filesystem::path song = std::filesystem::temp_directory_path() /
                                       ("orvane-demo-waveform-" + std::to_string(::getpid()) + ".mp3");
    if (!writeSong(song, 300.0)) {
        state.SkipWithError("the MP3 could not be written");
        return;
    }
    for (auto _ : state) {
        const auto image =
            vesk::morv::DrawDemoSongWaveform(song, 500, 80, orvane::platform::ui::Color::white(1.0), 2.0);
        if (image.isNull())
            state.SkipWithError("no waveform");
        benchmark::DoNotOptimize(image.pixelWidth());
    }
    std::error_code ec;
    std::filesystem::remove(song, ec);
}

} // namespace

BENCHMARK(BM_DemoSongWaveformOfFiveMinutes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
