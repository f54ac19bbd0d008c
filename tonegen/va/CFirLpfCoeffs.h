// Windowed-sinc low-pass designer: a Kaiser window times the ideal low-pass response for a given sample
// rate, cutoff and gain.
#pragma once

#include "tonegen/va/CKaiserWindowCoeffs.h"

namespace vesk::bramel::plugin::va {

class CFirLpfCoeffs : public CKaiserWindowCoeffs {
public:
    CFirLpfCoeffs();
    ~CFirLpfCoeffs() override = default;

    // Coefficient of tap i: (2fc/fs) × gain × window(i) × sinc(ω(i − centre)); 0 outside the length.
    double GetFilterCoeff(int index) const override;
    virtual void SetSampleRate(int sampleRateHz);
    // Group delay in input samples: the length shifted right by one.
    virtual int GetDelayOffsetInputSamples() const;

    void SetGain(double gainDb);
    void SetCutoffFreq(int cutoffHz);

private:
    void UpdateRatios_();

    int sampleRateHz_;
    double inverseSampleRate_;
    int cutoffHz_;
    double linearGain_ = 1.0;
    double normalisedCutoff_; // 2·fc/fs
    double omega_;            // 2π·fc/fs, radians per sample
};

} // namespace vesk::bramel::plugin::va
