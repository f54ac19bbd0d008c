/*
 * Runs a listener at the engine's sample rate inside a host that works at another rate. Stage A
 * converts host input to the engine rate, the listener renders, stage B converts back, and a ring
 * FIFO evens out the varying number of converted frames so that each chunk delivers exactly the
 * frames asked for. Rate setters only store a rate and raise a flag; the next converting call
 * redesigns both stages. With equal rates the listener is called directly. A second path tracks
 * exact +0 silence so that silent output can be reported instead of written.
 */
#include "extension/audiounit/CFsConverterWrapper.h"

#include <algorithm>
#include <cmath>

namespace OrvaneAUv3 {

namespace {
constexpr std::uint32_t kDefaultTaps = 384;
constexpr int kDefaultCutoffHz = 22000;
constexpr std::uint32_t kInitialIntegerStep = 1;
constexpr double kUnityGainDb = 0.0;

// +0 exactly (a -0 is kept as written, so it is not counted).
bool PositiveZero(float sample) {
    return sample == 0.0f && !std::signbit(sample);
}
} // namespace

// The cutoff follows the lower of the two rates: 96000 to 44100 keeps 22000 Hz, below half of
// 44100, while 96000 to 88200 can use 30000 Hz with 192 taps.
CFsConverterWrapper::StageDesign CFsConverterWrapper::ChooseStageDesign(int inputRate, int outputRate) {
    if (inputRate <= 48000) {
        return {16, kDefaultTaps, kDefaultCutoffHz};
    }
    if (inputRate <= 96000) {
        return outputRate > 48000 ? StageDesign{8, 192, 30000}
                                  : StageDesign{8, kDefaultTaps, kDefaultCutoffHz};
    }
    return outputRate > 96000 ? StageDesign{4, 96, 40000} : StageDesign{4, kDefaultTaps, kDefaultCutoffHz};
}

CFsConverterWrapper::CFsConverterWrapper(CFsConvListener* listener)
    : m_listener(listener), m_stageA(2), m_stageB(kChannelCount),
      m_fifo(static_cast<std::size_t>(kFifoLength * kChannelCount), 0.0f) {
    m_stageA.SetSideLobeAttenuation(kSideLobeAttenuationDb);
    m_stageB.SetSideLobeAttenuation(kSideLobeAttenuationDb);
    allocateTemporaryBuffer(kTemporaryLength);
}

bool CFsConverterWrapper::AcceptableRate_(float sampleRate) {
    return std::isfinite(sampleRate) && sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate;
}

// A rejected rate leaves the stored one in force. Only a real change raises the flag, so setting
// the same rate again does not cause a redesign and a cleared FIFO. The release store pairs with
// the acquire exchange in Process_, which then sees the new rate.
bool CFsConverterWrapper::SetRate_(std::atomic<float>& rate, float sampleRate) {
    if (!AcceptableRate_(sampleRate)) {
        return false;
    }
    if (rate.exchange(sampleRate, std::memory_order_relaxed) != sampleRate) {
        m_ratesChanged.store(true, std::memory_order_release);
    }
    return true;
}

bool CFsConverterWrapper::setInputSampleRate(float sampleRate) {
    return SetRate_(m_inputSampleRate, sampleRate);
}

bool CFsConverterWrapper::setOutputSampleRate(float sampleRate) {
    return SetRate_(m_outputSampleRate, sampleRate);
}

// Clears only the FIFO; the stages keep their history, which restart() resets as well. The
// distance from the read index to the write index is the reserve the reader starts with, and every
// slot now counts as +0.
void CFsConverterWrapper::reset() {
    std::fill(m_fifo.begin(), m_fifo.end(), 0.0f);
    m_writeIndex = 0;
    m_readIndex = kInitialReadIndex;
    m_zeroSlots = m_fifoLength;
}

void CFsConverterWrapper::restart() {
    m_stageA.Reset();
    m_stageB.Reset();
    reset();
}

// Cuts each channel's share into four slices of `frames` floats: for 512 frames they start at 0,
// 512, 1024 and 1536, with the spare floats after the last. The pointers lead into m_temporary, so
// they must be set again whenever it is reallocated. Zero frames are refused and the old buffers
// stay.
bool CFsConverterWrapper::allocateTemporaryBuffer(std::uint64_t frames) {
    if (frames == 0) {
        return false;
    }
    const std::uint64_t perChannel = 4 * frames + kTemporarySpareFloats;
    m_temporary.assign(static_cast<std::size_t>(perChannel * m_channelCount), 0.0f);
    m_silentInputs.assign(m_channelCount, nullptr);
    m_stageAOutputs.assign(m_channelCount, nullptr);
    m_listenerOutputs.assign(m_channelCount, nullptr);
    m_stageBOutputs.assign(m_channelCount, nullptr);
    for (std::uint32_t c = 0; c < m_channelCount; ++c) {
        float* base = m_temporary.data() + c * perChannel;
        m_silentInputs[c] = base;
        m_stageAOutputs[c] = base + frames;
        m_listenerOutputs[c] = base + 2 * frames;
        m_stageBOutputs[c] = base + 3 * frames;
    }
    m_temporaryLength = frames;
    return true;
}

// Stage B runs from engine to host and stage A the other way, so their designs take the rates in
// opposite order. Fractions of a hertz are cut off. If either design fails the result is false,
// and Process_ outputs silence until a rate changes again.
bool CFsConverterWrapper::Redesign_(float engineRate, float hostRate) {
    const int engine = static_cast<int>(engineRate);
    const int host = static_cast<int>(hostRate);
    const StageDesign b = ChooseStageDesign(engine, host);
    const StageDesign a = ChooseStageDesign(host, engine);
    return m_stageB.SetFilterCoeffsWithOutputSampleRate(b.taps, engine, b.cutoffHz, b.phases,
                                                        kInitialIntegerStep, kUnityGainDb, host) &&
           m_stageA.SetFilterCoeffsWithOutputSampleRate(a.taps, host, a.cutoffHz, a.phases,
                                                        kInitialIntegerStep, kUnityGainDb, engine);
}

// Finds a number of host frames whose worst-case output from both stages fits the temporary
// slices. With a limit of 1024, a try of 1024 frames that could grow to 2048 is cut in proportion
// to 512. The result is 0 only when not even one frame fits.
std::uint32_t CFsConverterWrapper::ChunkFrames_(std::uint32_t remaining) const {
    const std::uint64_t limit = m_temporaryLength;
    auto fits = [&](std::uint32_t frames, std::uint64_t& largest) {
        const std::uint32_t engineFrames = m_stageA.MaxOutputFrames(frames);
        largest = std::max<std::uint64_t>({engineFrames, m_stageB.MaxOutputFrames(engineFrames), frames});
        return largest <= limit;
    };
    auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, limit));
    std::uint64_t largest = 0;
    while (frames > 0 && !fits(frames, largest)) {
        // Taking at least one frame off guarantees that the loop ends even when the proportional
        // cut rounds to no change. The divisor is above the limit here, so it cannot be 0.
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - 1, frames * limit / largest));
    }
    return frames;
}

