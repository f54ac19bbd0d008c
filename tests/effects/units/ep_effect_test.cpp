// Electric-piano panel, cabinet and the "EP Effect" composite: panel shelf responses, tremolo types and
// depth, parameter folding, cabinet mix and type mapping, drive shaper limits, forwarding.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "core/midi/MidiMessage.h"
#include "effects/units/OrvaneFxEPCabinet.h"
#include "effects/units/OrvaneFxEPEffect.h"
#include "effects/units/OrvaneFxEPPanel.h"
#include "tests/support/EffectHarness.h"

namespace {

using namespace vesk::bramel::effect;
using Cabinet = EPCabinetImpl::OrvaneFxEPCabinet;
using orvane::testsupport::MeasureGainDb;
using orvane::testsupport::ProcessInBlocks;
using Complex = std::complex<double>;

constexpr double kRate = 44100.0;
// The probes lie on both sides of the shelf corners, so the plateaus and the slopes between them
// are all compared.
const std::vector<double> kProbesHz = {25, 60, 120, 250, 500, 900, 2000, 4000, 9000, 15000};

Complex Z1(double hz) {
    return std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate);
}

// a1 carries the sign of the denominator, so the matching recursion subtracts a1 times the
// previous output. A stable low-pass pole therefore shows up as a negative a1.
Complex FirstOrder(double hz, double b0, double b1, double a1) {
    const Complex z = Z1(hz);
    return (b0 + b1 * z) / (1.0 + a1 * z);
}

// The panel's shelves from their design rules (low corner 200 Hz, high corner 600 Hz).
Complex PanelLowShelf(double hz, int value) {
    // The exponent is in decades, and 0.0375 of a decade is 0.75 dB per step, with 64 as the
    // neutral value. At DC the cut branch gives 0.028096735 * g / 0.028096735 = g, and at Nyquist
    // it gives 1.
    const double g = std::pow(10.0, (value - 64) * 0.0375);
    if (g <= 1.0)
        return FirstOrder(hz, (0.028096735 * g + 1.9719033) / 2, (0.028096735 * g - 1.9719033) / 2,
                          -0.97190326);
    // A boost is the exact reciprocal of the cut by the same amount, with numerator and
    // denominator swapped. Settings equally far above and below 64 would therefore cancel, and the
    // pole rather than the zero moves with the gain.
    const double gi = 1.0 / g, d = 0.028096735 * gi + 1.9719033;
    return FirstOrder(hz, 2 / d, -0.97190326 * 2 / d, (0.028096735 * gi - 1.9719033) / d);
}

Complex PanelHighShelf(double hz, int value) {
    // This is the mirror image of the low shelf: the gain now sits on the Nyquist term, so DC
    // gives 0.08202934 / 0.08202934 = 1 and Nyquist gives g. At 64 both coefficient pairs agree
    // and the shelf is the identity.
    const double g = std::pow(10.0, (value - 64) * 0.0375);
    if (g <= 1.0)
        return FirstOrder(hz, (0.08202934 + 1.9179707 * g) / 2, (0.08202934 - 1.9179707 * g) / 2,
                          -0.91797066);
    const double gi = 1.0 / g, d = 0.08202934 + 1.9179707 * gi;
    return FirstOrder(hz, 2 / d, -0.91797066 * 2 / d, (0.08202934 - 1.9179707 * gi) / d);
}

double Db(Complex h) {
    return 20.0 * std::log10(std::abs(h));
}

// ---- panel ----

struct ShelfSetting {
    int panelType; // edit value for id 2
    int low, high;
    // GoogleTest finds this friend by argument-dependent lookup and uses it to name the setting
    // when a case fails, instead of dumping raw bytes.
    friend void PrintTo(const ShelfSetting& s, std::ostream* os) {
        *os << "panel " << s.panelType << " low " << s.low << " high " << s.high;
    }
};

class PanelShelves : public ::testing::TestWithParam<ShelfSetting> {};

