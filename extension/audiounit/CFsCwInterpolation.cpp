#include "extension/audiounit/CFsCwInterpolation.h"

#include "extension/audiounit/OrvaneAUv3OutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_CONVERTER_WIDE_SUMS 1
#else
#define ORVANE_CONVERTER_WIDE_SUMS 0
#endif

namespace OrvaneAUv3 {

CFirLpfBase::CFirLpfBase(std::unique_ptr<CFirLpfCoeffs> designer) : m_designer(std::move(designer)) {}

bool CFirLpfBase::SetFilterCoeffs(std::uint32_t taps, int inputSampleRate, int cutoffHz, std::uint32_t,
                                  std::uint32_t, double gainDb) {
    if (taps == 0 || inputSampleRate <= 0) {
        return false;
    }
    m_designer->SetSampleRate(inputSampleRate);
    m_designer->SetFilterLength(taps);
    m_designer->SetCutoffFreq(cutoffHz);
    m_designer->SetGain(gainDb);
    return true;
}

CFscBase::CFscBase(std::uint32_t channels)
    : CFirLpfBase(std::make_unique<COversamplingFilterCoeffs>()), m_channels(channels),
      m_phaseTables(kPhaseTableSlots, nullptr),
      m_histories(channels, std::vector<float>(kHistoryStorage, 0.0f)),
      m_silentRuns(channels, kHistoryLength), m_coefficientStore(kReservedCoefficients, 0.0f),
      m_reversedStore(kReservedCoefficients, 0.0f), m_pairedStore(2 * kReservedCoefficients, 0.0f) {
    SetSideLobeAttenuation(kInitialSideLobeAttenuationDb);
    SetBesselFunctionLength(kInitialBesselFunctionLength);
    CFscBase::Reset();
}

void CFscBase::Reset() {
    for (auto& history : m_histories) {
        std::fill(history.begin(), history.end(), 0.0f);
    }
    std::fill(m_silentRuns.begin(), m_silentRuns.end(), kHistoryLength);
    m_historyWriteIndex = 0;
    m_positionCarry = 0;
    m_stepError = 0;
}

bool CFscBase::SetFilterCoeffs(std::uint32_t taps, int inputSampleRate, int cutoffHz, std::uint32_t phases,
                               std::uint32_t initialIntegerStep, double gainDb) {
    if (taps == 0 || phases == 0 || inputSampleRate <= 0 || initialIntegerStep == 0) {
        return false;
    }
    const std::uint32_t phaseCount = std::min(phases, kMaxPhases);
    // The prototype is designed at phaseCount × input rate, which must stay an int.
    if (static_cast<std::uint64_t>(phaseCount) * static_cast<std::uint64_t>(inputSampleRate) >
        static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const std::uint32_t perPhase = ((taps + phaseCount - 1) / phaseCount + 3) / 4 * 4;
    if (perPhase > kHistoryLength) {
        return false;
    }

    std::fill(m_phaseTables.begin(), m_phaseTables.end(), nullptr);
    m_tablesDesigned = 0;
    m_integerStep = initialIntegerStep;
    m_stepRemainder = 0;
    m_stepDenominator = 1;

    m_designer->SetSampleRate(inputSampleRate);
    m_designer->SetOversamplingRate(static_cast<double>(phaseCount));
    m_designer->SetFilterLength(taps);
    m_designer->SetCutoffFreq(cutoffHz);
    m_designer->SetGain(gainDb);

    const std::size_t needed = static_cast<std::size_t>(phaseCount + 1) * perPhase;
    if (needed > m_coefficientStore.size()) {
        m_coefficientStore.resize(needed);
        m_reversedStore.resize(needed);
    }
    if (2 * needed > m_pairedStore.size()) {
        m_pairedStore.resize(2 * needed);
    }
    std::fill(m_coefficientStore.begin(), m_coefficientStore.begin() + static_cast<std::ptrdiff_t>(needed),
              0.0f);
    for (std::uint32_t i = 0; i <= phaseCount; ++i) {
        float* table = m_coefficientStore.data() + static_cast<std::size_t>(i) * perPhase;
        for (std::uint32_t j = 0; j < perPhase; ++j) {
            const std::uint64_t n = i + static_cast<std::uint64_t>(j) * phaseCount;
            if (n < taps) {
                table[j] = static_cast<float>(m_designer->GetFilterCoeff(static_cast<std::int64_t>(n)));
            }
        }
        m_phaseTables[i] = table;
        float* reversed = m_reversedStore.data() + static_cast<std::size_t>(i) * perPhase;
        for (std::uint32_t j = 0; j < perPhase; ++j) {
            reversed[j] = table[(j & ~3u) + 3 - (j & 3u)];
        }
    }
    for (std::uint32_t i = 0; i < phaseCount; ++i) {
        const float* reversed = m_reversedStore.data() + static_cast<std::size_t>(i) * perPhase;
        float* paired = m_pairedStore.data() + 2 * static_cast<std::size_t>(i) * perPhase;
        for (std::uint32_t g = 0; g < perPhase; g += 4) {
            std::copy_n(reversed + g, 4, paired + 2 * g);
            std::copy_n(reversed + perPhase + g, 4, paired + 2 * g + 4);
        }
    }
    m_tapsPerPhase = perPhase;
    m_tablesDesigned = phaseCount;
    m_phaseCount = phaseCount;
    Reset();
    return true;
}

namespace {
bool ProcessorHasWideSums_() {
#if ORVANE_CONVERTER_WIDE_SUMS
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}
} // namespace

CFsCwInterpolation::CFsCwInterpolation(std::uint32_t channels) : CFscBase(channels) {
    m_fractionScale = 1.0f / static_cast<float>(kFractionUnits);
    m_mask = kFractionUnits - 1;
    m_fractionMask = kFractionUnits - 1;
    SetWideKernel(true);
}

bool CFsCwInterpolation::SetWideKernel(bool enabled) {
    m_wideKernel = enabled && ProcessorHasWideSums_();
    return m_wideKernel;
}

bool CFsCwInterpolation::SetFilterCoeffsWithOutputSampleRate(std::uint32_t taps, int inputSampleRate,
                                                             int cutoffHz, std::uint32_t phases,
                                                             std::uint32_t initialIntegerStep, double gainDb,
                                                             int outputSampleRate) {
    if (outputSampleRate <= 0 || inputSampleRate <= 0 || phases == 0) {
        return false;
    }
    const std::uint32_t phaseCount = std::min(phases, kMaxPhases);
    // P × a as a 32-bit integer, then the step in position units per output sample: P × a × 16384 / b,
    // kept as whole units and a remainder over b.
    const std::uint32_t scaledRate = phaseCount * static_cast<std::uint32_t>(inputSampleRate);
    const std::uint64_t stepUnits = static_cast<std::uint64_t>(scaledRate) * kFractionUnits;
    const auto denominator = static_cast<std::uint64_t>(outputSampleRate);
    // Positions of one call stay far inside 63 bits and the carry inside 31 bits.
    if (stepUnits < denominator ||
        stepUnits / denominator > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max() / 4)) {
        return false;
    }
    if (!SetFilterCoeffs(taps, inputSampleRate, cutoffHz, phases, initialIntegerStep, gainDb)) {
        return false;
    }
    m_phaseCount = phaseCount * kFractionUnits;
    m_integerStep = static_cast<std::uint32_t>(stepUnits / denominator);
    m_stepRemainder = static_cast<std::uint32_t>(stepUnits % denominator);
    m_stepDenominator = static_cast<std::uint32_t>(denominator);
    Reset();
    return true;
}

std::uint32_t CFsCwInterpolation::MaxOutputFrames(std::uint32_t frames) const {
    if (m_tablesDesigned == 0) {
        return 0;
    }
    const std::int64_t end = static_cast<std::int64_t>(frames) * m_phaseCount;
    if (m_positionCarry >= end) {
        return 0;
    }
    const std::int64_t span = end - m_positionCarry;
    return static_cast<std::uint32_t>((span + m_integerStep - 1) / m_integerStep);
}

namespace {
// The position of the next output: the whole units of the step, and one more when the remainders carried
// so far make up a unit (`error` counts them in 1/denominator and stays below the denominator).
inline std::int64_t NextPosition_(std::int64_t position, std::int64_t integerStep, std::uint32_t remainder,
                                  std::uint32_t denominator, std::uint32_t& error) {
    error += remainder;
    const std::uint32_t carry = error >= denominator ? 1 : 0;
    error -= carry * denominator;
    return position + integerStep + carry;
}

using Float4 = float __attribute__((vector_size(16)));

inline Float4 Load4_(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The four lanes in reverse order (both compilers turn this into one shuffle).
inline Float4 Reverse4_(Float4 v) {
    return Float4{v[3], v[2], v[1], v[0]};
}
} // namespace

// Σ table[j] × history[writeIndex − j] in four lanes (lane k sums the taps j ≡ k mod 4, in order) added
// pairwise at the end, for the current phase and the next one. The history is read oldest first against
// the reversed tables: the lanes come in the opposite order, which the pairwise total does not see.
inline __attribute__((always_inline)) void
CFsCwInterpolation::DotProducts_(const float* table, const float* nextTable, const float* newest,
                                 float& current, float& next) const {
    const std::uint32_t taps = m_tapsPerPhase; // a multiple of 4
    Float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    Float4 nextSum = sum;
    for (std::uint32_t j = 0; j < taps; j += 4) {
        // history[w − j − 3 .. w − j], oldest first, against table[j + 3 .. j].
        const Float4 samples = Load4_(newest - j - 3);
        sum += Load4_(table + j) * samples;
        nextSum += Load4_(nextTable + j) * samples;
    }
    current = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    next = (nextSum[0] + nextSum[1]) + (nextSum[2] + nextSum[3]);
}

inline __attribute__((always_inline)) void
CFsCwInterpolation::DotProducts2_(const float* table, const float* nextTable, const float* newestA,
                                  const float* newestB, float* current, float* next) const {
    const std::uint32_t taps = m_tapsPerPhase;
    Float4 sumA = {0.0f, 0.0f, 0.0f, 0.0f};
    Float4 nextA = sumA, sumB = sumA, nextB = sumA;
    for (std::uint32_t j = 0; j < taps; j += 4) {
        const Float4 t = Load4_(table + j);
        const Float4 n = Load4_(nextTable + j);
        const Float4 a = Load4_(newestA - j - 3);
        const Float4 b = Load4_(newestB - j - 3);
        sumA += t * a;
        nextA += n * a;
        sumB += t * b;
        nextB += n * b;
    }
    current[0] = (sumA[0] + sumA[1]) + (sumA[2] + sumA[3]);
    next[0] = (nextA[0] + nextA[1]) + (nextA[2] + nextA[3]);
    current[1] = (sumB[0] + sumB[1]) + (sumB[2] + sumB[3]);
    next[1] = (nextB[0] + nextB[1]) + (nextB[2] + nextB[3]);
}

std::uint32_t CFsCwInterpolation::Process(const float* const* inputs, float* const* outputs,
                                          std::uint32_t frames) {
    if (m_channels == 0) {
        m_positionCarry = 0;
        m_stepError = 0;
        m_historyWriteIndex = 0;
        return 0;
    }
    if (m_tablesDesigned == 0) {
        return 0;
    }
    // Every channel walks the same positions, so they are converted side by side. Positions are in units of
    // 1/(P × 16384) input sample, 64-bit so that long blocks cannot wrap.
    const std::int64_t unitsPerInput = m_phaseCount;
    const std::int64_t end = static_cast<std::int64_t>(frames) * unitsPerInput;
    if (SilentCall_(inputs, frames)) {
        return ProcessSilence_(outputs, frames, end);
    }
    if (m_channels == 2 && m_wideKernel && outputs != nullptr && outputs[0] != nullptr &&
        outputs[1] != nullptr) {
        return ProcessStereoWide_(inputs, outputs, frames, end);
    }
    std::uint32_t writeIndex = m_historyWriteIndex;
    std::uint32_t nextInput = 0;
    std::int64_t consumed = 0;
    auto store = [&] {
        writeIndex = (writeIndex + 1) & m_historyMask;
        for (std::uint32_t channel = 0; channel < m_channels; ++channel) {
            const float* input = inputs != nullptr ? inputs[channel] : nullptr; // null reads as silence
            const float sample = input != nullptr ? input[nextInput] : 0.0f;
            m_histories[channel][writeIndex] = sample;
            m_histories[channel][writeIndex + kHistoryLength] = sample;
            // Zeros stored last, counted up to the history length: a history of zeros sums to +0.
            std::uint32_t& silentRun = m_silentRuns[channel];
            silentRun = sample == 0.0f ? std::min(silentRun + 1, kHistoryLength) : 0;
        }
        ++nextInput;
        consumed += unitsPerInput;
    };

    std::int64_t position = m_positionCarry;
    std::uint32_t stepError = m_stepError;
    std::uint32_t count = 0;
    if (m_positionCarry < end) {
        while (position < end) {
            while (consumed <= position) {
                store();
            }
            const auto offset = static_cast<std::uint32_t>(unitsPerInput + position - consumed);
            const std::size_t phase = offset >> kFractionBits;
            const float* table = m_reversedStore.data() + phase * m_tapsPerPhase;
            const float* nextTable = table + m_tapsPerPhase;
            const float weight = static_cast<float>(offset & m_fractionMask) * m_fractionScale;
            if (m_channels == 2 && m_silentRuns[0] < m_tapsPerPhase && m_silentRuns[1] < m_tapsPerPhase) {
                float u[2], v[2];
                DotProducts2_(table, nextTable, m_histories[0].data() + kHistoryLength + writeIndex,
                              m_histories[1].data() + kHistoryLength + writeIndex, u, v);
                for (std::uint32_t channel = 0; channel < 2; ++channel) {
                    if (outputs != nullptr && outputs[channel] != nullptr) {
                        outputs[channel][count] = u[channel] + (v[channel] - u[channel]) * weight;
                    }
                }
            } else {
                for (std::uint32_t channel = 0; channel < m_channels; ++channel) {
                    float u = 0.0f;
                    float v = 0.0f;
                    if (m_silentRuns[channel] < m_tapsPerPhase) {
                        DotProducts_(table, nextTable,
                                     m_histories[channel].data() + kHistoryLength + writeIndex, u, v);
                    }
                    if (outputs != nullptr && outputs[channel] != nullptr) {
                        outputs[channel][count] = u + (v - u) * weight;
                    }
                }
            }
            ++count;
            position = NextPosition_(position, m_integerStep, m_stepRemainder, m_stepDenominator, stepError);
        }
    }
    while (consumed < end) {
        store();
    }
    m_historyWriteIndex = writeIndex;
    m_positionCarry = static_cast<std::int32_t>(position - consumed);
    m_stepError = stepError;
    return count;
}

#if ORVANE_CONVERTER_WIDE_SUMS
namespace {

// One call's state of a two-channel stage, held in locals while it runs (the output stores could otherwise
// alias the members, forcing them to be read again for every output).
struct StereoRun {
    std::int64_t unitsPerInput;
    std::int64_t integerStep;
    std::int64_t end;
    std::int64_t position;
    std::uint32_t taps;
    std::uint32_t historyMask;
    std::uint32_t fractionMask;
    std::uint32_t writeIndex; // the newest sample before the call
    std::uint32_t frames;
    std::uint32_t silentRuns[2];
    float fractionScale;
    std::uint32_t stepRemainder;
    std::uint32_t stepDenominator;
    std::uint32_t stepError;
    const float* paired;
    float* histories[2];
    const float* inputs[2]; // null reads as silence
    float* outputs[2];
};

// The lanes of each channel's register: the current phase's four sums, then the next phase's, each summed
// in the order of the four-lane way. Two horizontal adds take (lane 0 + lane 1) + (lane 2 + lane 3) of
// every four, as the four-lane way ends. A channel whose window holds only zeros sums to +0 either way, so
// both channels are always summed. Returns the outputs written; `run` ends as the stage's state after the
// call. kFixedTaps is the taps per phase, or 0 to read them from `run`.
template <std::uint32_t kFixedTaps>
__attribute__((target("avx"))) std::uint32_t ConvertStereoWide(StereoRun& run) {
    constexpr std::uint32_t kLength = CFscBase::kHistoryLength;
    const std::uint32_t taps = kFixedTaps != 0 ? kFixedTaps : run.taps;
    const std::int64_t unitsPerInput = run.unitsPerInput;
    const std::int64_t integerStep = run.integerStep;
    const std::int64_t end = run.end;
    const std::uint32_t historyMask = run.historyMask;
    const std::uint32_t fractionMask = run.fractionMask;
    const std::uint32_t frames = run.frames;
    const float fractionScale = run.fractionScale;
    const std::uint32_t stepRemainder = run.stepRemainder;
    const std::uint32_t stepDenominator = run.stepDenominator;
    const float* const paired = run.paired;
    float* const historyA = run.histories[0];
    float* const historyB = run.histories[1];
    float* const outputA = run.outputs[0];
    float* const outputB = run.outputs[1];
    const std::uint32_t firstSlot = run.writeIndex + 1;
    // Inputs [0, stored) are in the rings. They are written a run at a time ahead of the sums that read
    // them: a sum's four-sample load that met stores still on their way to memory would wait for them.
    // A run may reach kHistoryLength − taps inputs past the newest one read, so that no window loses a
    // sample before its sum is taken.
    std::uint32_t stored = 0;
    const auto storeUpTo = [&](std::uint32_t last) {
        while (stored < last) {
            const std::uint32_t slot = (firstSlot + stored) & historyMask;
            const std::uint32_t n = std::min(last - stored, kLength - slot);
            for (std::uint32_t c = 0; c < 2; ++c) {
                float* history = run.histories[c];
                if (run.inputs[c] != nullptr) {
                    std::memcpy(history + slot, run.inputs[c] + stored, n * sizeof(float));
                    std::memcpy(history + slot + kLength, run.inputs[c] + stored, n * sizeof(float));
                } else {
                    std::fill_n(history + slot, n, 0.0f);
                    std::fill_n(history + slot + kLength, n, 0.0f);
                }
            }
            stored += n;
        }
    };
    const std::uint32_t ahead = kLength - taps;
    // Converting upward (a step shorter than an input), each output takes at most one more input.
    const bool oneInputAtMost = integerStep < unitsPerInput;
    std::uint32_t writeIndex = run.writeIndex;
    std::uint32_t consumedInputs = 0;
    std::int64_t consumed = 0;
    std::int64_t position = run.position;
    std::uint32_t stepError = run.stepError;
    std::uint32_t count = 0;
    while (position < end) {
        if (oneInputAtMost) {
            const std::uint32_t take = consumed <= position ? 1 : 0;
            writeIndex = (writeIndex + take) & historyMask;
            consumedInputs += take;
            consumed += take != 0 ? unitsPerInput : 0;
        } else {
            while (consumed <= position) {
                writeIndex = (writeIndex + 1) & historyMask;
                ++consumedInputs;
                consumed += unitsPerInput;
            }
        }
        if (consumedInputs > stored) {
            storeUpTo(std::min(frames, consumedInputs + ahead));
        }
        const auto offset = static_cast<std::uint32_t>(unitsPerInput + position - consumed);
        const float* table =
            paired + 2 * static_cast<std::size_t>(offset >> CFsCwInterpolation::kFractionBits) * taps;
        const float* newestA = historyA + kLength + writeIndex - 3;
        const float* newestB = historyB + kLength + writeIndex - 3;
        __m256 sumA = _mm256_setzero_ps();
        __m256 sumB = _mm256_setzero_ps();
#pragma GCC unroll 24
        for (std::uint32_t j = 0; j < taps; j += 4) {
            const __m256 t = _mm256_loadu_ps(table + 2 * j);
            // history[w − j − 3 .. w − j] oldest first, in both halves.
            const __m256 a = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(newestA - j));
            const __m256 b = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(newestB - j));
            sumA = _mm256_add_ps(sumA, _mm256_mul_ps(t, a));
            sumB = _mm256_add_ps(sumB, _mm256_mul_ps(t, b));
        }
        // {A0+A1, A2+A3, B0+B1, B2+B3} of each phase, then {A, B, A, B}: current phase low, next high.
        const __m256 pairs = _mm256_hadd_ps(sumA, sumB);
        const __m256 totals = _mm256_hadd_ps(pairs, pairs);
        const __m128 u = _mm256_castps256_ps128(totals);
        const __m128 v = _mm256_extractf128_ps(totals, 1);
        const float weight = static_cast<float>(offset & fractionMask) * fractionScale;
        const __m128 out = _mm_add_ps(u, _mm_mul_ps(_mm_sub_ps(v, u), _mm_set1_ps(weight)));
        outputA[count] = _mm_cvtss_f32(out);
        outputB[count] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
        ++count;
        position = NextPosition_(position, integerStep, stepRemainder, stepDenominator, stepError);
    }
    storeUpTo(frames);
    // Zeros stored last, counted up to the history length (-0 counts as a zero).
    for (std::uint32_t c = 0; c < 2; ++c) {
        const float* input = run.inputs[c];
        std::uint32_t zeros = 0;
        while (zeros < frames && zeros < kLength && (input == nullptr || input[frames - 1 - zeros] == 0.0f)) {
            ++zeros;
        }
        run.silentRuns[c] = zeros == frames ? std::min(run.silentRuns[c] + frames, kLength) : zeros;
    }
    run.writeIndex = (run.writeIndex + frames) & historyMask;
    // Every input of the call is consumed now: `end` position units.
    run.position = position - end;
    run.stepError = stepError;
    return count;
}

} // namespace

