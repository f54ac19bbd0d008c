// The host/engine rate converter side by side with libsamplerate (SRC_SINC_FASTEST, SRC_SINC_MEDIUM_QUALITY)
// and soxr (HQ, VHQ): 44.1 kHz stereo to 48, 88.2, 96 and 192 kHz in host blocks of 64 to 2048 output
// frames. Counters: ns per output frame (stereo), the SNR of a 1 kHz sine, and the worst image level: the
// largest residual beside the tone for tones from 1 to 16 kHz (spectral images, aliasing and noise), in dB
// below the tone.
#include "extension/audiounit/CFsConverterWrapper.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Times streaming rate converters and measures how cleanly they carry a sine. makeConverter wraps
// a looped engine-rate tone and one converter behind Converter::Render, which BM_Convert calls in
// fixed blocks. One implementation fetches its input through a listener callback; the others push
// input and queue the surplus output between calls, so an instance must be rendered in sequence as
// one stream. After the timed loop, quality builds separate converters through toneResidualDb,
// discards their start and lets residualDb fit the expected sine, caching the figures per
// converter and rate.
constexpr double kEngineRate = 44100.0;
constexpr int kChannels = 2;
// The values index kKindNames and are the benchmark's first argument, so both lists must keep the
// same order; kKinds stays last because allCases uses it as the count.
enum Kind { kOrvane = 0, kSrcFastest, kSrcMedium, kSoxrHq, kSoxrVhq, kKinds };
const char* const kKindNames[] = {"CFsConverterWrapper", "SRC_SINC_FASTEST", "SRC_SINC_MEDIUM_QUALITY",
                                  "soxr_HQ", "soxr_VHQ"};

// A looped engine-rate tone: `periods` whole cycles, so reading it round and round stays continuous.
std::vector<float> loopedTone(double frequencyHz, std::size_t frames) {
    std::vector<float> tone(frames);
    for (std::size_t k = 0; k < frames; ++k) {
        tone[k] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequencyHz * k / kEngineRate));
    }
    return tone;
}

// One streaming converter behind a common face: asked for `frames` output frames (planar stereo).
class Converter {
public:
    // Virtual because makeConverter hands out derived converters through a unique_ptr to this
    // base.
    virtual ~Converter() = default;
    virtual void Render(float* left, float* right, std::uint32_t frames) = 0;
};

// Endless reader over the tone, which must not be empty: Next reads before it checks the position.
// With 44,100 samples, index 44,099 is followed by 0.
class LoopSource {
public:
    explicit LoopSource(std::vector<float> tone) : m_tone(std::move(tone)) {}
    float Next() {
        const float v = m_tone[m_position];
        m_position = m_position + 1 == m_tone.size() ? 0 : m_position + 1;
        return v;
    }

private:
    std::vector<float> m_tone;
    std::size_t m_position = 0;
};

// Pull side: the converter under test asks for engine-rate input through the listener callback,
// which draws it from m_source. The converter is given this object's address, so the object has to
// stay where it was built.
class OrvaneConverter : public Converter, OrvaneAUv3::CFsConvListener {
public:
    OrvaneConverter(double hostRate, std::vector<float> tone) : m_source(std::move(tone)), m_converter(this) {
        m_converter.reset();
        m_converter.setInputSampleRate(static_cast<float>(kEngineRate));
        m_converter.setOutputSampleRate(static_cast<float>(hostRate));
    }
    void Render(float* left, float* right, std::uint32_t frames) override {
        float* outs[] = {left, right};
        // No input buffer is passed, since the tone arrives through OnFsConvProcessReplacing.
        m_converter.processReplacing(nullptr, outs, frames);
    }
    void OnFsConvProcessReplacing(float**, float** outputs, std::uint32_t frames) override {
        for (std::uint32_t k = 0; k < frames; ++k) {
            outputs[0][k] = outputs[1][k] = m_source.Next();
        }
    }

private:
    // Declared before m_converter so that the source exists before the converter that may call
    // back for it, and outlives it on destruction.
    LoopSource m_source;
    OrvaneAUv3::CFsConverterWrapper m_converter;
};