void CFsConverterWrapper::ZeroOutputs_(float** outputs, std::uint32_t offset, std::uint32_t frames) const {
    for (std::uint32_t c = 0; c < m_channelCount; ++c) {
        if (outputs[c] != nullptr) {
            std::fill(outputs[c] + offset, outputs[c] + offset + frames, 0.0f);
        }
    }
}

// Gives the same index as the copy loops in ConvertChunk_, which may end on the FIFO length itself
// instead of 0. With a length of 1024, index 1000 plus 24 gives 1024, and plus 50 gives 26; users
// mask the index before touching a slot.
std::uint64_t CFsConverterWrapper::AdvancedIndex_(std::uint64_t index, std::uint64_t count) const {
    if (count == 0) {
        return index;
    }
    std::uint64_t end = (index & (m_fifoLength - 1)) + count;
    while (end > m_fifoLength) {
        end -= m_fifoLength;
    }
    return end;
}

// Converts one chunk that ChunkFrames_ has sized. True means the outputs were left untouched and
// stand for +0; this can happen only when writeSilence is false.
bool CFsConverterWrapper::ConvertChunk_(float* const* inputs, float** outputs, std::uint32_t offset,
                                        std::uint32_t frames, bool writeSilence) {
    const float* stageAInputs[kChannelCount];
    for (std::uint32_t c = 0; c < kChannelCount; ++c) {
        // The silent buffers are never written and are read from their start.
        stageAInputs[c] = inputs != nullptr && inputs[c] != nullptr ? inputs[c] + offset : m_silentInputs[c];
    }
    // Without host inputs the stage reads silence without looking at the silent buffers.
    const std::uint32_t engineFrames =
        m_stageA.Process(inputs != nullptr ? stageAInputs : nullptr, m_stageAOutputs.data(), frames);
    // Whether the listener's frames are +0 and left unwritten (stage B then reads silence).
    bool engineSilent = false;
    if (engineFrames > 0 && m_listener != nullptr) {
        if (writeSilence) {
            m_listener->OnFsConvProcessReplacing(m_stageAOutputs.data(), m_listenerOutputs.data(),
                                                 engineFrames);
        } else {
            engineSilent = m_listener->OnFsConvRenderUnlessSilent(m_stageAOutputs.data(),
                                                                  m_listenerOutputs.data(), engineFrames);
        }
    } else if (engineFrames == 0) {
        engineSilent = !writeSilence;
    }
    const std::uint64_t fifoMask = m_fifoLength - 1;
    // The mask handles a writer that has wrapped: with a length of 1024, write index 10 and read
    // index 1000 give 34. It requires a power-of-two length, and a completely full FIFO would
    // count as empty.
    const std::uint64_t pending = (m_writeIndex - m_readIndex) & fifoMask;
    std::uint32_t hostFrames = 0;
    // All three sources of output must be silent: the new engine frames, the filter history and
    // the slots still waiting to be read.
    if (engineSilent && m_stageB.HistorySilent() && pending <= m_zeroSlots) {
        // Stage B gives only +0 and the FIFO holds only +0 up to its writer: so do the chunk's outputs.
        hostFrames = m_stageB.Process(nullptr, nullptr, engineFrames);
        if (pending + hostFrames >= frames) {
            // Only the slots still to be read after the chunk are written; the reader never comes to the
            // others before the writer has been there again.
            const std::uint64_t left = pending + hostFrames - frames;
            // With 40 slots pending, 500 new frames and 512 wanted, 28 remain. Slots skipped over
            // may still hold old audio, so only these 28 are cleared and counted.
            m_readIndex = AdvancedIndex_(m_readIndex, frames);
            m_writeIndex = AdvancedIndex_(m_writeIndex, hostFrames);
            for (std::uint32_t c = 0; c < m_channelCount; ++c) {
                float* fifo = m_fifo.data() + c * m_fifoLength;
                for (std::uint64_t k = 0; k < left; ++k) {
                    fifo[(m_readIndex + k) & fifoMask] = 0.0f;
                }
            }
            m_zeroSlots = left;
            return true;
        }
        // The reader would pass the writer: the chunk goes through the FIFO as its +0 are.
        for (std::uint32_t c = 0; c < m_channelCount; ++c) {
            std::fill_n(m_stageBOutputs[c], hostFrames, 0.0f);
        }
    } else {
        hostFrames = m_stageB.Process(engineSilent ? nullptr : m_listenerOutputs.data(),
                                      m_stageBOutputs.data(), engineFrames);
    }

    std::uint64_t writeIndex = m_writeIndex;
    std::uint64_t readIndex = m_readIndex;
    for (std::uint32_t c = 0; c < m_channelCount; ++c) {
        float* fifo = m_fifo.data() + c * m_fifoLength;
        // Each channel starts again from the member indices, which are therefore stored only after
        // the loop. Writing comes before reading because the chunk may need frames converted just
        // now.
        const float* converted = m_stageBOutputs[c];
        // Whole runs up to the ring's end at a time; each index ends as the slot after the last one used.
        writeIndex = m_writeIndex;
        for (std::uint32_t k = 0; k < hostFrames;) {
            const std::uint64_t slot = writeIndex & fifoMask;
            const auto run =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(hostFrames - k, m_fifoLength - slot));
            std::copy_n(converted + k, run, fifo + slot);
            writeIndex = slot + run;
            k += run;
        }
        readIndex = m_readIndex;
        float* output = outputs[c];
        for (std::uint32_t k = 0; k < frames;) {
            const std::uint64_t slot = readIndex & fifoMask;
            const auto run =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - k, m_fifoLength - slot));
            // A null output still moves the read index, so the stored position does not depend on
            // which channels are connected.
            if (output != nullptr) {
                std::copy_n(fifo + slot, run, output + offset + k);
            }
            readIndex = slot + run;
            k += run;
        }
    }
    m_writeIndex = writeIndex;
    m_readIndex = readIndex;
    if (!m_countZeros) {
        m_zeroSlots = 0; // not counted: nothing is known to be +0
        return false;
    }
    std::uint64_t zeros = 0;
    auto zeroFrame = [&](std::uint64_t k) {
        for (std::uint32_t c = 0; c < m_channelCount; ++c) {
            if (!PositiveZero(m_stageBOutputs[c][k])) {
                return false;
            }
        }
        return true;
    };
    // Counts back from the newest frame, since m_zeroSlots describes the slots directly behind the
    // writer.
    while (zeros < hostFrames && zeroFrame(hostFrames - 1 - zeros)) {
        ++zeros;
    }
    // An all-zero chunk extends the earlier run: 100 slots plus 512 frames make 612, capped at the
    // FIFO length. If frame 500 of 512 is the last that is not +0, the count starts over at 11.
    m_zeroSlots = zeros == hostFrames ? std::min(m_zeroSlots + hostFrames, m_fifoLength) : zeros;
    return false;
}