TEST_P(PanelShelves, MatchTheirFormulasWithinATenthOfADecibel) {
    const ShelfSetting s = GetParam();
    for (double hz : kProbesHz) {
        // A fresh panel for each probe keeps the filter tail of one tone out of the measurement of
        // the next.
        OrvaneFxEPPanel panel;
        panel.SetParameter(2, s.panelType);
        panel.SetParameter(3, s.low);
        panel.SetParameter(4, s.high);
        panel.SetParameter(5, 0); // tremolo off
        panel.Reset();
        // The filters run in series, so their complex responses multiply and their decibels add.
        Complex h = PanelLowShelf(hz, s.low) * PanelHighShelf(hz, s.high);
        // Below 64 the panel is not the reed, and a further first-order filter comes in. Its zero
        // is at DC, its gain at Nyquist is 2 * 0.98872989 / 1.97745979 = 1, and its corner is near
        // 160 Hz.
        if (s.panelType < 64)
            h *= FirstOrder(hz, 0.98872989, -0.98872989, -0.97745979); // the tine's low-cut
        // The tone is measured at 0.001 because the full boost of 47.25 dB is a factor of about
        // 230, which brings it to only 0.23.
        EXPECT_NEAR(MeasureGainDb(panel, hz, 0.001, 44100, 44100), Db(h), 0.1) << hz << " Hz";
    }
}

// The first setting has both shelves flat, the next two put them at opposite extremes, and the
// last is the one that includes the low-cut, with 19.5 dB of low boost and 18 dB of high cut.
INSTANTIATE_TEST_SUITE_P(Settings, PanelShelves,
                         ::testing::Values(ShelfSetting{127, 64, 64}, ShelfSetting{127, 127, 0},
                                           ShelfSetting{127, 0, 127}, ShelfSetting{0, 90, 40}));

TEST(Panel, ShelfExtremesReachTheirGains) {
    // 47.25 dB of low boost and 48 dB of cut at DC; the high shelf likewise at Nyquist.
    EXPECT_NEAR(Db(PanelLowShelf(0.001, 127)), 47.25, 0.01);
    // This test checks the reference formulas themselves, not the panel, so a slip in them shows
    // here before it misleads the comparison above. 0.001 Hz stands in for DC and 22050 Hz is
    // exactly Nyquist.
    EXPECT_NEAR(Db(PanelLowShelf(0.001, 0)), -48.0, 0.01);
    EXPECT_NEAR(Db(PanelHighShelf(22050, 127)), 47.25, 0.01);
    EXPECT_NEAR(Db(PanelLowShelf(5000, 64)), 0.0, 1e-5);
}

TEST(Panel, SetParameterFoldsAndQuantizes) {
    OrvaneFxEPPanel panel;
    EXPECT_EQ(panel.SetParameter(2, 63), 0);
    EXPECT_EQ(panel.SetParameter(2, 64), 1);
    // The three tremolo types are split by rounding value * 2 / 127: 31 gives 0.49 and becomes 0,
    // 32 gives 0.504 and becomes 1, 95 gives 1.496 and 96 gives 1.51. The middle type thus covers
    // 32 to 95.
    EXPECT_EQ(panel.SetParameter(5, 31), 0);
    EXPECT_EQ(panel.SetParameter(5, 32), 1);
    EXPECT_EQ(panel.SetParameter(5, 95), 1);
    EXPECT_EQ(panel.SetParameter(5, 96), 2);
    // 130 - 128 = 2, so shelf values wrap, while the unhandled id 8 returns its argument.
    EXPECT_EQ(panel.SetParameter(3, 130), 2);
    EXPECT_EQ(panel.SetParameter(8, 77), 77);
}

TEST(Panel, TremoloRateFollowsTheSpeedCurve) {
    EXPECT_NEAR(OrvaneFxEPPanel::TremoloRateHz(0), 0.3, 1e-9);
    // A straight line between the end points would give 7.41 Hz at 64. The curve lies below it,
    // which leaves finer control over slow rates.
    EXPECT_NEAR(OrvaneFxEPPanel::TremoloRateHz(64), 6.07, 0.01);
    EXPECT_NEAR(OrvaneFxEPPanel::TremoloRateHz(127), 14.4, 1e-6);
}

