// The amplifier simulator and the DI/driver: the shared stress harness, the stages each switch skips,
// value texts, cabinet stability, and the driver's controls and mono distortion path.
#include "core/midi/MidiMessage.h"
#include "effects/framework/MultiEffectMask.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "effects/units/BassAmpEffectDsp.h"
#include "effects/units/SansAmpDistortion.h"
#include "tests/support/EffectHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vesk::bramel::effect;
using orvane::testsupport::EffectHarness;
using orvane::testsupport::EffectHarnessOptions;
using orvane::testsupport::ProcessInBlocks;

std::vector<float> Noise(std::size_t n, unsigned seed, float amplitude = 0.5f) {
    std::vector<float> v(n);
    unsigned x = seed;
    for (float& s : v) {
        x = x * 1664525u + 1013904223u;
        s = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

// ---- Amp simulator --------------------------------------------------------------------------------

class AmpMode : public ::testing::TestWithParam<int> {};

TEST_P(AmpMode, StaysBoundedUnderStress) {
    EffectHarnessOptions options;
    options.editIndexes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const int mode = GetParam();
    EffectHarness([mode] { return std::make_unique<BassAmpEffectDsp>(mode); }, options).RunAll();
}

TEST_P(AmpMode, EveryCabinetSectionIsStable) {
    BassAmpEffectDsp amp(GetParam());
    for (int model = 0; model < BassAmpEffectDsp::kCabinetCount; ++model) {
        const auto& cabinet = amp.CabinetModel(model);
        for (int s = 0; s < BassAmpEffectDsp::kCabinetSections; ++s) {
            const auto& c = cabinet[static_cast<std::size_t>(s)];
            // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
            EXPECT_LT(std::fabs(c.a2), 1.0f) << "model " << model << " section " << s;
            EXPECT_LT(std::fabs(c.a1), 1.0f + c.a2) << "model " << model << " section " << s;
        }
        const auto& last = cabinet[BassAmpEffectDsp::kCabinetSections - 1];
        EXPECT_EQ(last.b0, 1.0f);
        EXPECT_EQ(last.a1, 0.0f);
    }
}

TEST_P(AmpMode, SwitchedOffWithoutCabinetPassesTheInput) {
    BassAmpEffectDsp amp(GetParam());
    amp.SetParameter(BassAmpEffectDsp::kAmpSwitch, 0);
    amp.SetParameter(BassAmpEffectDsp::kCabinetMix, 0);
    amp.Reset();
    std::vector<float> l = Noise(5000, 1), r = Noise(5000, 2);
    const std::vector<float> l0 = l, r0 = r;
    ProcessInBlocks(amp, l, r, 256);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);

    // With the cabinet mixed in, the cabinet alone shapes the sound.
    amp.SetParameter(BassAmpEffectDsp::kCabinetType, 0);
    amp.SetParameter(BassAmpEffectDsp::kCabinetMix, 127);
    amp.Reset();
    l = l0;
    r = r0;
    ProcessInBlocks(amp, l, r, 256);
    EXPECT_NE(l, l0);
}

INSTANTIATE_TEST_SUITE_P(Modes, AmpMode, ::testing::Values(0, 1));

// Output of an amp with type "DI" and the given extra edit, for a fixed noise input.
std::vector<float> DirectAmpOutput(int id, int value) {
    BassAmpEffectDsp amp(0);
    const int edits[][2] = {{2, 127}, {3, 127}, {5, 42}, {6, 64}, {7, 64},
                            {8, 51},  {9, 64},  {10, 0}, {11, 0}};
    for (const auto& e : edits) {
        amp.SetParameter(e[0], e[1]);
    }
    amp.SetParameter(id, value);
    amp.Reset();
    std::vector<float> l = Noise(4000, 3, 0.3f), r = Noise(4000, 4, 0.3f);
    ProcessInBlocks(amp, l, r, 512);
    return l;
}

TEST(AmpSimulator, DirectTypeSkipsCabinetAndPresence) {
    const std::vector<float> plain = DirectAmpOutput(10, 0);
    EXPECT_EQ(DirectAmpOutput(BassAmpEffectDsp::kPresence, 127), plain);
    EXPECT_EQ(DirectAmpOutput(BassAmpEffectDsp::kCabinetMix, 127), plain);
    EXPECT_EQ(DirectAmpOutput(BassAmpEffectDsp::kCabinetType, 90), plain);
    // The saturator still works: a quiet input comes out close to (2 - |u|) u, u the input x volume.
    const std::vector<float> in = Noise(4000, 3, 0.3f);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double u = in[i] * (0.5 + 42 * 0.011811024);
        worst = std::max(worst, std::fabs(plain[i] - (2.0 - std::fabs(u)) * u));
    }
    EXPECT_LT(worst, 0.05); // the tone stack at 64 blends its filters in by only 0.008
}

