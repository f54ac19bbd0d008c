// Coefficient designers of the rate converter: a Kaiser window (zeroth-order Bessel series), a windowed-sinc
// low-pass built on it, and the low-pass of a polyphase interpolator, designed at the oversampled rate and
// scaled by the oversampling factor so the interpolated output keeps unity gain.
#pragma once

#include <cstdint>

namespace OrvaneAUv3 {

class CKaiserWindowCoeffs {
public:
    static constexpr std::uint32_t kDefaultFilterLength = 48;
    static constexpr double kDefaultSideLobeAttenuationDb = 80.0;
    static constexpr std::uint32_t kDefaultBesselFunctionLength = 15;

    CKaiserWindowCoeffs();
    virtual ~CKaiserWindowCoeffs() = default;

    virtual void SetFilterLength(std::uint32_t length);
    // Window value at tap n (0 <= n < N), 1 at the centre; 0 outside the window.
    virtual double GetFilterCoeff(std::int64_t n) const;

    // β = 0.1102 (A - 8.7) from 50 dB, 0.5842 (A - 21)^0.4 + 0.07886 (A - 21) between 21 and 50 dB, else 0.
    void SetSideLobeAttenuation(double attenuationDb);
    void SetBesselFunctionLength(std::uint32_t terms);

    static double BetaForAttenuation(double attenuationDb);

    std::uint32_t FilterLength() const { return m_filterLength; }
    double Beta() const { return m_beta; }
    double SideLobeAttenuation() const { return m_sideLobeAttenuationDb; }

protected:
    double Window_(std::int64_t n) const;

    std::uint32_t m_filterLength = kDefaultFilterLength;
    double m_centre = (kDefaultFilterLength - 1) / 2.0;
    double m_beta = 0.0;
    double m_normalisation = 1.0; // 1 / (series at the centre)
    double m_inverseLengthMinus1 = 1.0 / (kDefaultFilterLength - 1);
    double m_sideLobeAttenuationDb = kDefaultSideLobeAttenuationDb;
    std::uint32_t m_besselFunctionLength = kDefaultBesselFunctionLength;

private:
    void UpdateNormalisation_();
    double BesselSeries_(double halfArgument) const;
};

// Kaiser-windowed sinc low-pass at sample rate fs (Hz) with cutoff fc (Hz) and a linear gain.
class CFirLpfCoeffs : public CKaiserWindowCoeffs {
public:
    static constexpr int kDefaultSampleRate = 2822400;
    static constexpr int kDefaultCutoff = 158000;

    CFirLpfCoeffs();

    void SetFilterLength(std::uint32_t length) override;
    double GetFilterCoeff(std::int64_t n) const override;
    virtual void SetSampleRate(int sampleRateHz);
    virtual void SetOversamplingRate(double rate) = 0;
    // Group delay of the filter in input samples.
    virtual double GetDelayOffsetInputSamples() const;

    void SetCutoffFreq(int cutoffHz);
    void SetGain(double gainDb);

    int SampleRate() const { return m_sampleRate; }
    int CutoffFreq() const { return m_cutoff; }

protected:
    void UpdateRatios_();

    int m_sampleRate = kDefaultSampleRate;
    double m_inverseSampleRate = 1.0 / kDefaultSampleRate;
    int m_cutoff = kDefaultCutoff;
    double m_gain = 1.0;              // linear
    double m_twoCutoffOverRate = 0.0; // 2 fc / fs
    double m_omegaCutoff = 0.0;       // 2 π fc / fs
};

// The interpolator's prototype: designed at R × base rate, every coefficient multiplied by R.
class COversamplingFilterCoeffs : public CFirLpfCoeffs {
public:
    static constexpr int kDefaultBaseSampleRate = 44100;

    double GetFilterCoeff(std::int64_t n) const override;
    void SetSampleRate(int sampleRateHz) override;
    void SetOversamplingRate(double rate) override;
    double GetDelayOffsetInputSamples() const override;

    double OversamplingRate() const { return m_oversamplingRate; }

private:
    double m_oversamplingRate = 1.0;
    int m_baseSampleRate = kDefaultBaseSampleRate;
};

} // namespace OrvaneAUv3