// Reed panel, flat shelves, a steady input: the output is the tremolo gain itself.
std::vector<float> TremoloGain(int type, int depth, int speed, std::vector<float>* right = nullptr) {
    OrvaneFxEPPanel panel;
    panel.SetParameter(2, 127);
    panel.SetParameter(5, type);
    panel.SetParameter(6, depth);
    panel.SetParameter(7, speed);
    panel.Reset();
    // A high tone passes the flat shelves unchanged; its peaks trace the gain.
    std::vector<float> l(3 * 44100), r;
    // Alternating +1 and -1 is a tone at Nyquist with full magnitude on every sample, so after
    // fabs each sample is the gain at that moment.
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = (i % 2) ? 1.0f : -1.0f;
    r = l;
    ProcessInBlocks(panel, l, r);
    for (auto* v : {&l, &r})
        for (float& x : *v)
            x = std::fabs(x);
    if (right)
        *right = r;
    return l;
}

TEST(Panel, MonoTremoloAtDepthZeroKeepsTheLevel) {
    const auto g = TremoloGain(64, 0, 64);
    // The odd step makes the checks alternate between the positive and the negative samples of the
    // tone.
    for (std::size_t i = 1000; i < g.size(); i += 97)
        ASSERT_NEAR(g[i], 1.0f, 1e-3) << i;
}

TEST(Panel, MonoTremoloAtFullDepthSwingsBetween064And16) {
    const auto g = TremoloGain(64, 127, 64);
    // At speed 64 one cycle takes about 44100 / 6.07 = 7265 samples, so the stretch after the
    // first 5000 holds some 17 cycles and both extremes are met.
    const auto [lo, hi] = std::minmax_element(g.begin() + 5000, g.end());
    EXPECT_NEAR(*lo, 0.64f, 0.01f);
    EXPECT_NEAR(*hi, 1.6f, 0.01f);
}

TEST(Panel, StereoTremoloMovesTheChannelsInOppositePhase) {
    std::vector<float> right;
    const auto left = TremoloGain(127, 127, 40, &right);
    // Correlation of the two gain curves is clearly negative.
    double ml = 0, mr = 0;
    const std::size_t from = 20000;
    const std::size_t n = left.size() - from;
    for (std::size_t i = from; i < left.size(); ++i)
        ml += left[i], mr += right[i];
    ml /= static_cast<double>(n), mr /= static_cast<double>(n);
    // This is the normalised correlation: the covariance divided by the root of the product of
    // both variances. The means must come off first, because both gains are positive and would
    // otherwise look alike. Exact mirror images would give -1, and the limit of -0.5 leaves room
    // for curves that are not symmetric.
    double c = 0, vl = 0, vr = 0;
    for (std::size_t i = from; i < left.size(); ++i) {
        c += (left[i] - ml) * (right[i] - mr);
        vl += (left[i] - ml) * (left[i] - ml);
        vr += (right[i] - mr) * (right[i] - mr);
    }
    EXPECT_LT(c / std::sqrt(vl * vr), -0.5);
}

TEST(Panel, TremoloOffPassesTheFilteredSignal) {
    // Depth and speed are at their maximum, so a gain of 1 shows that type 0 ignores both.
    const auto g = TremoloGain(0, 127, 127);
    for (std::size_t i = 1000; i < g.size(); i += 101)
        ASSERT_NEAR(g[i], 1.0f, 1e-3);
}

TEST(Panel, SwitchingToReedResetsTheUnit) {
    OrvaneFxEPPanel panel;
    panel.SetParameter(5, 0);
    // At full boost the shelf's pole is about 0.99988, a decay over some 8000 samples. The charge
    // built up below could not fade by itself before the single zero sample is read.
    panel.SetParameter(3, 127);
    panel.Reset();
    std::vector<float> l(2000, 0.5f), r(2000, 0.5f);
    ProcessInBlocks(panel, l, r);
    EXPECT_EQ(panel.SetParameter(2, 64), 1);
    std::vector<float> a(1, 0.0f), b(1, 0.0f);
    ProcessInBlocks(panel, a, b);
    EXPECT_EQ(a[0], 0.0f); // the charged low shelf was cleared
}

// ---- cabinet ----

TEST(Cabinet, MixZeroIsTheIdentity) {
    Cabinet cab;
    cab.SetParameter(4, 0);
    // The mix is set before the reset so that it starts at 0. The full drive makes even a small
    // leak of the wet path visible, and the comparisons are exact, so the dry signal may not even
    // be rounded.
    cab.SetParameter(3, 127);
    cab.Reset();
    std::vector<float> l(5000), r(5000);
    for (std::size_t i = 0; i < l.size(); ++i)
        l[i] = std::sin(0.02f * i), r[i] = 0.5f * std::sin(0.3f * i);
    const auto inL = l, inR = r;
    ProcessInBlocks(cab, l, r, 300);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
}