TEST(AmpSimulator, ValueTexts) {
    struct Case {
        int position;
        int value;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0"},       {0, 64, "1"},          {0, 127, "1"},   {1, 0, "LA STUDIO"}, {1, 127, "DI"},
        {1, 100, "VALVE"}, {2, 0, "Studio 1x15"}, {3, 127, "100"}, {4, 64, "50"},       {6, 77, "77"},
        {9, 64, "ON"},     {9, 63, "OFF"},        {10, 127, "4"},  {10, 31, "0"},       {11, 5, "5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BassAmpEffectDsp::GetParameterValueExpression(c.position, c.value), c.text)
            << c.position << " " << c.value;
    }
    for (int v = 0; v <= 127; ++v) {
        EXPECT_NE(BassAmpEffectDsp::GetParameterValueExpression(2, v), "NONE");
    }
}

TEST(AmpSimulator, SlotShowsTheAmplifierTexts) {
    OrvaneMultiEffect slot{MultiEffectMask(0x10)};
    IParameter* param = slot.getParameterIF();
    int type = 17;
    param->setParameter(0, type);
    EXPECT_EQ(param->getValueExpression(0, 17), "Amp Simulator");
    EXPECT_EQ(param->getValueExpression(3, 127), "DI");
    EXPECT_EQ(param->getValueExpression(2, 0), "0");
}

TEST(AmpSimulator, ShelvesReachTheirGains) {
    const auto low = BassAmpEffectDsp::LowShelf(65, 15);
    EXPECT_NEAR((low.b0 + low.b1) / (1.0 + low.a1), std::pow(10.0, 0.75), 1e-2);
    EXPECT_NEAR((low.b0 - low.b1) / (1.0 - low.a1), 1.0, 1e-3);
    const auto cut = BassAmpEffectDsp::LowShelf(65, -15);
    EXPECT_NEAR((cut.b0 + cut.b1) / (1.0 + cut.a1), std::pow(10.0, -0.75), 1e-3);
    const auto high = BassAmpEffectDsp::HighShelf(2804, 15);
    EXPECT_NEAR((high.b0 - high.b1) / (1.0 - high.a1), std::pow(10.0, 0.75), 1e-2);
    EXPECT_NEAR((high.b0 + high.b1) / (1.0 + high.a1), 1.0, 1e-3);
    const auto peak = BassAmpEffectDsp::Peak(1000, 2, -12);
    EXPECT_NEAR((peak.b0 + peak.b1 + peak.b2) / (1.0 + peak.a1 + peak.a2), 1.0, 1e-3);
}

// ---- DI/Driver ------------------------------------------------------------------------------------

TEST(DIDriver, StaysBoundedUnderStress) {
    EffectHarnessOptions options;
    options.editIndexes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EffectHarness([] { return std::make_unique<SansAmpDistortion>(); }, options).RunAll();
}

// A new unit, before any edit reaches it, is heard: noise at -12 dB comes out at most 20 dB quieter, and
// its level is the full level "DRIVE" 0 gives; an internal level of 0 then silences it.
TEST(DIDriver, HeardOnItsOwnDefaultsBeforeAnyEdit) {
    SansAmpDistortion di;
    di.Reset();
    EXPECT_FLOAT_EQ(di.Level(), 1.0f);
    std::vector<float> l = Noise(44100, 5, 0.25f), r = Noise(44100, 6, 0.25f);
    const std::vector<float> input = l;
    ProcessInBlocks(di, l, r, 512);
    double in = 0.0, out = 0.0;
    for (std::size_t i = 22050; i < l.size(); ++i) {
        in += static_cast<double>(input[i]) * input[i];
        out += static_cast<double>(l[i]) * l[i];
    }
    EXPECT_GT(10.0 * std::log10(out / in), -20.0);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(l[i]) && std::fabs(l[i]) <= 1.0f) << i;
    }
    di.SetParameter(SansAmpDistortion::kEditInternal, 127);
    di.SetParameter(11, 0); // "Level"
    l = Noise(3000, 5);
    r = Noise(3000, 6);
    ProcessInBlocks(di, l, r, 512);
    EXPECT_EQ(l, std::vector<float>(3000, 0.0f));
}