// Push converters fed the engine-rate span of each host block, with their output queued until asked for.
class PushConverter : public Converter {
public:
    PushConverter(double hostRate, std::vector<float> tone)
        : m_ratio(hostRate / kEngineRate), m_source(std::move(tone)) {
        m_input.resize(2 * 8192 * kChannels);
        // Room for 81,920 stereo frames. A full input buffer of 16,384 frames becomes about 71,300
        // at 192 kHz, which still fits behind a partly filled queue; a higher host rate needs this
        // factor checked again.
        m_output.resize(2 * 8192 * kChannels * 5);
    }
    void Render(float* left, float* right, std::uint32_t frames) override {
        // Repeats because a push may yield little or nothing while the converter fills its filter;
        // leftovers from the previous call can also make pushing unnecessary.
        while (m_queued < frames) {
            // The engine frames that span the next host block, as the host's clock advances.
            const auto target = static_cast<std::uint64_t>(std::ceil((m_requested + frames) / m_ratio));
            auto inFrames = static_cast<std::size_t>(std::max<std::uint64_t>(1, target - m_fed));
            inFrames = std::min<std::size_t>(inFrames, m_input.size() / kChannels);
            for (std::size_t k = 0; k < inFrames; ++k) {
                m_input[2 * k] = m_input[2 * k + 1] = m_source.Next();
            }
            m_fed += inFrames;
            // New output is appended behind the frames already queued, and the capacity passed is
            // what remains after them.
            m_queued += Push(m_input.data(), inFrames, m_output.data() + m_queued * kChannels,
                             m_output.size() / kChannels - m_queued);
        }
        for (std::uint32_t k = 0; k < frames; ++k) {
            left[k] = m_output[2 * k];
            right[k] = m_output[2 * k + 1];
        }
        // Moves the unread frames to the front, where the next call starts reading. The loop above
        // guarantees m_queued is at least frames, so the range is valid, and copying forwards
        // suits a destination that lies before the source.
        std::copy(m_output.begin() + frames * kChannels, m_output.begin() + m_queued * kChannels,
                  m_output.begin());
        m_queued -= frames;
        m_requested += frames;
    }

protected:
    // Takes and writes interleaved stereo, with lengths in frames rather than samples. Returns the
    // frames written, which may be zero.
    virtual std::size_t Push(const float* in, std::size_t inFrames, float* out, std::size_t outCapacity) = 0;
    double m_ratio;

private:
    LoopSource m_source;
    std::vector<float> m_input, m_output;
    std::size_t m_queued = 0;
    // Totals since construction, so rounding up does not build up per block: 64 frames at 48 kHz
    // span 58.8 engine frames, and six blocks give a target of 353, not 6 × 59 = 354.
    std::uint64_t m_requested = 0, m_fed = 0;
};

class SrcConverter : public PushConverter {
public:
    SrcConverter(int type, double hostRate, std::vector<float> tone)
        : PushConverter(hostRate, std::move(tone)) {
        int error = 0;
        m_state = src_new(type, kChannels, &error);
        if (m_state == nullptr) {
            throw std::runtime_error(src_strerror(error));
        }
    }
    ~SrcConverter() override { src_delete(m_state); }

private:
    std::size_t Push(const float* in, std::size_t inFrames, float* out, std::size_t outCapacity) override {
        // Zero initialisation leaves end_of_input at 0, so the library treats each push as part of
        // a continuing stream and keeps its filter tail.
        SRC_DATA data{};
        data.data_in = in;
        data.data_out = out;
        data.input_frames = static_cast<long>(inFrames);
        data.output_frames = static_cast<long>(outCapacity);
        // libsamplerate defines the ratio as output rate over input rate, which is how m_ratio is
        // formed.
        data.src_ratio = m_ratio;
        src_process(m_state, &data);
        return static_cast<std::size_t>(data.output_frames_gen);
    }
    SRC_STATE* m_state;
};

class SoxrConverter : public PushConverter {
public:
    SoxrConverter(unsigned long recipe, double hostRate, std::vector<float> tone)
        : PushConverter(hostRate, std::move(tone)) {
        soxr_error_t error = nullptr;
        // Interleaved floats on both sides, to match the queue layout in PushConverter.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
        m_soxr = soxr_create(kEngineRate, hostRate, kChannels, &error, &io, &quality, nullptr);
        if (error != nullptr) {
            throw std::runtime_error(error);
        }
    }
    ~SoxrConverter() override { soxr_delete(m_soxr); }

private:
    std::size_t Push(const float* in, std::size_t inFrames, float* out, std::size_t outCapacity) override {
        std::size_t used = 0, made = 0;
        soxr_process(m_soxr, in, inFrames, &used, out, outCapacity, &made);
        return made;
    }
    soxr_t m_soxr;
};

std::unique_ptr<Converter> makeConverter(int kind, double hostRate, double toneHz) {
    // 44,100 frames hold a whole number of cycles of every tone in whole hertz.
    std::vector<float> tone = loopedTone(toneHz, 44100);
    switch (kind) {
    case kOrvane:
        return std::make_unique<OrvaneConverter>(hostRate, std::move(tone));
    case kSrcFastest:
        return std::make_unique<SrcConverter>(SRC_SINC_FASTEST, hostRate, std::move(tone));
    case kSrcMedium:
        return std::make_unique<SrcConverter>(SRC_SINC_MEDIUM_QUALITY, hostRate, std::move(tone));
    case kSoxrHq:
        return std::make_unique<SoxrConverter>(SOXR_HQ, hostRate, std::move(tone));
    // Takes kSoxrVhq and any value without a case of its own.
    default:
        return std::make_unique<SoxrConverter>(SOXR_VHQ, hostRate, std::move(tone));
    }
}