TEST(Cabinet, TypeMappingFollowsTheQuantizer) {
    struct Case {
        int value, type;
    };
    // These values sit on both sides of each border, 31/32 and 95/96, which are the same borders
    // as for the panel's tremolo type.
    for (Case c :
         {Case{0, 0}, Case{31, 0}, Case{32, 1}, Case{40, 1}, Case{95, 1}, Case{96, 2}, Case{127, 2}}) {
        Cabinet cab;
        EXPECT_EQ(cab.SetParameter(2, c.value), c.type) << c.value;
    }
    Cabinet cab;
    EXPECT_EQ(cab.SetParameter(3, 200), 72);
    EXPECT_EQ(cab.SetParameter(5, 9), 9);
}

TEST(Cabinet, ShaperLimitsAndDriveGain) {
    // Full drive: r = 1, k = 0.5, compensation 10^(-0.3375).
    const float k = 0.25f + 0.75f / 3.0f;
    const float comp = static_cast<float>(std::pow(10.0, -0.45 * 0.75));
    // With k = 0.5 the curve levels off at 1 - 0.25 = 0.75, times the compensation of about 0.46,
    // or 0.345. An input of 1e5 shows that the limit is held however hard the shaper is driven,
    // and the next check that it is symmetric.
    EXPECT_NEAR(Cabinet::Shape(1e5f, 5.62f, k, comp), (1 - k * k) * comp, 1e-6);
    EXPECT_NEAR(Cabinet::Shape(-1e5f, 5.62f, k, comp), -(1 - k * k) * comp, 1e-6);
    // Drive 0: the shaper input is x * 0.355.
    const float g0 = static_cast<float>(std::pow(10.0, -0.45));
    const float s = 0.5f * g0;
    // s is 0.5 * 0.3548 = 0.1774, and 0.1774 * 1.8226 = 0.3233. With k = 0 this is the plain
    // parabola.
    EXPECT_NEAR(Cabinet::Shape(0.5f, g0, 0.0f, 1.0f), s * (2 - s), 1e-6);
}

// Second-order section y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 run backwards: its input from its output.
std::vector<double> UndoSection(const std::vector<double>& y, double b0, double b1, double b2, double a1,
                                double a2) {
    // The difference equation is solved for x[n], so b0 must not be 0, and the loop has to run
    // forwards because each step needs the two inputs found before it.
    std::vector<double> x(y.size());
    // Samples before the start count as 0, which is right only if the section was at rest when the
    // impulse arrived.
    auto at = [](const std::vector<double>& v, std::size_t n, std::size_t back) {
        return n >= back ? v[n - back] : 0.0;
    };
    for (std::size_t n = 0; n < y.size(); ++n)
        x[n] = (y[n] + a1 * at(y, n, 1) + a2 * at(y, n, 2) - b1 * at(x, n, 1) - b2 * at(x, n, 2)) / b0;
    return x;
}