// A slot hands the unit its edit values whenever it makes the type current, so the level is always set
// there: with the slot's edits untouched, at 64 each (the effect benchmark's) and at 100 each, a noise
// input at -12 dB comes out at most 20 dB quieter.
TEST(DIDriver, SoundsInASlotWithTheSlotsEdits) {
    for (const int edit : {-1, 64, 100}) {
        SCOPED_TRACE(edit);
        OrvaneMultiEffect slot{MultiEffectMask(0x10)};
        slot.SetSampleRate(44100.0f);
        IParameter* param = slot.getParameterIF();
        int value = 36;
        param->setParameter(0, value);
        for (int i = 2; i <= 11 && edit >= 0; ++i) {
            value = edit;
            param->setParameter(i, value);
        }
        slot.Reset();
        std::vector<float> l = Noise(256 * 172, 11, 0.25f), r = Noise(256 * 172, 12, 0.25f);
        double in = 0.0, out = 0.0;
        for (std::size_t i = 22050; i < l.size(); ++i) {
            in += static_cast<double>(l[i]) * l[i];
        }
        for (std::size_t start = 0; start < l.size(); start += 256) {
            float* channels[2] = {l.data() + start, r.data() + start};
            slot.ProcessReplacing(channels, 256);
        }
        for (std::size_t i = 22050; i < l.size(); ++i) {
            out += static_cast<double>(l[i]) * l[i];
        }
        EXPECT_GT(10.0 * std::log10(out / in), -20.0);
    }
}

TEST(DIDriver, DriveAndInternalEdits) {
    SansAmpDistortion di;
    di.SetParameter(SansAmpDistortion::kDrive, 127);
    EXPECT_FLOAT_EQ(di.Drive(), 1.0f);
    EXPECT_FLOAT_EQ(di.InputGain(), 1.0f);
    EXPECT_NEAR(di.Level(), 0.7f, 1e-6);
    di.SetParameter(SansAmpDistortion::kDrive, 0);
    EXPECT_FLOAT_EQ(di.Drive(), 0.5f);
    EXPECT_NEAR(di.InputGain(), 0.16f, 1e-6);
    EXPECT_FLOAT_EQ(di.Level(), 1.0f);

    // Internal edits act only while "Edit Internal" is on (from 64).
    di.SetParameter(11, 0);
    EXPECT_FLOAT_EQ(di.Level(), 1.0f);
    di.SetParameter(SansAmpDistortion::kEditInternal, 63);
    EXPECT_FALSE(di.EditInternal());
    di.SetParameter(SansAmpDistortion::kEditInternal, 64);
    EXPECT_TRUE(di.EditInternal());
    di.SetParameter(11, 0);
    EXPECT_EQ(di.Level(), 0.0f);
    di.SetParameter(5, 127);
    EXPECT_FLOAT_EQ(di.InputGain(), 1.0f);
    di.SetParameter(9, 0);
    EXPECT_EQ(di.Drive(), 0.0f);
}

TEST(DIDriver, ToneZeroHeadsForBassBoostAndTrebleCut) {
    SansAmpDistortion di;
    di.SetParameter(SansAmpDistortion::kTone, 0);
    di.Reset();
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    ProcessInBlocks(di, l, r, 512);
    EXPECT_NEAR(di.BassBlend(), -0.98f, 1e-3);
    EXPECT_NEAR(di.TrebleBlend(), 0.208f, 1e-3);
}

TEST(DIDriver, DistortionPathComesFromTheLeftInput) {
    auto run = [](int blendValue) {
        SansAmpDistortion di;
        di.SetParameter(SansAmpDistortion::kDrive, 64);
        di.SetParameter(SansAmpDistortion::kEditInternal, 127);
        di.SetParameter(6, blendValue); // "Blend"
        di.Reset();
        std::vector<float> l(6000, 0.0f), r = Noise(6000, 7);
        ProcessInBlocks(di, l, r, 512);
        return r;
    };
    const std::vector<float> fullBlend = run(127);
    for (float v : fullBlend) {
        ASSERT_EQ(v, 0.0f); // only the clean share (1 - blend) of the right input could remain
    }
    const std::vector<float> halfBlend = run(64);
    double energy = 0.0;
    for (float v : halfBlend) {
        energy += static_cast<double>(v) * v;
    }
    EXPECT_GT(energy, 1.0);
}

