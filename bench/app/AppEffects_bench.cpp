// Cost of the app's own effects (master limiter, hall reverb, channel strip) through the wrappers the
// engine calls, per stereo frame, at blocks of 64, 256 and 2048 frames, on silence, pink noise and a
// burst of pink noise followed by silence (0.5 s on, 1.5 s off). Reports ns per frame, the real-time
// factor at 44.1 kHz and the slowest block seen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "app/hosting/ChannelStrip.h"
#include "app/hosting/MasteringLimiter.h"
#include "app/hosting/PluginEffect.h"
#include "app/hosting/ReverbSmoothHall.h"
#include "core/plugin/ParameterChangeRing.h"

namespace {

// Plays a prepared two-second stereo pattern, block after block, through one effect and times its
// process2 calls. source() builds the pattern for each channel, run() owns the buffers and the
// process record that points at them, and Limiter, HallReverb and Strip each build a new effect
// and hand it over. Arguments pairs each block size with a signal kind, which travels as a plain
// int and is cast back in run(). An effect has to stay alive until run() returns, because run()
// holds it by reference.
enum Signal : int { kSilence = 0, kPinkNoise = 1, kBurstThenSilence = 2 };
constexpr std::size_t kPatternFrames = 88200; // two seconds
// Must not exceed kPatternFrames, since source() starts its silent fill at this offset. 88200 -
// 22050 leaves 66150 silent frames.
constexpr std::size_t kBurstFrames = 22050;
constexpr double kSampleRate = 44100.0;

// Pink noise by Paul Kellet's filter over seeded white noise, at about -12 dBFS.
std::vector<float> pinkNoise(std::size_t frames, std::uint32_t seed) {
    // A fixed seed repeats the same samples on each call, so runs of one build compare like with
    // like.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<float> out(frames);
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& sample : out) {
        const float w = white(random);
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.96900f * b2 + w * 0.1538520f;
        b3 = 0.86650f * b3 + w * 0.3104856f;
        b4 = 0.55000f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.0168980f;
        sample = 0.05f * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f);
        // Stored after the sum, so this term reaches the output one sample late: frame 0 gets
        // nothing from it, frame 1 gets 0.115926 times the white value of frame 0.
        b6 = w * 0.115926f;
    }
    return out;
}

std::vector<float> source(Signal signal, std::uint32_t seed) {
    if (signal == kSilence)
        return std::vector<float>(kPatternFrames, 0.0f);
    std::vector<float> s = pinkNoise(kPatternFrames, seed);
    if (signal == kBurstThenSilence)
        std::fill(s.begin() + kBurstFrames, s.end(), 0.0f);
    return s;
}

void run(benchmark::State& state, vesk::morv::Generator<float>& generator, int outputs) {
    const auto block = static_cast<std::uint32_t>(state.range(0));
    const auto signal = static_cast<Signal>(state.range(1));
    // Different seeds make the two noise channels differ. For silence the seed has no effect.
    const std::vector<float> left = source(signal, 11), right = source(signal, 23);
    std::vector<float> inL(block), inR(block);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs), std::vector<float>(block));
    // The record keeps raw pointers into these vectors, so none of them may be resized once the
    // pointers are taken.
    float* in[2] = {inL.data(), inR.data()};
    std::vector<float*> outPointers;
    for (auto& o : out)
        outPointers.push_back(o.data());
    // Nothing is pushed to the ring or the message list here, so the timing holds no parameter or
    // MIDI traffic from this function.
    vesk::morv::ParameterChangeRing ring(1024);
    std::vector<vesk::morv::MidiMessage> messages;
    messages.reserve(128);
    vesk::morv::ProcessDataStructure data;
    data.inputs = in;
    data.outputs = outPointers.data();
    data.inputCount = 2;
    data.outputCount = outputs;
    data.frames = block;
    data.parameterRing = &ring;
    data.midiMessages = &messages;
    generator.resume();

    std::size_t position = 0;
    std::int64_t frames = 0;
    double worstBlockNs = 0.0;
    for (auto _ : state) {
        for (std::uint32_t n = 0; n < block; ++n) {
            inL[n] = left[position];
            inR[n] = right[position];
            // The position carries over between blocks and wraps per frame, because no block size
            // divides the pattern: 88200 / 256 is about 344.5, so a block may straddle the end.
            position = position + 1 == kPatternFrames ? 0 : position + 1;
        }
        // The input copy is done before this point. The worst block therefore covers process2
        // alone, while the library's own loop time also takes in the copy and the clock reads.
        const auto start = std::chrono::steady_clock::now();
        generator.process2(data);
        const auto end = std::chrono::steady_clock::now();
        worstBlockNs = std::max(worstBlockNs, std::chrono::duration<double, std::nano>(end - start).count());
        benchmark::DoNotOptimize(out[0].data());
        frames += block;
    }
    // The rate divides frames by measured seconds and the inversion flips it to time per frame:
    // 1,000,000 frames in 0.01 s give 10 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["worst_block_us"] = worstBlockNs / 1000.0;
    state.counters["worst_block_ns_per_frame"] = worstBlockNs / block;
    state.SetItemsProcessed(frames);
    // Seconds of audio per second of measured time: 441,000 frames are 10 s of audio, so 0.5 s of
    // work gives 20.
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(frames) / kSampleRate, benchmark::Counter::kIsRate);
}

void Limiter(benchmark::State& state) {
    vesk::effect::PluginEffect<vesk::effect::MasteringLimiter> limiter;
    run(state, limiter, 2);
}

void HallReverb(benchmark::State& state) {
    auto reverb = std::make_unique<vesk::effect::PluginEffect<vesk::effect::ReverbSmoothHall>>();
    run(state, *reverb, 2);
}

void Strip(benchmark::State& state) {
    vesk::morv::ChannelStrip strip;
    strip.setParameter(vesk::morv::ChannelStrip::kLevel, 101.0f / 127.0f);
    strip.setParameter(vesk::morv::ChannelStrip::kPan, 40.0f / 127.0f);
    strip.setParameter(vesk::morv::ChannelStrip::kSend1, 0.5f);
    // The strip is given four output buffers, where the other two effects get two.
    run(state, strip, 4);
}

// The order block, signal must match range(0) and range(1) in run(). Three sizes by three signals
// give nine runs for each effect.
void Arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"block", "signal"});
    for (int block : {64, 256, 2048})
        for (int signal : {kSilence, kPinkNoise, kBurstThenSilence})
            b->Args({block, signal});
}

} // namespace

BENCHMARK(Limiter)->Apply(Arguments);
BENCHMARK(HallReverb)->Apply(Arguments);
BENCHMARK(Strip)->Apply(Arguments);
