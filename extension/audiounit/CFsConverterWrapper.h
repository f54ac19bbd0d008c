// Sample-rate converter between the host's render call and the engine, which always runs at 44,100 Hz.
// Asked for N host-rate frames it lets stage A count the engine-rate frames that span holds, has its listener
// render exactly those, converts them to the host rate with stage B and hands out N frames through a FIFO
// that starts 8 frames behind its writer. At equal rates the listener renders the host's buffers directly.
//
// Threads: the rate setters may be called from any thread (the rates are atomics; a change only marks the
// converter and the next processReplacing redesigns its stages without allocating). reset and
// allocateTemporaryBuffer belong to the thread that owns rendering and are not called while it renders.
#pragma once

#include "extension/audiounit/CFsCwInterpolation.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace OrvaneAUv3 {

class CFsConvListener {
public:
    virtual ~CFsConvListener() = default;
    // Renders `frames` frames from the input channels into the output channels.
    virtual void OnFsConvProcessReplacing(float** inputs, float** outputs, std::uint32_t frames) = 0;
    // The same, except that frames that are +0 throughout may be left unwritten, which returning true
    // says; false: the outputs were written.
    virtual bool OnFsConvRenderUnlessSilent(float** inputs, float** outputs, std::uint32_t frames) {
        OnFsConvProcessReplacing(inputs, outputs, frames);
        return false;
    }
};

class CFsConverterWrapper {
public:
    static constexpr std::uint32_t kChannelCount = 2;
    static constexpr double kSideLobeAttenuationDb = 85.0;
    static constexpr std::uint64_t kFifoLength = 0x8000;
    static constexpr std::uint64_t kFifoMask = kFifoLength - 1;
    // 8 frames behind the first frame written.
    static constexpr std::uint64_t kInitialReadIndex = 0xFFFFFFF8;
    static constexpr std::uint64_t kTemporaryLength = 0x4000;
    static constexpr std::uint64_t kTemporarySpareFloats = 8;
    // Rates outside this range (and 0, negative or not finite ones) are refused and the previous rate kept.
    static constexpr float kMinSampleRate = 1000.0f;
    static constexpr float kMaxSampleRate = 768000.0f;

    struct StageDesign {
        std::uint32_t phases;
        std::uint32_t taps;
        int cutoffHz;
    };
    // Filter of a stage converting inputRate to outputRate (Hz).
    static StageDesign ChooseStageDesign(int inputRate, int outputRate);

    explicit CFsConverterWrapper(CFsConvListener* listener);

    // The engine's rate and the host's rate; false (rate unchanged) when outside the accepted range.
    bool setInputSampleRate(float sampleRate);
    bool setOutputSampleRate(float sampleRate);
    void reset();
    // Render thread: starts the conversion afresh as after a rate change (histories, positions and FIFO
    // cleared, the design kept), so what follows does not depend on what was converted before.
    void restart();
    // Re-carves the four temporary buffer sets for `frames` frames per channel (false and unchanged for 0).
    bool allocateTemporaryBuffer(std::uint64_t frames);
    // Fills `frames` frames of every output channel. Host blocks longer than the temporary buffers allow are
    // converted in several passes, each calling the listener once.
    void processReplacing(float** inputs, float** outputs, std::uint32_t frames);
    // The same through the listener's OnFsConvRenderUnlessSilent: when the listener's frames and all the
    // converter still holds are silence, the outputs are left unwritten and true returned (they are +0
    // throughout). The converter's state moves on exactly as when they are written.
    bool processReplacingUnlessSilent(float** inputs, float** outputs, std::uint32_t frames);

    float inputSampleRate() const { return m_inputSampleRate.load(std::memory_order_relaxed); }
    float outputSampleRate() const { return m_outputSampleRate.load(std::memory_order_relaxed); }
    const CFsCwInterpolation& stageA() const { return m_stageA; }
    const CFsCwInterpolation& stageB() const { return m_stageB; }
    std::uint64_t fifoWriteIndex() const { return m_writeIndex; }
    std::uint64_t fifoReadIndex() const { return m_readIndex; }
    std::uint64_t temporaryLength() const { return m_temporaryLength; }

private:
    static bool AcceptableRate_(float sampleRate);
    bool SetRate_(std::atomic<float>& rate, float sampleRate);
    bool Redesign_(float engineRate, float hostRate);
    std::uint32_t ChunkFrames_(std::uint32_t remaining) const;
    bool Process_(float** inputs, float** outputs, std::uint32_t frames, bool writeSilence);
    // Converts one chunk; with `writeSilence` off a chunk of +0 is left unwritten (true).
    bool ConvertChunk_(float* const* inputs, float** outputs, std::uint32_t offset, std::uint32_t frames,
                       bool writeSilence);
    // A FIFO index moved on by `count` slots, as the FIFO's copies leave it (the slot after the last one
    // used).
    std::uint64_t AdvancedIndex_(std::uint64_t index, std::uint64_t count) const;
    void ZeroOutputs_(float** outputs, std::uint32_t offset, std::uint32_t frames) const;

    CFsConvListener* m_listener;
    std::uint32_t m_channelCount = kChannelCount;
    std::atomic<float> m_inputSampleRate{0.0f};
    std::atomic<float> m_outputSampleRate{0.0f};
    std::atomic<bool> m_ratesChanged{false};
    CFsCwInterpolation m_stageA;
    CFsCwInterpolation m_stageB;
    std::uint64_t m_fifoLength = kFifoLength;
    std::vector<float> m_fifo;
    std::uint64_t m_writeIndex = 0;
    std::uint64_t m_readIndex = kInitialReadIndex;
    // Slots just before the write index known to hold +0 in every channel (a silent chunk writes only
    // the slots still to be read; the ones it passes over are overwritten before they are read again).
    std::uint64_t m_zeroSlots = kFifoLength;
    // Whether the zeros written are counted (only calls that may leave silence unwritten need them).
    bool m_countZeros = false;
    std::uint64_t m_temporaryLength = 0;
    std::vector<float> m_temporary;
    std::vector<float*> m_silentInputs;
    std::vector<float*> m_stageAOutputs;
    std::vector<float*> m_listenerOutputs;
    std::vector<float*> m_stageBOutputs;
    bool m_designed = false;
};

} // namespace OrvaneAUv3
