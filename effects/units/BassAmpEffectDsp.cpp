/*
 * Runs a stereo bass amplifier and cabinet in place on blocks of audio. Edits arrive through
 * SetParameter, which only stores atomics; Process reads them once per block, redesigns the tone
 * filters when their settings differ from the cooked ones, and picks one of the cabinets designed
 * at construction. With the amp on, the signal passes three tone filters, two voicing peaks, the
 * cabinet mix, presence and a saturator. The direct amp type skips the voicing, cabinet and
 * presence, and with the amp off only the cabinet path remains. Filter histories and glides carry
 * over from block to block until a reset.
 */
#include "effects/units/BassAmpEffectDsp.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vesk::bramel::effect {

namespace {

using namespace ambiencefx;
using Section = BassAmpEffectDsp::Section;

constexpr double kPi = std::numbers::pi;
// Just below pi/2, where the tangent would run to infinity and then turn negative. The 15000 Hz
// peak with q 0.5 needs this: its angle of about 2.14 would give a negative tangent and an a2 near
// -4.5, an unstable filter even at 0 dB.
constexpr double kMaxPeakAngle = 1.4922565;  // tan argument limit of the peak design
constexpr double kWideBandwidthFactor = 6.0; // mode 1 widens its cabinet sections
constexpr float kModeOneCabinetBoost = 4.0f;
constexpr float kVolumeBase = 0.5f;
constexpr float kVolumeStep = 0.011811024f; // 0.5 .. 2.0 over 0..127
constexpr float kGlideDivisor = 256.0f;

struct AmpRow {
    const char* name;
    double bassHz, bassCutDb, bassBoostDb;
    double trebleHz, trebleCutDb, trebleBoostDb;
    float preGain;
};

constexpr AmpRow kAmps[BassAmpEffectDsp::kAmpTypeCount] = {
    {"LA STUDIO", 65, -15, 15, 2804, -15, 15, 0.749992f}, {"JAZZ", 40, -20, 20, 3000, -15, 13, 0.500015f},
    {"GOLD PANEL", 40, -20, 20, 6000, -10, 14, 1.0f},     {"SCOOPED", 40, -13, 13, 4000, -18, 15, 1.0f},
    {"VALVE 2", 35, -14, 20, 3000, -16, 18, 0.500015f},   {"VALVE", 30, -16, 20, 2200, -30, 15, 0.818171f},
    {"CLASSIC", 30, -14, 15, 3000, -9, 11, 0.916654f},    {"DI", 40, -20, 20, 3000, -15, 13, 1.0f},
};

struct PeakSpec {
    double hz, q, db;
};

// Indexed by amp type, then by peak. The first entry of type 6 must not reach Peak, where its zero
// frequency and zero q would divide 0 by 0; CookToneFilters_ takes that peak from kClassicVoicing
// instead.
constexpr PeakSpec kVoicing[BassAmpEffectDsp::kAmpTypeCount][2] = {
    {{210, 0.7, -8.6}, {3000, 1.0, 1}}, {{250, 2.0, 0}, {500, 2.0, 0}},  {{280, 1.0, -15}, {15000, 0.3, 0}},
    {{450, 0.4, -6}, {560, 1.0, -13}},  {{520, 1.5, 0}, {2500, 0.3, 6}}, {{520, 1.3, -11}, {2500, 0.3, 0}},
    {{0, 0, 0}, {15000, 0.5, 0}},       {{250, 1.0, 0}, {500, 1.0, 0}},
};

// Peak 1 of the "CLASSIC" type follows the mid-frequency select.
constexpr PeakSpec kClassicVoicing[5] = {
    {200, 0.7, -18}, {340, 0.8, -16}, {480, 0.7, -13}, {740, 0.7, -11}, {740, 0.7, -11}};
constexpr int kClassicAmpType = 6;

// [amp type][0 cut, 1 boost][mid select]
constexpr PeakSpec kMid[BassAmpEffectDsp::kAmpTypeCount][2][5] = {
    {{{107, 2.7, -10.4}, {241, 4.5, -12}, {560, 5.2, -12}, {1000, 7, -13}, {1600, 4.9, -14}},
     {{107, 1.5, 10.6}, {241, 2.2, 11}, {560, 2.3, 12}, {1000, 3.3, 13}, {1600, 2.2, 14}}},
    {{{200, 0.4, -5}, {400, 0.4, -5}, {1040, 0.4, -5}, {1500, 0.4, -5}, {2500, 0.4, -5}},
     {{200, 0.3, 5}, {400, 0.3, 5}, {1040, 0.3, 5}, {1500, 0.3, 5}, {2500, 0.3, 5}}},
    {{{165, 3.3, -15}, {450, 3.3, -15}, {920, 3.3, -15}, {1600, 3.3, -15}, {4500, 3.3, -15}},
     {{165, 1.4, 15}, {450, 1.4, 15}, {840, 1.4, 15}, {1600, 1.4, 15}, {4500, 1.4, 15}}},
    {{{125, 1.6, -10}, {300, 1.6, -10}, {500, 1.6, -10}, {1170, 1.4, -10}, {2000, 1.4, -10}},
     {{125, 0.4, 6}, {270, 0.4, 6}, {500, 0.4, 6}, {1170, 0.3, 6}, {2000, 0.3, 6}}},
    {{{200, 2, -18}, {400, 3.7, -18}, {700, 2.4, -17}, {1500, 4, -15}, {2360, 2.2, -14}},
     {{170, 0.4, 11}, {400, 1, 11}, {740, 0.8, 11}, {1500, 1.4, 10}, {2340, 0.9, 10}}},
    {{{260, 4.7, -20}, {526, 9.8, -20}, {1020, 7.9, -20}, {1690, 12.6, -20}, {2870, 7.6, -20}},
     {{260, 0.9, 12}, {514, 1.9, 12}, {1000, 1.5, 12}, {1660, 2.3, 11}, {2790, 1.3, 11}}},
    {{{150, 4.8, -12}, {270, 4.6, -10}, {390, 4.4, -10}, {600, 4.6, -10}, {800, 4.6, -10}},
     {{100, 0.6, 7}, {195, 0.6, 7}, {300, 0.6, 7}, {470, 0.6, 7}, {800, 0.6, 7}}},
    {{{200, 0.4, -5}, {400, 0.4, -5}, {1040, 0.4, -5}, {1500, 0.4, -5}, {2500, 0.4, -5}},
     {{200, 0.3, 5}, {400, 0.3, 5}, {1040, 0.3, 5}, {1500, 0.3, 5}, {2500, 0.3, 5}}},
};

// The first index is the mode and the second the cabinet model. The gain is applied ahead of the
// cabinet sections, so it scales only the cabinet side of the mix.
constexpr float kCabinetGain[2][BassAmpEffectDsp::kCabinetCount] = {
    {0.556059f, 0.414026f, 0.601502f, 2.0f, 0.363628f, 0.29545f, 0.378796f, 0.303018f, 0.500015f, 0.303018f,
     0.250008f, 0.250008f},
    {0.356059f, 0.214026f, 0.401502f, 0.29545f, 0.363628f, 0.29545f, 0.378796f, 0.303018f, 0.500015f,
     0.303018f, 0.250008f, 0.250008f},
};

// Output factors picked by the level edit, which is rounded to the nearest of six positions: an
// edit of 100 gives 3.94, so entry 4 and a factor of 2.2. The entries do not rise in order.
constexpr float kLevelTable[6] = {0.5f, 1.75f, 1.0f, 1.0f, 2.2f, 1.1f};

// Cabinet design tables: [row][model].
constexpr int kDesignRows = 6;
// Models from kFirstBaseModel on take their first two or three sections from kBaseSets, so their
// entries in those rows are either skipped or, at 0 dB, give a pass-through section. The three
// design tables must agree row by row and model by model.
constexpr double kCabinetHz[kDesignRows][BassAmpEffectDsp::kCabinetCount] = {
    {216, 109, 148, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
    {2737, 390, 2922, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
    {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
    {5260, 5180, 8439, 60, 111, 117, 910, 750, 1000, 140, 180, 71},
    {15000, 15000, 15000, 824, 643, 1813, 237, 300, 2000, 860, 1140, 724},
    {15000, 15000, 15000, 14323, 693, 1455, 1455, 2470, 2000, 2583, 1540, 1342},
};
constexpr double kCabinetWidth[kDesignRows][BassAmpEffectDsp::kCabinetCount] = {
    {0.3, 0.9, 0.7, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {9.2, 1.2, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1.5, 1.9, 2.4, 0.7, 1.5, 1.5, 4.5, 11, 2, 0.7, 1, 1},
    {2, 1.8, 1.2, 3, 2.7, 1.6, 0.5, 0.5, 2, 0.7, 1.8, 1.6},
    {0.6, 0.6, 0.6, 0.8, 8.2, 17.3, 3.8, 3.3, 2, 5.5, 1.8, 13},
};
constexpr double kCabinetDb[kDesignRows][BassAmpEffectDsp::kCabinetCount] = {
    {7.2, 13, 8.3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-12, 5, -13, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {15, 10.3, 11, 9, 8, 11, -12, -14, 0, 10, 15, 13},
    {-48, -43.9, -42, -3, 9, 4, 8, 11, 0, 6, -8, 5},
    {-32.2, -28.9, -28, -47, 6.9, -10.3, -5, -8.4, 0, -10.8, -15.2, -25.6},
};

// Fixed low-pass base sets (b0, b1, b2, a1, a2); sets 0 and 2 have two sections.
constexpr Section kBaseSets[4][3] = {
    {{0.016726017f, 0.033452034f, 0.016726017f, -1.6862011f, 0.780818462f},
     {0.028963089f, 0.057926178f, 0.028963089f, -1.45993376f, 0.541855335f},
     {}},
    {{0.165976048f, 0.165976048f, 0.0f, -0.668046474f, 0.0f},
     {0.0290856361f, 0.0581717491f, 0.0290856361f, -1.41068316f, 0.527028084f},
     {0.0340647697f, 0.0681295395f, 0.0340647697f, -1.65215635f, 0.788415909f}},
    {{0.0312156677f, 0.0624318123f, 0.0312156677f, -1.53377247f, 0.710356236f},
     {0.051817894f, 0.103635788f, 0.051817894f, -1.27304268f, 0.419608116f},
     {}},
    {{0.0248575211f, 0.049715519f, 0.0248575211f, -1.58036804f, 0.798958302f},
     {0.150585651f, 0.150585651f, 0.0f, -0.863002777f, 0.0f},
     {0.133159637f, 0.266319275f, 0.133159637f, -1.391994f, 0.924633026f}},
};
constexpr int kFirstBaseModel = 3;
constexpr int kBaseSetOfModel[9] = {2, 1, 1, 1, 0, 3, 0, 0, 1}; // models 3..11

// Must agree with kBaseSetOfModel: these are the models mapped to sets 0 and 2. Answering true for
// a model with a three-section set would drop that set's last section.
bool TakesTwoBaseSections(int model) {
    return model == 3 || model == 7 || model == 9 || model == 10;
}

constexpr const char* kCabinetNames[BassAmpEffectDsp::kCabinetCount] = {
    "Studio 1x15", "Studio 4x10", "Studio 8x10", "Vintage 2x15", "Vintage 4x10", "Vintage 1x15",
    "Club 2x10",   "Club 4x12",   "Flat 1x12",   "Stack 8x10",   "Stack 4x10",   "Stack 1x18",
};

double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

// The designs are worked out in double and rounded only here, because low-frequency sections
// depend on small differences between coefficients close to 1 or 2.
Section ToFloat(double b0, double b1, double b2, double a1, double a2) {
    return {static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2), static_cast<float>(a1),
            static_cast<float>(a2)};
}

int ClampEdit(int value) {
    return std::clamp(value, 0, kMaxEditValue);
}

// value * (count - 1) / 127 truncated, as an index of a table of `count` entries.
int TruncatedIndex(int value, int last) {
    // Truncation means the last entry is reached only at the very top of the range. With last = 7,
    // an edit of 126 gives 882 / 127 = 6, and only 127 gives 7.
    return ClampEdit(value) * last / kMaxEditValue;
}

// Smoothed glide: (target - value) / 256 per sample, stepping by one representable float at the end so
// that the value always arrives exactly.
float Glide(float value, float target) {
    // This two-argument form is told apart from the three-argument Glide of ambiencefx by its
    // argument count alone.
    if (value == target) {
        return value;
    }
    // Near the target the 1/256 step can become too small to change a float, and the value would
    // stall short of it; nextafter then moves it by one float step. A glide from 0 to 1 starts
    // with a step of 0.0039.
    const float next = value + (target - value) / kGlideDivisor;
    return next != value ? next : std::nextafter(value, target);
}

} // namespace

// Any nonzero mode becomes 1, because mode_ indexes the two rows of kCabinetGain. It has to be set
// before the cabinets are designed, since the design lambda chooses its formula by it.
BassAmpEffectDsp::BassAmpEffectDsp(int mode) : mode_(mode == 0 ? 0 : 1) {
    ClearState_();
    makeCabinetModelFilters();
    // Tone filters for the default settings, so that the unit is usable before its edits arrive.
    CookToneFilters_(ReadToneSettings_());
}

// First-order shelf with gain g at DC and 1 at Nyquist. For a cut, t / g goes into the denominator
// instead of g * t into the numerator, which makes a cut the exact inverse of a boost of the same
// size.
Section BassAmpEffectDsp::LowShelf(double hz, double db) {
    const double g = DbToGain(db);
    const double t = std::tan(kPi * hz / kRate);
    if (g >= 1.0) {
        return ToFloat((1.0 + g * t) / (1.0 + t), -(1.0 - g * t) / (1.0 + t), 0.0, -(1.0 - t) / (1.0 + t),
                       0.0);
    }
    const double tp = t / g;
    return ToFloat((1.0 + t) / (1.0 + tp), -(1.0 - t) / (1.0 + tp), 0.0, -(1.0 - tp) / (1.0 + tp), 0.0);
}

Section BassAmpEffectDsp::HighShelf(double hz, double db) {
    const double g = DbToGain(db);
    // The complementary angle turns the low shelf into its mirror: the gain is 1 at DC and g at
    // Nyquist, with the sign of the first-order terms reversed to match.
    const double t = std::tan(kPi / 2.0 - kPi * hz / kRate);
    if (g >= 1.0) {
        return ToFloat((1.0 + g * t) / (1.0 + t), (1.0 - g * t) / (1.0 + t), 0.0, (1.0 - t) / (1.0 + t), 0.0);
    }
    const double tp = t / g;
    return ToFloat((1.0 + t) / (1.0 + tp), (1.0 - t) / (1.0 + tp), 0.0, (1.0 - tp) / (1.0 + tp), 0.0);
}

// Gain is g at the centre and 1 at DC and Nyquist. Both q and bandwidthFactor divide the angle,
// and neither may be zero. At 0 dB the numerator equals the denominator, so the section passes the
// signal at unit gain though its poles remain.
Section BassAmpEffectDsp::Peak(double hz, double q, double db, double bandwidthFactor) {
    const double w = 2.0 * kPi * hz / kRate;
    const double t = std::tan(std::min(w / (2.0 * q * bandwidthFactor), kMaxPeakAngle));
    const double g = DbToGain(db);
    const double c = -2.0 * std::cos(w);
    if (g >= 1.0) {
        const double d = 1.0 + t;
        return ToFloat((1.0 + g * t) / d, c / d, (1.0 - g * t) / d, c / d, (1.0 - t) / d);
    }
    const double d = 1.0 + t / g;
    return ToFloat((1.0 + t) / d, c / d, (1.0 - t) / d, c / d, (1.0 - t / g) / d);
}

Section BassAmpEffectDsp::CabinetSection(double hz, double bandwidth, double db) {
    if (db == 0.0) {
        return {};
    }
    const double w = 2.0 * kPi * hz / kRate;
    const double g = DbToGain(db);
    // Scaling by g for a cut keeps cut and boost mirror images, as in
    // AllpassPeakingSection::Design, whose arithmetic this repeats. A larger value gives a
    // narrower band, because sin w / (2a) is the tangent of half the bandwidth.
    const double a = bandwidth * (db < 0.0 ? g : 1.0);
    const double s = std::sin(w);
    const double c = (s - 2.0 * a) / (s + 2.0 * a);
    const double a1 = -4.0 * a * std::cos(w) / (s + 2.0 * a);
    const double half = (g - 1.0) * (1.0 + c) / 2.0;
    return ToFloat(1.0 + half, a1, -c - half, a1, -c);
}

// Designs every model up front, so that changing the cabinet during playback only selects another
// entry. The result depends on mode_ and the tables, not on the edits.
void BassAmpEffectDsp::makeCabinetModelFilters() {
    auto design = [this](int row, int model) -> Section {
        const double db = kCabinetDb[row][model];
        // A flat entry becomes the plain pass-through section in both modes; Peak would otherwise
        // return one with poles that merely cancel.
        if (db == 0.0) {
            return {};
        }
        if (mode_ == 0) {
            return CabinetSection(kCabinetHz[row][model], kCabinetWidth[row][model], db);
        }
        return Peak(kCabinetHz[row][model], kCabinetWidth[row][model], db, kWideBandwidthFactor);
    };
    for (int model = 0; model < kCabinetCount; ++model) {
        Cabinet& cabinet = cabinets_[static_cast<std::size_t>(model)];
        cabinet.fill(Section{});
        int firstDesigned = 0;
        if (model >= kFirstBaseModel) {
            const auto& set = kBaseSets[kBaseSetOfModel[model - kFirstBaseModel]];
            const int taken = TakesTwoBaseSections(model) ? 2 : 3;
            for (int s = 0; s < taken; ++s) {
                cabinet[static_cast<std::size_t>(s)] = set[s];
            }
            firstDesigned = taken;
        }
        // Fills the rows the base set left open. Model 3 copies two sections of set 2 and designs
        // rows 2 to 5, model 4 copies three of set 1 and designs rows 3 to 5, and models 0 to 2
        // design all six.
        for (int row = firstDesigned; row < kDesignRows; ++row) {
            cabinet[static_cast<std::size_t>(row)] = design(row, model);
        }
    }
}

BassAmpEffectDsp::ToneSettings BassAmpEffectDsp::ReadToneSettings_() const {
    ToneSettings settings;
    settings.ampType = ampType_.load(std::memory_order_relaxed);
    settings.midSelect = midSelect_.load(std::memory_order_relaxed);
    // Only the side of the midpoint matters here: an edit of 63 gives 0.496 and selects the cut
    // design, 64 gives 0.504 and selects the boost. How far the control is turned travels
    // separately as the blend, so most movements need no redesign.
    settings.bassBoost = bass_.load(std::memory_order_relaxed) >= 0.5f;
    settings.middleBoost = middle_.load(std::memory_order_relaxed) >= 0.5f;
    settings.trebleBoost = treble_.load(std::memory_order_relaxed) >= 0.5f;
    return settings;
}

// Expects settings whose type and mid select are already in table range, as SetParameter stores
// them. Filter histories are left alone, so the new coefficients continue from the running signal.
void BassAmpEffectDsp::CookToneFilters_(const ToneSettings& settings) {
    const int type = settings.ampType;
    const AmpRow& amp = kAmps[type];
    filters_[kBassShelf] = LowShelf(amp.bassHz, settings.bassBoost ? amp.bassBoostDb : amp.bassCutDb);
    filters_[kTrebleShelf] =
        HighShelf(amp.trebleHz, settings.trebleBoost ? amp.trebleBoostDb : amp.trebleCutDb);
    const PeakSpec& mid = kMid[type][settings.middleBoost ? 1 : 0][settings.midSelect];
    filters_[kMidPeak] = Peak(mid.hz, mid.q, mid.db);
    // Peak 1 of the "CLASSIC" type follows the mid-frequency select.
    const PeakSpec& first = type == kClassicAmpType ? kClassicVoicing[settings.midSelect] : kVoicing[type][0];
    const PeakSpec& second = kVoicing[type][1];
    filters_[kVoicing1] = Peak(first.hz, first.q, first.db);
    filters_[kVoicing2] = Peak(second.hz, second.q, second.db);
    // Recording the settings is what stops Process from designing the same filters again on the
    // next block.
    cooked_ = settings;
}

// Touches no filter or history, only atomics that Process picks up at its next block. Out-of-range
// values are clamped, unknown ids are ignored, and the result is 0 in each case.
int BassAmpEffectDsp::SetParameter(int id, int rawValue) {
    const int value = ClampEdit(rawValue);
    const float v = static_cast<float>(value) / static_cast<float>(kMaxEditValue);
    // Distance from the midpoint, 1 at both ends. With 127 steps it never reaches 0: edits 63 and
    // 64 both give about 0.008.
    const float blend = std::fabs(2.0f * v - 1.0f);
    switch (id) {
    case kAmpSwitch:
        ampOn_.store(v != 0.0f, std::memory_order_relaxed);
        break;
    case kAmpType: {
        const int type = TruncatedIndex(value, kAmpTypeCount - 1);
        ampType_.store(type, std::memory_order_relaxed);
        break;
    }
    case kCabinetType: {
        const int type = TruncatedIndex(value, kCabinetCount - 1);
        cabinetType_.store(type, std::memory_order_relaxed);
        // The flag follows the model number with release order, so a Process that sees the flag
        // also sees the new model. Raised first, it could be used up while the old model is still
        // read, leaving the new one to start on foreign history.
        cabinetChanged_.store(true, std::memory_order_release);
        break;
    }
    case kVolume:
        volumeTarget_.store(kVolumeBase + static_cast<float>(value) * kVolumeStep, std::memory_order_relaxed);
        break;
    case kBass:
        bass_.store(v, std::memory_order_relaxed);
        bassBlend_.store(blend, std::memory_order_relaxed);
        break;
    case kMiddle:
        middle_.store(v, std::memory_order_relaxed);
        middleBlend_.store(blend, std::memory_order_relaxed);
        break;
    case kLevel:
        levelSelect_.store(static_cast<int>(std::lround(value * 5.0 / kMaxEditValue)),
                           std::memory_order_relaxed);
        break;
    case kTreble:
        treble_.store(v, std::memory_order_relaxed);
        trebleBlend_.store(blend, std::memory_order_relaxed);
        break;
    case kPresence:
        // Squaring gives finer control at the low end: an edit of 64 yields about 0.25 rather than
        // 0.5.
        presence_.store(v * v, std::memory_order_relaxed);
        break;
    case kCabinetMix:
        cabinetMixTarget_.store(v, std::memory_order_relaxed);
        break;
    case kMidSelect: {
        midSelect_.store(TruncatedIndex(value, 4), std::memory_order_relaxed);
        const float middle = middle_.load(std::memory_order_relaxed);
        middleBlend_.store(std::fabs(2.0f * middle - 1.0f), std::memory_order_relaxed);
        break;
    }
    default:
        break;
    }
    return 0;
}

void BassAmpEffectDsp::ClearState_() {
    filterState_ = {};
    cabinetState_ = {};
    presencePrevious_ = {};
}

// Clears the histories and puts the glides straight on their targets, so nothing fades in after a
// reset. Stored edits and designed filters are kept.
void BassAmpEffectDsp::Reset() {
    ClearState_();
    volume_ = volumeTarget_.load(std::memory_order_relaxed);
    wet_ = 1.0f;
    dry_ = 0.0f;
    cabinetMix_ = cabinetMixTarget_.load(std::memory_order_relaxed);
}

void BassAmpEffectDsp::HandleEvent(int code) {
    if (code == kEventReset || code == kEventAlternateReset) {
        Reset();
    }
}

// Needs two channel pointers with at least `frames` samples each, and overwrites them with the
// result.
void BassAmpEffectDsp::Process(float** channels, unsigned frames) {
    // The old model's history means nothing to the new coefficients and could ring through them.
    // The exchange both tests and lowers the flag, so one change clears the history once.
    if (cabinetChanged_.exchange(false, std::memory_order_acquire)) {
        cabinetState_ = {};
    }
    // One reading of the edits per block: the filters, the amp type and its gain all follow it.
    const ToneSettings tone = ReadToneSettings_();
    if (!(tone == cooked_)) {
        CookToneFilters_(tone);
    }
    const std::array<Section, kFilterCount>& filters = filters_;
    const bool ampOn = ampOn_.load(std::memory_order_relaxed);
    const bool direct = tone.ampType == kDirectAmpType;
    const int cabinetType = cabinetType_.load(std::memory_order_relaxed);
    const Cabinet& cabinet = cabinets_[static_cast<std::size_t>(cabinetType)];
    const float bassBlend = bassBlend_.load(std::memory_order_relaxed);
    const float middleBlend = middleBlend_.load(std::memory_order_relaxed);
    const float trebleBlend = trebleBlend_.load(std::memory_order_relaxed);
    const float preGain = kAmps[tone.ampType].preGain;
    const float cabinetGain = kCabinetGain[mode_][cabinetType];
    const float presence = presence_.load(std::memory_order_relaxed);
    const float level = kLevelTable[levelSelect_.load(std::memory_order_relaxed)];
    const float volumeTarget = volumeTarget_.load(std::memory_order_relaxed);
    const float cabinetMixTarget = cabinetMixTarget_.load(std::memory_order_relaxed);
    const float cabinetBoost = mode_ == 1 ? kModeOneCabinetBoost : 1.0f;

    DueMessageReader messages(midiMessages_);
    // The stages run one after the other over a chunk of frames, both channels side by side, so each
    // section waits only on its own previous output. While messages wait, a chunk is one frame, so a
    // reset is taken at its frame.
    std::array<float, kChunkFrames> mix, wet, dry, volume;
    std::array<std::array<float, kChunkFrames>, 2> x, t;
    for (unsigned i = 0; i < frames;) {
        unsigned n = std::min<unsigned>(kChunkFrames, frames - i);
        if (messages.HasPending()) {
            // A due message is handled before this frame's glides and filters run, so the frame
            // already starts from the cleared state.
            if (messages.TakeDue(i)) {
                HandleEvent(kEventReset);
            }
            n = 1;
        }
        for (unsigned k = 0; k < n; ++k) {
            cabinetMix_ = Glide(cabinetMix_, cabinetMixTarget);
            wet_ = Glide(wet_, 1.0f);
            dry_ = Glide(dry_, 0.0f);
            // With the amp off the volume is not used and its glide stands still; it resumes from
            // the same value when the amp returns.
            if (ampOn) {
                volume_ = Glide(volume_, volumeTarget);
            }
            mix[k] = cabinetMix_;
            wet[k] = wet_;
            dry[k] = dry_;
            volume[k] = volume_;
        }
        float* const out[2] = {channels[0] + i, channels[1] + i};
        for (std::size_t c = 0; c < 2; ++c) {
            std::copy_n(out[c], n, x[c].data());
        }
        // The states are taken by value and handed back, so the caller must store them or the
        // history is lost. Each input sample is read before the output at the same place is
        // written, which lets `in` and `result` be the same buffer.
        auto section = [&](std::array<ambiencefx::SectionState, 2> states, const Section& coefficients,
                           const std::array<std::array<float, kChunkFrames>, 2>& in,
                           std::array<std::array<float, kChunkFrames>, 2>& result) {
            for (unsigned k = 0; k < n; ++k) {
                result[0][k] = states[0].Run(coefficients, in[0][k]);
                result[1][k] = states[1].Run(coefficients, in[1][k]);
            }
            return states;
        };
        auto filterSection = [&](Filter f, const std::array<std::array<float, kChunkFrames>, 2>& in,
                                 std::array<std::array<float, kChunkFrames>, 2>& result) {
            const auto states = section({filterState_[0][f], filterState_[1][f]}, filters[f], in, result);
            filterState_[0][f] = states[0];
            filterState_[1][f] = states[1];
        };
        if (ampOn) {
            // The filters run in series, each mixed with its own input by its blend. A 15 dB bass
            // boost has a gain of 5.62 at DC; at a blend of 0.5 the result is 1 + 4.62 * 0.5 =
            // 3.31, about 10.4 dB.
            for (const auto& [f, blend] : {std::pair{kBassShelf, bassBlend}, std::pair{kMidPeak, middleBlend},
                                           std::pair{kTrebleShelf, trebleBlend}}) {
                filterSection(f, x, t);
                for (std::size_t c = 0; c < 2; ++c) {
                    for (unsigned k = 0; k < n; ++k) {
                        x[c][k] += (t[c][k] - x[c][k]) * blend;
                    }
                }
            }
        }
        // Depends on the amp type alone, so the direct type bypasses the cabinet even with the amp
        // switched off.
        if (!direct) {
            if (ampOn) {
                for (std::size_t c = 0; c < 2; ++c) {
                    for (unsigned k = 0; k < n; ++k) {
                        t[c][k] = x[c][k] * preGain;
                    }
                }
                // The first peak works in place and the second writes back to x, which makes the
                // voiced signal the uncabineted side of the mix below.
                filterSection(kVoicing1, t, t);
                filterSection(kVoicing2, t, x);
            }
            for (std::size_t c = 0; c < 2; ++c) {
                for (unsigned k = 0; k < n; ++k) {
                    t[c][k] = x[c][k] * cabinetGain;
                }
            }
            // The sections run in series, each fed by the one before, and pass-through sections
            // run too.
            for (std::size_t s = 0; s < static_cast<std::size_t>(kCabinetSections); ++s) {
                const auto states = section({cabinetState_[0][s], cabinetState_[1][s]}, cabinet[s], t, t);
                cabinetState_[0][s] = states[0];
                cabinetState_[1][s] = states[1];
            }
            for (std::size_t c = 0; c < 2; ++c) {
                for (unsigned k = 0; k < n; ++k) {
                    // At a mix of 0 the signal stays as it was, without the cabinet gain or boost.
                    x[c][k] = t[c][k] * mix[k] * cabinetBoost + x[c][k] * (1.0f - mix[k]);
                }
                if (ampOn) {
                    for (unsigned k = 0; k < n; ++k) {
                        // Presence adds a share of the step from the previous sample, leaving DC
                        // alone and raising Nyquist by up to a factor of 3. The stored sample must
                        // be the one before this emphasis; storing the result would turn it into
                        // feedback.
                        const float previous = presencePrevious_[c];
                        presencePrevious_[c] = x[c][k];
                        x[c][k] += (x[c][k] - previous) * presence;
                    }
                }
            }
        }
        for (std::size_t c = 0; c < 2; ++c) {
            for (unsigned k = 0; k < n; ++k) {
                float y = x[c][k];
                if (ampOn) {
                    // The saturator (2 - |u|) u rises to its peak of 1 at |u| = 1; beyond that it would
                    // fold back and grow without bound, so the drive is limited to the rising part.
                    const float u = std::clamp(y * volume[k], -1.0f, 1.0f);
                    // A drive of 0.5 gives 1.5 * 0.5 = 0.75 before the level. The output magnitude
                    // cannot exceed the level factor, 2.2 at most.
                    y = (2.0f - std::fabs(u)) * u * level;
                }
                // The output buffer still holds the untouched input at this point, which serves as
                // the dry signal.
                out[c][k] = wet[k] * y + dry[k] * out[c][k];
            }
        }
        i += n;
    }
    // Done once per block, which is enough to let decaying histories end in exact zeros.
    for (std::size_t c = 0; c < 2; ++c) {
        for (auto& s : filterState_[c]) {
            s.Flush();
        }
        for (auto& s : cabinetState_[c]) {
            s.Flush();
        }
        FlushTinyInPlace(presencePrevious_[c]);
    }
}

// Formats the value as given, without the clamp SetParameter applies, so the name lookups check
// their own range.
std::string BassAmpEffectDsp::GetParameterValueExpression(int position, int value) {
    const double v = static_cast<double>(value) / kMaxEditValue;
    switch (position) {
    case 0:
        return std::to_string(static_cast<int>(v + 0.5));
    case 1: {
        // The wider type keeps the product from overflowing for large values. An edit of 200 gives
        // 1400 / 127 = 11, past the last type, and reads "NONE".
        const long long type = static_cast<long long>(value) * (kAmpTypeCount - 1) / kMaxEditValue;
        return type >= 0 && type < kAmpTypeCount ? kAmps[type].name : "NONE";
    }
    case 2: {
        const long long type = static_cast<long long>(value) * (kCabinetCount - 1) / kMaxEditValue;
        return type >= 0 && type < kCabinetCount ? kCabinetNames[type] : "NONE";
    }
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
        // Percentage cut to a whole number: 64 shows 50, 126 shows 99 and only 127 shows 100.
        return std::to_string(static_cast<long long>(value) * 100 / kMaxEditValue);
    case 9:
        return v >= 0.5 ? "ON" : "OFF";
    case 10:
        return std::to_string(static_cast<long long>(value) * 4 / kMaxEditValue);
    default:
        return std::to_string(value);
    }
}

} // namespace vesk::bramel::effect
