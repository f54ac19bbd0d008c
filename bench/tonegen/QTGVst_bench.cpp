// Cost of the sample-based instrument's whole render chain (tone generator, insert slot, level ramp,
// "Mod Fx", "Ambi Fx") with sustained voices in blocks of 256 frames, and of loading all-data chunks
// (0x0701 plain and deflated, 0x0700 deflated). Counter: real-time factor (audio time / render time).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/param/CParameter.h"
#include "tests/tonegen/qtg/QTGTestSource.h"
#include "tonegen/qtg/vst/QTGVst.h"

namespace {

namespace QTG = vesk::bramel::plugin::QTG;
namespace L = QTG::AllParamLayout;

// The instrument receives a factory, not a finished generator, so each call of the lambda builds a
// generator that owns its own in-memory source. Bank 0 holds four sine multisounds, numbered 0 to
// 3.
std::unique_ptr<QTG::QTGVst> MakeVst() {
    return std::make_unique<QTG::QTGVst>([] {
        auto source = std::make_unique<qtgtest::TestSampleSource>();
        source->multisoundCounts[0] = 4;
        for (int m = 0; m < 4; ++m) {
            source->library[{0, m}] = qtgtest::sineMultiSound({36, 48, 60, 72, 84});
        }
        return std::make_unique<QTG::QTGTG>(std::move(source));
    });
}

void SetInt(QTG::QTGVst& vst, int index, int value, int count, int first) {
    vst.SetParameter(index, CParameter::RegulateFromInt(value, count, first));
}

void BM_RenderChain(benchmark::State& state) {
    auto vst = MakeVst();
    // Five steps starting at -1 cover -1 to 3, so the count has to follow the four multisounds set
    // up in MakeVst.
    SetInt(*vst, 6, 0, 5, -1);    // MS1 wave select: multisound 0
    SetInt(*vst, 3, -1, 129, -1); // no held key zone: notes sustain
    vst->SetParameter(39, 1.0f);  // Amp EG Sustain
    SetInt(*vst, 164, 1, 46, 0);  // "3-Band Piano EQ"
    SetInt(*vst, 165, 1, 2, 0);
    SetInt(*vst, 176, 18, 46, 0); // "Chorus/Flanger"
    SetInt(*vst, 177, 1, 2, 0);
    SetInt(*vst, 188, 34, 46, 0); // "Hall Reverb"
    SetInt(*vst, 189, 1, 2, 0);
    const int notes = static_cast<int>(state.range(0));
    // Keys rise by semitones from 48, so the largest run, 32 notes, ends at key 79.
    for (int n = 0; n < notes; ++n) {
        vst->ProcessMidiEvent(0x90, static_cast<std::uint8_t>(48 + n), 100, 0);
    }
    constexpr int kBlock = 256;
    std::vector<float> left(kBlock), right(kBlock);
    float* out[2] = {left.data(), right.data()};
    // Renders 50 × 256 = 12800 frames, about 0.29 s, untimed, so the note starts stay out of the
    // measurement.
    for (int i = 0; i < 50; ++i) {
        vst->ProcessReplacing(nullptr, out, kBlock);
    }
    for (auto _ : state) {
        vst->ProcessReplacing(nullptr, out, kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    // Seconds of audio rendered; kIsRate divides this by the measured time, so 2.0 would mean
    // twice as fast as real time.
    const double audio = static_cast<double>(state.iterations()) * kBlock / 44100.0;
    state.counters["realtime_x"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderChain)->Arg(1)->Arg(16)->Arg(32);

// Builds a chunk from the instrument's current state: the header and the global block are copied,
// the latter to the offset of the requested version, and whatever lies between them stays zero.
std::vector<std::uint8_t> Chunk(QTG::QTGVst& vst, std::uint32_t version, bool deflate) {
    const std::size_t size = version == L::kVersion0700 ? L::kRecord0700Size : L::kRecordSize;
    std::vector<std::uint8_t> record(size, 0);
    const auto& state = vst.AllParam().bytes;
    std::memcpy(record.data(), state.data(), L::kHeaderSize);
    const std::size_t global = version == L::kVersion0700 ? L::kGlobal0700Offset : L::kGlobalOffset;
    std::memcpy(record.data() + global, state.data() + L::kGlobalOffset, L::kRecordSize - L::kGlobalOffset);
    // Stamped after both copies, so the state's own version cannot overwrite it.
    std::memcpy(record.data() + 24, &version, 4);
    if (!deflate) {
        // The length word leaves out the first 8 bytes of the chunk.
        const auto word = static_cast<std::uint32_t>(size - 8);
        std::memcpy(record.data() + 4, &word, 4);
        return record;
    }
    // Goes in as the worst-case capacity and comes back from compress2 as the real length, which
    // the resize then trims to.
    uLongf packed = compressBound(static_cast<uLong>(size - L::kHeaderSize));
    std::vector<std::uint8_t> out(L::kHeaderSize + packed);
    compress2(out.data() + L::kHeaderSize, &packed, record.data() + L::kHeaderSize,
              static_cast<uLong>(size - L::kHeaderSize), 6);
    out.resize(L::kHeaderSize + packed);
    // The header stays uncompressed. It is copied before the flags and length are patched, or it
    // would overwrite them.
    std::memcpy(out.data(), record.data(), L::kHeaderSize);
    const std::uint32_t flags = L::kFlagCompressed;
    const auto word = static_cast<std::uint32_t>(out.size() - 8);
    std::memcpy(out.data() + 12, &flags, 4);
    std::memcpy(out.data() + 4, &word, 4);
    return out;
}

// The chunk is built once, outside the timed loop, and loaded repeatedly into the same instance.
void BM_LoadChunk(benchmark::State& state) {
    auto vst = MakeVst();
    const auto version = state.range(0) == 0 ? L::kVersion0701 : L::kVersion0700;
    const auto chunk = Chunk(*vst, version, state.range(1) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vst->SetChunkAllData(chunk.data(), chunk.size()));
    }
}
BENCHMARK(BM_LoadChunk)->Args({0, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