// The unit's impulse response, fully wet at drive 0, with the DC blocker and both peaking sections
// undone from their design rules, gives back the speaker response of the type tap by tap.
TEST(Cabinet, ImpulseResponseCarriesTheSpeakerTable) {
    struct Case {
        int typeValue;
        // These values encode the centre frequency. A sine of 0.0028495130 is an angle that
        // corresponds to 20 Hz at 44100, and 4 * 0.9 times its cosine is 3.59999. The third type's
        // 0.061226297 corresponds to 430 Hz.
        double sinW, fourCosQ, gainDb, q;         // section A
        double boostDb, a1, a2;                   // section B
        std::vector<std::pair<int, double>> taps; // a few rows of the speaker table
    };
    const Case cases[] = {
        {0,
         0.0028495130,
         3.5999854,
         -6.5,
         0.9,
         5.0,
         -1.9805892,
         0.98147595,
         {{0, 0.0010333445}, {17, 0.00023557928}, {27, -0.2533717}, {53, 0.07898174}, {63, 0.0002465187}}},
        {64,
         0.0028495130,
         3.5999854,
         -4.0,
         0.9,
         4.5,
         -1.9824982,
         0.98322493,
         {{0, 0.001996762}, {25, -0.36804312}, {30, 0.18960027}, {49, 0.09044278}, {63, -0.00011190211}}},
        {127,
         0.061226297,
         7.984991,
         -6.5,
         2.0,
         8.0,
         -1.9775181,
         0.9783212,
         {{0, -0.003715181}, {16, 0.231574}, {34, -0.024802221}, {52, -0.036132004}, {63, 0.00011048822}}},
    };
    constexpr float kImpulse = 0.01f;
    for (const Case& c : cases) {
        Cabinet cab;
        cab.SetParameter(2, c.typeValue);
        cab.SetParameter(3, 0);
        cab.Reset();
        std::vector<float> l(Cabinet::kResponseLength), r(Cabinet::kResponseLength);
        l[0] = r[0] = kImpulse;
        // Blocks of 17 samples are shorter than the response, so the convolution has to carry its
        // history across block borders.
        ProcessInBlocks(cab, l, r, 17);
        EXPECT_EQ(l, r);
        // Section B: fixed poles, +boost peak.
        const double k = std::pow(10.0, c.boostDb / 20), h = (1 + c.a2) / 2, w = (1 - c.a2) / 2;
        std::vector<double> y(l.begin(), l.end());
        // h + w = 1 and h - w = a2, so a boost factor k of 1 would make numerator and denominator
        // equal and the section neutral. Only the w part is scaled, which lifts the centre and
        // leaves DC and Nyquist at 1.
        y = UndoSection(y, h + k * w, c.a1, h - k * w, c.a1, c.a2);
        // Section A: peaking cut.
        const double amp = std::pow(10.0, c.gainDb / 20), g = 2 * c.q * amp + c.sinW;
        const double d = (c.sinW - 2 * c.q * amp) / g, e = (amp - 1) / 2 * (1 + d),
                     b1 = -c.fourCosQ * amp / g;
        // Numerator and denominator share the middle coefficient b1. With amp = 1, e becomes 0 and
        // the two sides are identical, so e alone carries the depth of the cut.
        y = UndoSection(y, 1 + e, b1, -(e + d), b1, -d);
        // DC blocker.
        std::vector<double> fir(y.size());
        // The blocker is y[n] = 0.9986605 * (x[n] - x[n-1]) + 0.9992934 * y[n-1]. Its inverse is a
        // running sum, which also gathers rounding errors, so it suits a response as short as this
        // one.
        for (std::size_t n = 0; n < y.size(); ++n)
            fir[n] = (n ? fir[n - 1] : 0.0) + (y[n] - (n ? 0.9992934 * y[n - 1] : 0.0)) / 0.9986605;
        // The shaper is not linear, but a lone impulse meets it at just one value. Dividing by
        // that value, about 0.0071, leaves the response itself.
        const double shaped = Cabinet::Shape(kImpulse, static_cast<float>(std::pow(10.0, -0.45)), 0.0f, 1.0f);
        const auto& table =
            Cabinet::Responses()[static_cast<std::size_t>(Cabinet::QuantizeType(c.typeValue))];
        for (int n = 0; n < Cabinet::kResponseLength; ++n)
            EXPECT_NEAR(fir[static_cast<std::size_t>(n)] / shaped, table[static_cast<std::size_t>(n)], 1e-5)
                << "type value " << c.typeValue << " tap " << n;
        // The loop above compares the unit with its own table and would still pass if the table
        // changed. These literal rows pin the table's contents.
        for (const auto& [n, tap] : c.taps) {
            EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(n)], static_cast<float>(tap)) << n;
            EXPECT_NEAR(fir[static_cast<std::size_t>(n)] / shaped, tap, 1e-5)
                << "type value " << c.typeValue << " tap " << n;
        }
    }
}

