// Kaiser window of a given length and side-lobe attenuation, evaluated with a truncated Bessel series;
// the base of the windowed-sinc low-pass designer.
#pragma once

namespace vesk::bramel::plugin::va {

class CKaiserWindowCoeffs {
public:
    CKaiserWindowCoeffs();
    virtual ~CKaiserWindowCoeffs() = default;

    // Stores the length N, the centre (N − 1)/2 and 1/(N − 1).
    virtual void SetFilterLength(int length);
    // Window value at tap i (0 for i outside 0..N − 1).
    virtual double GetFilterCoeff(int index) const;
    // Derives β and the normalisation from the attenuation in dB.
    void SetSideLobeAttenuation(double attenuationDb);

    int GetFilterLength() const { return length_; }
    double GetBeta() const { return beta_; }
    double GetNormalisation() const { return normalisation_; }
    double GetCentre() const { return centre_; }

protected:
    // The window itself, without the range check of GetFilterCoeff.
    double Window_(int index) const;

    int length_;
    double centre_;
    double beta_ = 0.0;
    double normalisation_ = 1.0;
    double inverseLengthMinusOne_;
    double sideLobeAttenuationDb_;
    int seriesTerms_;
};

} // namespace vesk::bramel::plugin::va