std::uint32_t CFsCwInterpolation::ProcessStereoWide_(const float* const* inputs, float* const* outputs,
                                                     std::uint32_t frames, std::int64_t end) {
    StereoRun run{m_phaseCount,
                  m_integerStep,
                  end,
                  m_positionCarry,
                  m_tapsPerPhase,
                  m_historyMask,
                  m_fractionMask,
                  m_historyWriteIndex,
                  frames,
                  {m_silentRuns[0], m_silentRuns[1]},
                  m_fractionScale,
                  m_stepRemainder,
                  m_stepDenominator,
                  m_stepError,
                  m_pairedStore.data(),
                  {m_histories[0].data(), m_histories[1].data()},
                  {inputs != nullptr ? inputs[0] : nullptr, inputs != nullptr ? inputs[1] : nullptr},
                  {outputs[0], outputs[1]}};
    // The designs the rate converter makes, with loops of known length.
    std::uint32_t count = 0;
    switch (m_tapsPerPhase) {
    case 24:
        count = ConvertStereoWide<24>(run);
        break;
    case 48:
        count = ConvertStereoWide<48>(run);
        break;
    case 96:
        count = ConvertStereoWide<96>(run);
        break;
    default:
        count = ConvertStereoWide<0>(run);
        break;
    }
    m_silentRuns[0] = run.silentRuns[0];
    m_silentRuns[1] = run.silentRuns[1];
    m_historyWriteIndex = run.writeIndex;
    m_positionCarry = static_cast<std::int32_t>(run.position);
    m_stepError = run.stepError;
    return count;
}
#else
std::uint32_t CFsCwInterpolation::ProcessStereoWide_(const float* const*, float* const*, std::uint32_t,
                                                     std::int64_t) {
    return 0; // never chosen: SetWideKernel keeps the four-lane way
}
#endif

