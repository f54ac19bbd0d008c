// Cost of the sample part player: 16 looping voices with a cross-fade, one block of 512 frames.
#include "core/selvan/DunmarPCMPart.h"
#include "core/selvan/SelvanPCMSample.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace {

// Writes one second of a 220 Hz stereo sine as a 16-bit WAV and returns its path. The process id
// in the name keeps parallel runs from sharing a file; the caller deletes it.
std::string writeTestFile() {
    const auto path =
        (std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(::getpid()) + ".wav"))
            .string();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> frames(2 * 44100);
    for (int f = 0; f < 44100; ++f) {
        frames[2 * f] = frames[2 * f + 1] =
            static_cast<short>(16000 * std::sin(2.0 * std::numbers::pi * 220.0 * f / 44100.0));
    }
    sf_writef_short(file, frames.data(), 44100);
    sf_close(file);
    return path;
}

void BM_DunmarPartSixteenLoopingVoices(benchmark::State& state) {
    const std::string path = writeTestFile();
    vesk::selvan::DunmarPCMPart part(44100.0f, 10.0f);
    part.setLoopSwitch(true);
    part.setLoopStart(0.3f);
    part.setFade(0.2f);
    part.loadSampleAsAsync(path);
    // The load is asynchronous, so this wait has to come before the first process call; otherwise
    // the timing could start while the file is still being read.
    vesk::selvan::SelvanPCMSample::waitForReaderQueue();
    float frame[2];
    part.process(0, frame);
    for (int v = 0; v < 16; ++v) {
        // Voice 0 gets -800 and voice 15 gets 700, in steps of 100, so no two voices share a
        // transposition.
        part.setTransposeImmediately(v, v * 100 - 800);
        part.triggerOn(v, 100);
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < 512; ++i) {
            for (int v = 0; v < 16; ++v) {
                part.process(v, frame);
                sum += frame[0] + frame[1];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one voice for one frame: 512 * 16 = 8192 per iteration.
    state.SetItemsProcessed(state.iterations() * 512 * 16);
    std::filesystem::remove(path);
}
BENCHMARK(BM_DunmarPartSixteenLoopingVoices);

} // namespace