void CFsConverterWrapper::processReplacing(float** inputs, float** outputs, std::uint32_t frames) {
    Process_(inputs, outputs, frames, true);
}

// On true the outputs were not written, and the caller has to treat them as silence.
bool CFsConverterWrapper::processReplacingUnlessSilent(float** inputs, float** outputs,
                                                       std::uint32_t frames) {
    return Process_(inputs, outputs, frames, false);
}

bool CFsConverterWrapper::Process_(float** inputs, float** outputs, std::uint32_t frames, bool writeSilence) {
    if (outputs == nullptr || frames == 0) {
        return false;
    }
    float engineRate = m_inputSampleRate.load(std::memory_order_relaxed);
    float hostRate = m_outputSampleRate.load(std::memory_order_relaxed);
    if (engineRate == 0.0f && hostRate == 0.0f) {
        return false;
    }
    if (engineRate == hostRate) {
        if (m_listener == nullptr) {
            return false;
        }
        if (writeSilence) {
            m_listener->OnFsConvProcessReplacing(inputs, outputs, frames);
            return false;
        }
        return m_listener->OnFsConvRenderUnlessSilent(inputs, outputs, frames);
    }
    if (engineRate == 0.0f || hostRate == 0.0f) {
        // One side not set yet: nothing to convert from or to.
        ZeroOutputs_(outputs, 0, frames);
        return false;
    }
    // The flag is lowered before the rates are read again, so a change that arrives later raises
    // it anew and is handled by the next call. If the rates have become equal meanwhile, this
    // block is silent and the next takes the direct path.
    if (m_ratesChanged.exchange(false, std::memory_order_acquire)) {
        engineRate = m_inputSampleRate.load(std::memory_order_relaxed);
        hostRate = m_outputSampleRate.load(std::memory_order_relaxed);
        m_designed = engineRate != hostRate && Redesign_(engineRate, hostRate);
        reset();
    }
    if (!m_designed) {
        ZeroOutputs_(outputs, 0, frames);
        return false;
    }
    // Whether every chunk so far was left unwritten (+0).
    bool unwritten = !writeSilence;
    m_countZeros = !writeSilence;
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t chunk = ChunkFrames_(frames - done);
        if (chunk == 0) {
            const std::uint32_t from = unwritten ? 0 : done;
            ZeroOutputs_(outputs, from, frames - from);
            return false;
        }
        // Once one chunk has been written, the later ones must be written too, because the result
        // covers the whole block.
        const bool left = ConvertChunk_(inputs, outputs, done, chunk, !unwritten);
        if (unwritten && !left) {
            // The silence held back for the earlier chunks is written once a chunk is.
            ZeroOutputs_(outputs, 0, done);
            unwritten = false;
        }
        done += chunk;
    }
    return unwritten;
}

} // namespace OrvaneAUv3
