// The song audio player's stretcher: the time it takes to render one second of output from a stereo
// 44.1 kHz file at half speed with the pitch kept, per algorithm (0 finer, 1 faster, 2 faster with the
// short window, 3 varispeed).
#include "platform/audio/AudioFilePlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

using orvane::platform::audio::AudioFilePlayer;
using orvane::platform::audio::DecodedAudioFile;

constexpr double kRate = 44100.0;
constexpr unsigned kBlock = 256;

DecodedAudioFile chord(double seconds) {
    DecodedAudioFile audio;
    audio.sampleRate = kRate;
    for (std::size_t i = 0; i < std::size_t(seconds * kRate); ++i) {
        const double t = double(i) / kRate;
        float v = 0.0f;
        for (double f : {220.0, 277.2, 329.6, 440.0})
            v += float(0.1 * std::sin(2.0 * std::numbers::pi * f * t));
        audio.left.push_back(v);
        audio.right.push_back(v);
    }
    return audio;
}

void BM_StretchOneSecondAtHalfSpeed(benchmark::State& state) {
    AudioFilePlayer player(kRate);
    player.setAlgorithm(AudioFilePlayer::Algorithm(state.range(0)));
    player.load(chord(30.0));
    player.setRate(0.5);
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        for (unsigned done = 0; done < unsigned(kRate); done += kBlock)
            player.render(out.data(), 2, kBlock);
        benchmark::DoNotOptimize(out.data());
        if (player.currentTime() > 25.0)
            player.seek(0.0);
    }
    state.SetLabel("per second of output");
}
BENCHMARK(BM_StretchOneSecondAtHalfSpeed)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
