// The recordings' file work on a 10-minute stereo take at 44.1 kHz (about 106 MB): drawing its waveform
// (500 x 200 points at scale 2), the MD5 digest that names the picture, and Save as AAC in MPEG-4.
#include <benchmark/benchmark.h>

#include "app/recording/AudioFileUtilities.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vesk::bramel;

// The take, written once per run.
const fs::path& tenMinuteTake() {
    // The static's initializer runs on the first call only, so whichever benchmark asks first
    // writes the file, before its timed loop, and the others reuse it.
    static const fs::path path = [] {
        const fs::path p =
            fs::temp_directory_path() / ("orvane-recording-bench-" + std::to_string(::getpid()) + ".wav");
        std::string error;
        auto writer = AudioFileWriter::create(p, kAudioFormatLinearPCM, 44100, 2, error);
        // One second of interleaved stereo: 44100 frames, 88200 samples.
        std::vector<std::int16_t> block(44100 * 2);
        for (int second = 0; second < 600 && writer; ++second) {
            for (std::size_t i = 0; i < 44100; ++i) {
                const double t = second + double(i) / 44100;
                // Both channels get the same 220 Hz tone, whose decay restarts every two seconds:
                // the envelope falls from 9000 to about 1218 (9000 / e²), well inside 16 bits.
                block[2 * i] = block[2 * i + 1] =
                    std::int16_t(9000 * std::sin(2 * M_PI * 220 * t) * std::exp(-std::fmod(t, 2.0)));
            }
            writer->write(block.data(), 44100);
        }
        if (writer)
            writer->finish();
        // atexit takes a plain function, so the lambda can't capture and builds the path again.
        // The static path is also destroyed before this handler runs, so it must not be used here.
        std::atexit([] {
            std::error_code ec;
            fs::remove(fs::temp_directory_path() /
                           ("orvane-recording-bench-" + std::to_string(::getpid()) + ".wav"),
                       ec);
        });
        return p;
    }();
    return path;
}

void BM_RecordingWaveform(benchmark::State& state) {
    // The final 0 keeps a platform the user has already set. This has to come before the
    // application is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    orvane::platform::ui::ensureGuiApplication();
    const fs::path& take = tenMinuteTake();
    for (auto _ : state)
        benchmark::DoNotOptimize(AudioFileUtilities::generateWaveImage(take, {500, 200}, 2.0));
}
BENCHMARK(BM_RecordingWaveform)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordingDigest(benchmark::State& state) {
    const fs::path& take = tenMinuteTake();
    for (auto _ : state)
        benchmark::DoNotOptimize(MD5HexDigestOfFile(take));
}
BENCHMARK(BM_RecordingDigest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordingSaveAac(benchmark::State& state) {
    const fs::path& take = tenMinuteTake();
    const fs::path out = take.parent_path() / (take.stem().string() + ".m4a");
    for (auto _ : state) {
        std::error_code ec;
        // Clears any earlier output so that each save starts without one; a missing file only sets
        // ec.
        fs::remove(out, ec);
        // 600 * 44100 is 26,460,000, the take's full length in frames.
        if (!AudioFileUtilities::save(take, out, 0, 600 * 44100, kAudioFormatMPEG4AAC))
            state.SkipWithError("the save failed");
    }
    std::error_code ec;
    fs::remove(out, ec);
}
BENCHMARK(BM_RecordingSaveAac)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