// Renders noise with silent stretches through a driver in blocks of `block` frames, with an edit every
// ninth block (glides start and settle again). `holdFrameByFrame` keeps a timed message pending past
// the end of every block, which holds the unit to its frame-by-frame path.
std::pair<std::vector<float>, std::vector<float>> RenderDriver(unsigned block, bool internal,
                                                               bool holdFrameByFrame) {
    SansAmpDistortion di;
    di.SetParameter(SansAmpDistortion::kDrive, 100);
    di.SetParameter(SansAmpDistortion::kTone, 20);
    if (internal) {
        di.SetParameter(SansAmpDistortion::kEditInternal, 127);
        di.SetParameter(6, 90);   // "Blend"
        di.SetParameter(10, 127); // "Presence"
    }
    di.Reset();
    constexpr std::size_t kFrames = 3 * 44100;
    std::vector<float> l = Noise(kFrames, 11), r = Noise(kFrames, 12, 0.8f);
    for (std::size_t i = kFrames / 3; i < kFrames / 2; ++i) {
        l[i] = r[i] = 0.0f; // the filters ring out to zeros, then start again
    }
    unsigned count = 0;
    for (std::size_t start = 0; start < kFrames; start += block, ++count) {
        if (count % 9 == 4) {
            const int value = static_cast<int>((count * 37) % 128);
            di.SetParameter(internal ? 7 + static_cast<int>(count % 3) : SansAmpDistortion::kTone, value);
        }
        std::vector<vesk::morv::MidiMessage> messages;
        if (holdFrameByFrame) {
            messages.emplace_back(0xF4, 0x03, 0, std::uint64_t{1} << 40);
        }
        di.SetMidiMessages(messages);
        const auto n = static_cast<unsigned>(std::min<std::size_t>(block, kFrames - start));
        float* channels[2] = {l.data() + start, r.data() + start};
        di.Process(channels, n);
    }
    return {l, r};
}

// Runs of frames whose controls have settled take a path of their own (state in locals, both channels'
// output filters side by side, the filters' zero terms left out): every sample equals the frame-by-frame
// path's (a zero may differ in sign only, which == does not see).
TEST(DIDriver, SettledRunsEqualTheFrameByFramePath) {
    for (bool internal : {false, true}) {
        for (unsigned block : {1u, 37u, 128u, 129u, 256u, 1000u}) {
            const auto reference = RenderDriver(block, internal, true);
            const auto settled = RenderDriver(block, internal, false);
            ASSERT_GT(*std::max_element(reference.first.begin(), reference.first.end()), 0.01f);
            EXPECT_EQ(settled.first, reference.first) << "block " << block << " internal " << internal;
            EXPECT_EQ(settled.second, reference.second) << "block " << block << " internal " << internal;
        }
    }
}

TEST(DIDriver, DriveAndPresenceFiltersAreStable) {
    for (double a : {0.0, 0.5, 0.75, 1.0}) {
        const auto drive = SansAmpDistortion::DriveCoefficients(a);
        EXPECT_LT(std::fabs(drive.a[1]), 1.0f) << a;
        EXPECT_NEAR(drive.a[1], -0.7299f, 2e-3) << a;
    }
    for (double a : {0.0, 0.45, 0.891, 0.99}) {
        const auto p = SansAmpDistortion::PresenceCoefficients(a);
        EXPECT_LT(std::fabs(p.a[2]), 1.0f) << a;
        EXPECT_LT(std::fabs(p.a[1]), 1.0f + p.a[2]) << a;
    }
}

} // namespace

namespace {

// The unit alone is silent until an edit sets its level; in a slot it never is: the slot hands the unit
// every stored edit when it becomes current, and "DRIVE" sets the level (1.0 down to 0.7). Each row gives
// every edit one value (the slot's stored 0, the bench's 64, the described default 100, the top).
TEST(DIDriver, SoundsInASlotAtEveryCommonEditValue) {
    for (const int edit : {0, 64, 100, 127}) {
        OrvaneMultiEffect slot{kMaskAmpSimulatorAndDI};
        slot.SetSampleRate(44100.0f);
        IParameter* param = slot.getParameterIF();
        int value = 36;
        param->setParameter(0, value);
        for (int i = 2; i <= 11; ++i) {
            value = edit;
            param->setParameter(i, value);
        }
        slot.Reset();
        std::vector<float> l = Noise(44100, 5, 0.25f), r = Noise(44100, 6, 0.25f);
        for (std::size_t n = 0; n + 256 <= l.size(); n += 256) {
            float* channels[2] = {l.data() + n, r.data() + n};
            slot.ProcessReplacing(channels, 256);
        }
        double left = 0.0, right = 0.0;
        for (std::size_t n = 22050; n < l.size(); ++n) {
            left += static_cast<double>(l[n]) * l[n];
            right += static_cast<double>(r[n]) * r[n];
        }
        // Noise at -12 dB reads about -17 dB RMS; the driver at these edits stays within 20 dB of it.
        EXPECT_GT(std::sqrt(left / 22050.0), 0.01) << "every edit at " << edit;
        EXPECT_GT(std::sqrt(right / 22050.0), 0.01) << "every edit at " << edit;
    }
}

} // namespace