// Everything beside the best-fitting sine of the known frequency, relative to it, in dB.
double residualDb(const std::vector<float>& y, double cyclesPerSample) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        const double s = std::sin(2.0 * std::numbers::pi * cyclesPerSample * k);
        const double c = std::cos(2.0 * std::numbers::pi * cyclesPerSample * k);
        ss += s * s, sc += s * c, cc += c * c, ys += y[k] * s, yc += y[k] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = 0, residual = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        const double fit = a * std::sin(2.0 * std::numbers::pi * cyclesPerSample * k) +
                           b * std::cos(2.0 * std::numbers::pi * cyclesPerSample * k);
        signal += fit * fit;
        residual += (y[k] - fit) * (y[k] - fit);
    }
    // A residual a thousandth of the tone's amplitude gives -60 dB. The small term keeps the
    // logarithm finite for a perfect fit, flooring the result at -300 dB.
    return 10.0 * std::log10(residual / signal + 1e-30);
}

double toneResidualDb(int kind, double hostRate, double toneHz) {
    auto converter = makeConverter(kind, hostRate, toneHz);
    // At 48 kHz this drops 4,800 frames and measures the next 24,000.
    const auto skip = static_cast<std::uint32_t>(hostRate / 10.0); // past every converter's start
    const auto frames = static_cast<std::uint32_t>(hostRate / 2.0);
    std::vector<float> left(skip + frames), right(skip + frames);
    for (std::uint32_t done = 0; done < left.size(); done += 512) {
        // The last piece is shorter when the length is no multiple of 512: 28,800 frames end with
        // one of 128.
        const std::uint32_t n = std::min<std::uint32_t>(512, static_cast<std::uint32_t>(left.size()) - done);
        converter->Render(left.data() + done, right.data() + done, n);
    }
    // Both channels carry the same tone, so the left one is enough.
    std::vector<float> steady(left.begin() + skip, left.end());
    // Fit in the output's own sample count: the tone's phase there is absorbed by the fit.
    return residualDb(steady, toneHz / hostRate);
}

struct Quality {
    double snr1kDb;
    double worstImageDb;
};

Quality quality(int kind, double hostRate) {
    // Block size is left out of the key because toneResidualDb renders in its own pieces of 512,
    // so all block sizes of one converter and rate share a measurement. There is no lock: calls
    // must come from one thread.
    static std::map<std::pair<int, int>, Quality> cache;
    const auto key = std::make_pair(kind, static_cast<int>(hostRate));
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    // The residual is negated to give a positive SNR, and the worst image starts at residualDb's
    // floor so that the first tone measured replaces it.
    Quality q{-toneResidualDb(kind, hostRate, 1000.0), -300.0};
    for (double toneHz : {1000.0, 2000.0, 4000.0, 8000.0, 12000.0, 16000.0}) {
        q.worstImageDb = std::max(q.worstImageDb, toneResidualDb(kind, hostRate, toneHz));
    }
    cache[key] = q;
    return q;
}

void BM_Convert(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const double hostRate = static_cast<double>(state.range(1));
    const auto block = static_cast<std::uint32_t>(state.range(2));
    state.SetLabel(kKindNames[kind]);
    auto converter = makeConverter(kind, hostRate, 1000.0);
    std::vector<float> left(block), right(block);
    // Untimed renders take the converter past its start, where extra input is needed before output
    // appears.
    for (int i = 0; i < 16; ++i) {
        converter->Render(left.data(), right.data(), block);
    }
    for (auto _ : state) {
        converter->Render(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * block;
    // The rate flag divides by the elapsed seconds and the invert flag turns that over, leaving
    // nanoseconds per frame: a million frames in 0.01 s give 0.001 / 0.01 = 0.1, inverted to 10.
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const Quality q = quality(kind, hostRate);
    state.counters["snr_1k_dB"] = q.snr1kDb;
    state.counters["worst_image_dB"] = q.worstImageDb;
}

void allCases(benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < kKinds; ++kind) {
        for (int rate : {48000, 88200, 96000, 192000}) {
            for (int block : {64, 256, 1024, 2048}) {
                // The order must match state.range(0) to range(2) in BM_Convert and the argument
                // names below; the loops register 5 × 4 × 4 = 80 cases.
                b->Args({kind, rate, block});
            }
        }
    }
}
BENCHMARK(BM_Convert)->Apply(allCases)->ArgNames({"kind", "rate", "block"});

} // namespace
