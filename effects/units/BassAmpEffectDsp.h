// "Amp Simulator" (effect type 17): a bass-amplifier model with eight amp types (tone stack, mid
// control, two voicing filters, saturation, output level) and twelve speaker-cabinet models, in two
// variants chosen at construction (mode 0 or 1). Both channels are processed alike. The cabinet
// responses are cascades of seven second-order sections designed once at construction.
//
// Threading: the editing thread only stores edit values (each one word, relaxed atomics). The audio
// thread reads them once per block and designs the tone filters itself from that one reading, so a
// filter's five coefficients always come from one design and all filters from one set of edits.
#pragma once

#include "effects/framework/OrvaneEffect.h"
#include "effects/units/AmbienceBiquad.h"

#include <array>
#include <atomic>
#include <string>

namespace vesk::bramel::effect {

class BassAmpEffectDsp : public OrvaneEffect {
public:
    enum Edit : int {
        kAmpSwitch = 2,
        kAmpType = 3,
        kCabinetType = 4,
        kVolume = 5,
        kBass = 6,
        kMiddle = 7,
        kLevel = 8,
        kTreble = 9,
        kPresence = 10,
        kCabinetMix = 11,
        kMidSelect = 12,
    };
    static constexpr int kAmpTypeCount = 8;
    static constexpr int kCabinetCount = 12;
    static constexpr int kCabinetSections = 7;
    // Frames each stage runs over before the next stage takes them.
    static constexpr unsigned kChunkFrames = 64;
    static constexpr int kDirectAmpType = 7;

    using Section = ambiencefx::SectionCoefficients;
    using Cabinet = std::array<Section, kCabinetSections>;

    // mode 0 or 1 (anything else is taken as 1).
    explicit BassAmpEffectDsp(int mode);

    void Process(float** channels, unsigned frames) override;
    // Edit values 0..127 (clamped); result 0.
    int SetParameter(int id, int value) override;
    void Reset() override;
    void UpdateTimeConstants(bool immediate) override { timeConstantFlag_ = immediate; }
    // Codes 5 and 2 reset the unit.
    void HandleEvent(int code) override;

    // Value text of edit `position` (slot parameter - 2).
    static std::string GetParameterValueExpression(int position, int value);

    // Designs (public for tests).
    static Section LowShelf(double hz, double db);
    static Section HighShelf(double hz, double db);
    static Section Peak(double hz, double q, double db, double bandwidthFactor = 1.0);
    static Section CabinetSection(double hz, double bandwidth, double db);

    int Mode() const { return mode_; }
    int AmpType() const { return ampType_.load(std::memory_order_relaxed); }
    int CabinetType() const { return cabinetType_.load(std::memory_order_relaxed); }
    const Cabinet& CabinetModel(int type) const { return cabinets_[static_cast<std::size_t>(type)]; }

private:
    enum Filter : int { kBassShelf, kMidPeak, kTrebleShelf, kVoicing1, kVoicing2, kFilterCount };

    // The edits the tone filters are designed from, as read at the start of a block.
    struct ToneSettings {
        int ampType = 0;
        int midSelect = 0;
        bool bassBoost = true;
        bool middleBoost = true;
        bool trebleBoost = true;
        bool operator==(const ToneSettings&) const = default;
    };

    void makeCabinetModelFilters();
    ToneSettings ReadToneSettings_() const;
    // Audio thread (and construction): designs every tone filter from `settings`.
    void CookToneFilters_(const ToneSettings& settings);
    void ClearState_();

    const int mode_;
    std::atomic<bool> ampOn_{true};
    std::atomic<int> ampType_{0};
    std::atomic<int> cabinetType_{0};
    std::atomic<int> midSelect_{0};
    std::atomic<int> levelSelect_{0};
    std::atomic<float> bass_{0.0f};
    std::atomic<float> middle_{0.0f};
    std::atomic<float> treble_{0.0f};
    std::atomic<float> bassBlend_{1.0f};
    std::atomic<float> middleBlend_{1.0f};
    std::atomic<float> trebleBlend_{1.0f};
    std::atomic<float> volumeTarget_{1.0f};
    std::atomic<float> presence_{1.0f};
    std::atomic<float> cabinetMixTarget_{0.0f};
    std::atomic<bool> cabinetChanged_{false};

    std::array<Cabinet, kCabinetCount> cabinets_{};
    // Audio thread only: the tone filters and the settings they were designed from.
    std::array<Section, kFilterCount> filters_{};
    ToneSettings cooked_{};
    std::array<std::array<ambiencefx::SectionState, kFilterCount>, 2> filterState_{};
    std::array<std::array<ambiencefx::SectionState, kCabinetSections>, 2> cabinetState_{};
    std::array<float, 2> presencePrevious_{};
    float volume_ = 1.0f;
    float wet_ = 1.0f;
    float dry_ = 0.0f;
    float cabinetMix_ = 0.0f;
    bool timeConstantFlag_ = false;
};

} // namespace vesk::bramel::effect