bool CFsCwInterpolation::SilentCall_(const float* const* inputs, std::uint32_t frames) const {
    for (std::uint32_t channel = 0; channel < m_channels; ++channel) {
        if (m_silentRuns[channel] < m_tapsPerPhase) {
            return false;
        }
        const float* input = inputs != nullptr ? inputs[channel] : nullptr;
        if (input == nullptr) {
            continue;
        }
        if (!orvane::extension::AllZeros(input, frames)) {
            return false;
        }
    }
    return true;
}

// Every history already ends in at least a phase's taps of zeros and the call brings only zeros: every
// output is the +0 the skipped sums give and the positions step exactly as in Process.
std::uint32_t CFsCwInterpolation::ProcessSilence_(float* const* outputs, std::uint32_t frames,
                                                  std::int64_t end) {
    // In 1/denominator of a unit the positions are whole numbers and every step is the same: the outputs
    // before the end and the position after them follow by division.
    const std::int64_t denominator = m_stepDenominator;
    const std::int64_t step = static_cast<std::int64_t>(m_integerStep) * denominator + m_stepRemainder;
    std::int64_t exact = static_cast<std::int64_t>(m_positionCarry) * denominator + m_stepError;
    const std::int64_t last = end * denominator;
    std::uint32_t count = 0;
    if (exact < last) {
        count = static_cast<std::uint32_t>((last - exact + step - 1) / step);
        exact += static_cast<std::int64_t>(count) * step;
    }
    const std::int64_t position = exact / denominator;
    const auto stepError = static_cast<std::uint32_t>(exact % denominator);
    for (std::uint32_t channel = 0; channel < m_channels; ++channel) {
        if (outputs != nullptr && outputs[channel] != nullptr) {
            std::fill(outputs[channel], outputs[channel] + count, 0.0f);
        }
        // A zero's sign never shows: a sum over a window of zeros is skipped (+0), and in any other window
        // the zeros' products add nothing. So a ring of zeros stays as it is, and else +0 is stored.
        std::uint32_t& silentRun = m_silentRuns[channel];
        if (silentRun < kHistoryLength) {
            float* history = m_histories[channel].data();
            std::uint32_t writeIndex = m_historyWriteIndex;
            for (std::uint32_t k = 0; k < std::min(frames, kHistoryLength); ++k) {
                writeIndex = (writeIndex + 1) & m_historyMask;
                history[writeIndex] = 0.0f;
                history[writeIndex + kHistoryLength] = 0.0f;
            }
        }
        silentRun = std::min(silentRun + std::min(frames, kHistoryLength), kHistoryLength);
    }
    m_historyWriteIndex = (m_historyWriteIndex + frames) & m_historyMask;
    m_positionCarry = static_cast<std::int32_t>(position - end);
    m_stepError = stepError;
    return count;
}

} // namespace OrvaneAUv3
