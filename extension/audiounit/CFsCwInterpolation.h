// One streaming polyphase windowed-sinc rate converter: P + 1 phase tables cut from a Kaiser low-pass
// designed at P times the input rate, a 1024-sample history ring per channel, and output positions counted
// in 1/(P × 16384) of an input sample, with linear interpolation between adjacent phases. The step between
// outputs is kept as an exact fraction (whole units plus a remainder over the output rate), so output k lies
// at exactly k × input rate / output rate input samples: how many outputs a stretch of input gives depends
// on where the stretch lies, never on how it was cut into calls or on rounding carried from call to call.
//
// Threads: design (SetFilterCoeffsWithOutputSampleRate) allocates only when the tables outgrow the storage
// reserved at construction, which the rate converter's own designs never do; Process never allocates.
#pragma once

#include "extension/audiounit/CFsCwInterpolationCoeffs.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OrvaneAUv3 {

class CFirLpfBase {
public:
    explicit CFirLpfBase(std::unique_ptr<CFirLpfCoeffs> designer);
    virtual ~CFirLpfBase() = default;
    CFirLpfBase(const CFirLpfBase&) = delete;
    CFirLpfBase& operator=(const CFirLpfBase&) = delete;

    virtual void Reset() = 0;
    // Converts `frames` input frames of every channel; returns the output frames written per channel.
    virtual std::uint32_t Process(const float* const* inputs, float* const* outputs,
                                  std::uint32_t frames) = 0;
    // Returns false (and keeps the previous design) when the arguments cannot make a filter.
    virtual bool SetFilterCoeffs(std::uint32_t taps, int inputSampleRate, int cutoffHz, std::uint32_t phases,
                                 std::uint32_t initialIntegerStep, double gainDb);

    void SetSideLobeAttenuation(double attenuationDb) { m_designer->SetSideLobeAttenuation(attenuationDb); }
    void SetBesselFunctionLength(std::uint32_t terms) { m_designer->SetBesselFunctionLength(terms); }
    const CFirLpfCoeffs& Designer() const { return *m_designer; }

protected:
    std::unique_ptr<CFirLpfCoeffs> m_designer;
};

class CFscBase : public CFirLpfBase {
public:
    static constexpr std::uint32_t kMaxPhases = 511;
    static constexpr std::uint32_t kPhaseTableSlots = 512;
    static constexpr std::uint32_t kHistoryLength = 1024;
    // Each sample is stored twice, kHistoryLength apart, so that any window of up to a history's length
    // ending at the newest sample lies in one run of memory.
    static constexpr std::uint32_t kHistoryStorage = 2 * kHistoryLength;
    static constexpr std::uint32_t kHistoryMask = kHistoryLength - 1;
    static constexpr double kInitialSideLobeAttenuationDb = 100.0;
    static constexpr std::uint32_t kInitialBesselFunctionLength = 15;
    // Coefficient floats reserved at construction: room for every design the rate converter makes.
    static constexpr std::size_t kReservedCoefficients = 2048;

    explicit CFscBase(std::uint32_t channels);

    void Reset() override;
    bool SetFilterCoeffs(std::uint32_t taps, int inputSampleRate, int cutoffHz, std::uint32_t phases,
                         std::uint32_t initialIntegerStep, double gainDb) override;