TEST(Cabinet, WetOutputIsAPlausibleSpeakerBand) {
    // Full wet, gentle drive: mid frequencies pass far better than the extreme top.
    for (int type : {0, 64, 127}) {
        // Two units are used so that the tail of one tone cannot disturb the other measurement.
        Cabinet mid, top;
        for (Cabinet* c : {&mid, &top}) {
            c->SetParameter(2, type);
            c->SetParameter(3, 0);
            c->Reset();
        }
        EXPECT_GT(MeasureGainDb(mid, 1000, 0.05), MeasureGainDb(top, 18000, 0.05) + 10.0) << type;
    }
}

TEST(Cabinet, IgnoresTimeConstantsAndEvents) {
    Cabinet cab;
    cab.Reset();
    std::vector<float> l(200, 0.3f), r(200, 0.3f);
    ProcessInBlocks(cab, l, r);
    cab.HandleEvent(5); // does nothing: the next sample continues the filters
    cab.UpdateTimeConstants(true);
    // The first sample after this can move by only 0.003 of the way from wet to dry. A jump would
    // give the dry value 0.3, and a reset would lose the filter state, so both would show in the
    // checks below.
    cab.SetParameter(4, 0);
    std::vector<float> a(1, 0.3f), b(1, 0.3f);
    ProcessInBlocks(cab, a, b);
    EXPECT_NEAR(a[0], l.back(), 0.02f); // mix glides at 0.003 per sample, no jump
    EXPECT_NE(a[0], 0.3f);
}

// ---- EP effect ----

TEST(EPEffect, TypeSelectsCabinetAndPanel) {
    struct Case {
        int value, cabinet, panel;
    };
    // 40 tells the two mappings apart: it is past the cabinet's border at 32 but below the panel's
    // at 64. The call returns the raw value, although the parts store their own type numbers.
    for (Case c : {Case{10, 0, 0}, Case{40, 1, 0}, Case{100, 2, 1}}) {
        OrvaneFxEPEffect fx;
        EXPECT_EQ(fx.SetParameter(2, c.value), c.value);
        EXPECT_EQ(fx.Cabinet().TypeValue(), c.cabinet);
        EXPECT_EQ(fx.Panel().PanelTypeValue(), c.panel);
    }
}

TEST(EPEffect, ForwardsEditValues) {
    OrvaneFxEPEffect fx;
    EXPECT_EQ(fx.SetParameter(5, 100), 2); // "Trem Type" -> panel tremolo type
    EXPECT_EQ(fx.Panel().TremoloTypeValue(), 2);
    fx.SetParameter(6, 127); // "TremSpeed" -> panel id 7
    // 4.5351473e-5 is 1 / 22050, so one cycle spans 2^32 counts. At 14.4 Hz the increment is about
    // 1402438, and 2^32 divided by that is 3062.5 samples, which equals 44100 / 14.4.
    EXPECT_EQ(fx.Panel().TremoloIncrement(),
              static_cast<std::int32_t>(OrvaneFxEPPanel::TremoloRateHz(127) * 4.5351473e-5 * 2147483647.0));
    EXPECT_EQ(fx.SetParameter(8, 0), 0); // "Cab SW" -> cabinet mix
    EXPECT_EQ(fx.Cabinet().MixValue(), 0);
    EXPECT_EQ(fx.SetParameter(9, 99), 99); // "Drive"
    EXPECT_EQ(fx.Cabinet().DriveValue(), 99);
    EXPECT_EQ(fx.SetParameter(10, 44), 44);
}

TEST(EPEffect, TimedResetMessagesDoNotResetIt) {
    OrvaneFxEPEffect withMessage, without;
    // Both units get the same history with a strongly boosted low shelf. The later input is
    // silence, so their output is nothing but the filter tail, and a reset in one of them would
    // make the exact comparison fail.
    for (OrvaneFxEPEffect* fx : {&withMessage, &without}) {
        fx->SetParameter(3, 127);
        fx->Reset();
        std::vector<float> l(3000, 0.4f), r(3000, 0.4f);
        ProcessInBlocks(*fx, l, r);
    }
    std::vector<vesk::morv::MidiMessage> messages;
    messages.emplace_back(0xF4, 0x03, 0, 0);
    withMessage.SetMidiMessages(messages);
    std::vector<float> a(64, 0.0f), b(64, 0.0f), c(64, 0.0f), d(64, 0.0f);
    ProcessInBlocks(withMessage, a, b);
    ProcessInBlocks(without, c, d);
    EXPECT_EQ(a, c);
}

} // namespace