    std::uint32_t Channels() const { return m_channels; }
    // Phases of the current design (0 before the first design).
    std::uint32_t PhaseCount() const { return m_tablesDesigned; }
    std::uint32_t TapsPerPhase() const { return m_tapsPerPhase; }
    // Position units of one input sample: phase count × 16384 once designed.
    std::uint32_t PositionUnitsPerInput() const { return m_phaseCount; }
    std::uint32_t IntegerStep() const { return m_integerStep; }
    // The step's fraction of a unit: StepRemainder() / StepDenominator() (0 / 1 before a rate is set).
    std::uint32_t StepRemainder() const { return m_stepRemainder; }
    std::uint32_t StepDenominator() const { return m_stepDenominator; }
    float FractionalStep() const {
        return static_cast<float>(static_cast<double>(m_stepRemainder) / m_stepDenominator);
    }
    std::int32_t PositionCarry() const { return m_positionCarry; }
    // Table `index` (0 .. phase count) of TapsPerPhase() floats, or null when not designed.
    const float* PhaseTable(std::uint32_t index) const {
        return index < kPhaseTableSlots ? m_phaseTables[index] : nullptr;
    }

protected:
    std::uint32_t m_channels;
    std::vector<float*> m_phaseTables;
    std::vector<std::vector<float>> m_histories;
    std::vector<std::uint32_t> m_silentRuns; // per channel: zeros stored last (up to the history length)
    std::uint32_t m_historyMask = kHistoryMask;
    std::uint32_t m_historyWriteIndex = 0;
    std::int32_t m_positionCarry = 0;
    // The position's fraction of a unit, in 1/m_stepDenominator (below m_stepDenominator).
    std::uint32_t m_stepError = 0;
    std::uint32_t m_tapsPerPhase = 0;
    std::uint32_t m_phaseCount = 1;
    std::uint32_t m_integerStep = 1;
    std::uint32_t m_stepRemainder = 0;
    std::uint32_t m_stepDenominator = 1;
    float m_fractionScale = 1.0f;
    std::uint32_t m_mask = 0;
    std::uint32_t m_fractionMask = ~0u;

    std::uint32_t m_tablesDesigned = 0;
    std::vector<float> m_coefficientStore;
    // The same tables with each group of four taps in reverse order (index i at i + perPhase × table), for
    // sums over the history read oldest first.
    std::vector<float> m_reversedStore;
    // For each phase below the phase count, its reversed groups of four side by side with the next
    // phase's: group g of phase p at 8 × (p × perPhase / 4 + g), the next phase's four after it.
    std::vector<float> m_pairedStore;
};

class CFsCwInterpolation : public CFscBase {
public:
    static constexpr std::uint32_t kFractionBits = 14;
    static constexpr std::uint32_t kFractionUnits = 1u << kFractionBits; // 16384

    explicit CFsCwInterpolation(std::uint32_t channels);

    std::uint32_t Process(const float* const* inputs, float* const* outputs, std::uint32_t frames) override;

    // Designs the tables for `inputSampleRate` and the output step for `outputSampleRate`; both in Hz and
    // above 0, else false with the previous design kept.
    bool SetFilterCoeffsWithOutputSampleRate(std::uint32_t taps, int inputSampleRate, int cutoffHz,
                                             std::uint32_t phases, std::uint32_t initialIntegerStep,
                                             double gainDb, int outputSampleRate);

    // Most output frames the next Process call of `frames` input frames can write (at least the real count).
    std::uint32_t MaxOutputFrames(std::uint32_t frames) const;
    // Whether every channel's history ends in at least a phase's taps of zeros: a call given only zeros
    // then writes only +0.
    bool HistorySilent() const { return SilentCall_(nullptr, 0); }

    // Two channels are converted with eight-lane sums where the processor has them (the default); off,
    // they take the four-lane way. Both give the same bits. Returns whether the wide way is in use.
    bool SetWideKernel(bool enabled);
    bool WideKernel() const { return m_wideKernel; }

private:
    // Two channels through the eight-lane sums: the current and the next phase's taps in one register
    // against each channel's four samples given twice.
    // Both outputs must be given.
    std::uint32_t ProcessStereoWide_(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                                     std::int64_t end);
    // Whether every history ends in a phase's taps of zeros and every input of the call is a zero.
    bool SilentCall_(const float* const* inputs, std::uint32_t frames) const;
    std::uint32_t ProcessSilence_(float* const* outputs, std::uint32_t frames, std::int64_t end);
    // The sums of the current and the next phase over the window ending at `newest` (stored twice).
    void DotProducts_(const float* table, const float* nextTable, const float* newest, float& current,
                      float& next) const;
    // The same for two channels at once.
    void DotProducts2_(const float* table, const float* nextTable, const float* newestA, const float* newestB,
                       float* current, float* next) const;

    bool m_wideKernel = false;
};

} // namespace OrvaneAUv3
