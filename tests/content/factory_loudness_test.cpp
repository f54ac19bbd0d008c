// Loudness of the factory programs and variations as the plug-in and the app play them, through their output
// stage (a gain of 1.24 that bends into full scale): every one's demo phrase lies within 3 LU of -18 LUFS
// (ITU-R BS.1770; a few whose dense playing stands far above their phrase, kDenseAbovePhrase, lower) with
// its true peak below -1 dBTP, and ten loud notes at once (velocity 100 held for 4 s
// with the damper pedal down) stay below -1 dBTP too, so the stage's soft clipper is left alone at factory
// levels. A few programs whose ten loud notes stand more than 20 dB above their phrase (kLoudAbovePhrase)
// keep their phrase at the bottom of the window instead, their ten notes below full scale. And no program
// clips when played hard (a six-note chord at velocity 127 held for 4 s with the pedal down stays below
// 0 dBTP before the output stage). The measure is checked first on signals whose loudness is known. The
// renders run in the normal build only: under the sanitizers the 50-odd programs take minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/program/ProgramDescriptor.h"
#include "extension/audiounit/OrvaneAUv3OutputStage.h"
#include "tools/demo/AudioMeasure.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/DemoTake.h"
#include "tools/demo/InstrumentRig.h"
#include "tools/factory/FactoryDesign.h"

namespace {

using namespace orvane::tools::demo;

constexpr double kTargetLufs = -18.0;
constexpr double kToleranceLu = 3.0;
constexpr double kMaxPhraseTruePeakDb = -1.0;
constexpr double kMaxChordTruePeakDb = 0.0;
constexpr double kMaxLoudNotesTruePeakDb = -1.0;
// Programs whose ten loud notes stand more than 20 dB above their demo phrase: at the bottom of the loudness
// window their ten notes stay below full scale (0 dBTP) only.
const std::set<std::string> kLoudAbovePhrase = {"Bright Grand", "Rock Piano",    "Staccato Piano",
                                                "Clav Muted",   "Clav Staccato", "Bell Keys"};
// Programs whose dense pedalled playing stands more than 20 dB above their demo phrase (the organ
// registrations, every key of two bars held on; the bells' long rings; the auto-panned tine; the
// arpeggiated sequence): that playing peaks below -1 dBFS through the output stage only with their phrase
// down to kDenseAbovePhraseLufs.
const std::set<std::string> kDenseAbovePhrase = {
    "Jazz Drawbars Slow", "Jazz Drawbars Fast", "Full Organ Slow", "Soft Flutes Slow", "Soft Flutes Fast",
    "Gospel Vibrato",     "Tine Auto Pan",      "Bell Keys",       "Pulse Sequence"};
constexpr double kDenseAbovePhraseLufs = -24.0;
constexpr double kChordHoldSeconds = 4.0;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::filesystem::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

std::vector<float> sine(double hz, double amplitude, double seconds, double phase = 0.0) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kDemoSampleRate));
    for (std::size_t n = 0; n < x.size(); ++n) {
        x[n] = static_cast<float>(
            amplitude *
            std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / kDemoSampleRate + phase));
    }
    return x;
}

// A full-scale 1 kHz sine reads -3.01 LUFS on one channel, so 0 LUFS on both; -20 dB reads 20 LU less.
// A full-scale sine at a quarter of the rate sampled at +-45 degrees peaks between its samples: the
// true peak finds the 3 dB the samples miss.
TEST(LoudnessMeasure, KnownSignals) {
    const auto full = sine(1000.0, 1.0, 3.0);
    const Loudness a = MeasureLoudness(full, full, kDemoSampleRate);
    EXPECT_NEAR(a.lufs, 0.0, 0.1);
    EXPECT_NEAR(a.truePeakDb, 0.0, 0.1);
    const auto soft = sine(1000.0, 0.1, 3.0);
    EXPECT_NEAR(MeasureLoudness(soft, soft, kDemoSampleRate).lufs, a.lufs - 20.0, 0.1);
    const auto quarter = sine(kDemoSampleRate / 4.0, 1.0, 3.0, std::numbers::pi / 4.0);
    ASSERT_LT(Peak(quarter), 0.71f);
    EXPECT_NEAR(MeasureLoudness(quarter, quarter, kDemoSampleRate).truePeakDb, 0.0, 0.5);
    // Only the stretch from `from` counts; silence is below the absolute gate.
    std::vector<float> padded(full.size(), 0.0f);
    padded.insert(padded.end(), soft.begin(), soft.end());
    EXPECT_NEAR(MeasureLoudness(padded, padded, kDemoSampleRate, full.size()).lufs, a.lufs - 20.0, 0.1);
    const std::vector<float> silence(full.size(), 0.0f);
    EXPECT_TRUE(std::isinf(MeasureLoudness(silence, silence, kDemoSampleRate).lufs));
}

// The take as the plug-in and the app play it: every sample through their output stage.
Take ThroughOutputStage(Take take) {
    for (std::vector<float>* channel : {&take.left, &take.right}) {
        for (float& x : *channel) {
            x = orvane::extension::SoftClip(x);
        }
    }
    return take;
}

// The dense passage's length. The passage plays every event on its own sample frame, as the plug-in and the
// app do, so its peaks are the ones they play (held to the start of a block, events sound together that a
// host plays apart).
constexpr double kPassageSeconds = 30.0;
constexpr auto kPassageFrames = static_cast<std::size_t>(kPassageSeconds * kDemoSampleRate);

// Lets go of every key and the pedal and renders `seconds` of tail, so the next take starts from silence.
void letGo(InstrumentRig& rig, double seconds) {
    rig.Midi(0xB0, 64, 0);
    for (int key = 0; key < 128; ++key) {
        rig.Midi(0x80, static_cast<std::uint8_t>(key), 0);
    }
    std::vector<float> left(InstrumentRig::kBlockFrames), right(InstrumentRig::kBlockFrames);
    for (std::size_t frame = 0;
         frame + InstrumentRig::kBlockFrames <= static_cast<std::size_t>(seconds * kDemoSampleRate);
         frame += InstrumentRig::kBlockFrames) {
        rig.Render(left.data(), right.data(), InstrumentRig::kBlockFrames);
    }
}

class FactoryLoudnessTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FactoryLoudnessTest, PhrasesAtTheTargetLoudnessAndHardChordsWithHeadroom) {
    if (kSanitized) {
        GTEST_SKIP() << "renders every program: normal build only";
    }
    if (!InstrumentRig::CanRender(GetParam())) {
        GTEST_SKIP() << "no processor for " << GetParam() << " in this build";
    }
    InstrumentRig rig(bundleDir(), GetParam());
    ASSERT_GT(rig.ProgramCount(), 0u);
    // A variation stored with the values of a program played before sounds as that program.
    std::set<std::vector<float>> played;
    for (std::size_t p = 0; p < rig.ProgramCount(); ++p) {
        const std::string name = rig.StoredName(p);
        SCOPED_TRACE(name);
        if (!played.insert(rig.Controller().getBank(0).getProgramValues(p)).second) {
            continue;
        }
        const int transpose = TransposeFor(name);
        const std::string program = vesk::uilayer::ProgramDescriptor::DecodeName(name).ProgramName;
        // As the processor renders them, then as the plug-in and the app play them.
        const Take take = PlayDemoTake(rig, p, transpose);
        const Take played = ThroughOutputStage(take);
        const Loudness own = MeasureLoudness(take.left, take.right, kDemoSampleRate, take.phraseStart);
        const Loudness phrase = MeasureLoudness(played.left, played.right, kDemoSampleRate, take.phraseStart);
        const Loudness whole = MeasureLoudness(played.left, played.right, kDemoSampleRate);
        const Take chord = PlayHardChord(rig, p, transpose, kChordHoldSeconds);
        const Loudness hard = MeasureLoudness(chord.left, chord.right, kDemoSampleRate);
        const Take ten = ThroughOutputStage(PlayTenLoudNotes(rig, p, transpose, kChordHoldSeconds));
        const Loudness loud = MeasureLoudness(ten.left, ten.right, kDemoSampleRate);
        std::printf(
            "%-14s %2zu %-18s %7.2f LUFS (%6.2f own) %6.2f dBTP  chord %6.2f dBTP  ten notes %6.2f dBTP\n",
            GetParam().c_str(), p + 1, program.c_str(), phrase.lufs, own.lufs, whole.truePeakDb,
            hard.truePeakDb, loud.truePeakDb);
        if (kDenseAbovePhrase.contains(program)) {
            EXPECT_GE(phrase.lufs, kDenseAbovePhraseLufs);
            EXPECT_LE(phrase.lufs, kTargetLufs + kToleranceLu);
        } else {
            EXPECT_NEAR(phrase.lufs, kTargetLufs, kToleranceLu);
        }
        EXPECT_LT(whole.truePeakDb, kMaxPhraseTruePeakDb);
        EXPECT_LT(hard.truePeakDb, kMaxChordTruePeakDb);
        EXPECT_LT(loud.truePeakDb, kLoudAbovePhrase.contains(program) ? 0.0 : kMaxLoudNotesTruePeakDb);
    }
}

// The dense two-handed passage (the benchmarks' and the demo's) with the pedal held over two bars, 40 and
// more notes sounding, through the output stage stays below -1 dBTP on the programs where it used to reach
// full scale.
TEST(FactoryLoudness, DensePassageThroughTheOutputStageBelowFullScale) {
    constexpr int kPedalBars = 2;
    if (kSanitized) {
        GTEST_SKIP() << "renders the passage: normal build only";
    }
    const std::pair<const char*, const char*> programs[] = {{"BramelEPiano", "Tine Classic"},
                                                            {"BramelVA", "Warm Pad"}};
    for (const auto& [folder, programName] : programs) {
        SCOPED_TRACE(programName);
        if (!InstrumentRig::CanRender(folder)) {
            continue;
        }
        InstrumentRig rig(bundleDir(), folder);
        std::size_t p = 0;
        while (p < rig.ProgramCount() &&
               vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(p)).ProgramName != programName) {
            ++p;
        }
        ASSERT_LT(p, rig.ProgramCount());
        rig.LoadProgram(p);
        const Take take =
            PlayEvents(rig, DensePassage(kDemoSampleRate, kPassageSeconds, kPedalBars), kPassageFrames);
        const Take played = ThroughOutputStage(take);
        const double truePeak = MeasureLoudness(played.left, played.right, kDemoSampleRate).truePeakDb;
        std::printf("%-14s %-20s two-bar pedal %6.2f dBFS own, %6.2f dBTP through the stage\n", folder,
                    programName, 20.0 * std::log10(std::max(Peak(take.left), Peak(take.right)) + 1e-12),
                    truePeak);
        EXPECT_LT(truePeak, kMaxLoudNotesTruePeakDb);
    }
}

// The dense two-handed passage with pedal (the benchmarks' and the demo's) through the output stage stays
// below full scale (0 dBTP) on every factory program, the organ registrations too, where every key of a bar
// sounds on under the pedal.
class FactoryDensePassageTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FactoryDensePassageTest, EveryProgramStaysBelowFullScaleThroughTheOutputStage) {
    if (kSanitized) {
        GTEST_SKIP() << "renders the passage on every program: normal build only";
    }
    if (!InstrumentRig::CanRender(GetParam())) {
        GTEST_SKIP() << "no processor for " << GetParam() << " in this build";
    }
    const std::vector<DemoEvent> events = DensePassage(kDemoSampleRate, kPassageSeconds);
    InstrumentRig rig(bundleDir(), GetParam());
    std::set<std::vector<float>> played;
    for (std::size_t p = 0; p < rig.ProgramCount(); ++p) {
        if (!played.insert(rig.Controller().getBank(0).getProgramValues(p)).second) {
            continue;
        }
        const std::string program =
            vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(p)).ProgramName;
        SCOPED_TRACE(program);
        rig.LoadProgram(p);
        const Take take = PlayEvents(rig, events, kPassageFrames);
        // Every note and the pedal let go, and their tails rung out, before the next program.
        letGo(rig, 3.0);
        const double own = 20.0 * std::log10(std::max(Peak(take.left), Peak(take.right)) + 1e-12);
        const Take stage = ThroughOutputStage(take);
        const double truePeak = MeasureLoudness(stage.left, stage.right, kDemoSampleRate).truePeakDb;
        std::printf("%-14s %-20s dense passage %6.2f dBFS own, %6.2f dBTP, %6.2f LUFS through the stage\n",
                    GetParam().c_str(), program.c_str(), own, truePeak,
                    MeasureLoudness(stage.left, stage.right, kDemoSampleRate).lufs);
        EXPECT_LT(truePeak, 0.0);
    }
}

// One input renders to the same samples every time: two instruments of one folder, one after the other,
// play four seconds of the dense passage on each program in turn (with a tail between programs), and
// their takes are bit-identical program by program.
class FactoryRepeatabilityTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FactoryRepeatabilityTest, EveryProgramRendersOneInputTheSameTwice) {
    if (!InstrumentRig::CanRender(GetParam())) {
        GTEST_SKIP() << "no processor for " << GetParam() << " in this build";
    }
    constexpr double kSeconds = 4.0;
    const std::vector<DemoEvent> events = DensePassage(kDemoSampleRate, kSeconds);
    auto take = [&](InstrumentRig& rig, std::size_t program) {
        rig.LoadProgram(program);
        Take played = PlayEvents(rig, events, static_cast<std::size_t>(kSeconds * kDemoSampleRate));
        letGo(rig, 1.0);
        played.left.insert(played.left.end(), played.right.begin(), played.right.end());
        return played.left;
    };
    // The instruments of a process share one voice budget: the second is made once the first is gone.
    auto takes = [&](std::vector<std::string>* names) {
        InstrumentRig rig(bundleDir(), GetParam());
        std::vector<std::vector<float>> all;
        for (std::size_t p = 0; p < rig.ProgramCount(); ++p) {
            all.push_back(take(rig, p));
            if (names != nullptr) {
                names->push_back(vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(p)).ProgramName);
            }
        }
        return all;
    };
    std::vector<std::string> names;
    const std::vector<std::vector<float>> one = takes(&names);
    const std::vector<std::vector<float>> two = takes(nullptr);
    ASSERT_EQ(one.size(), two.size());
    for (std::size_t p = 0; p < one.size(); ++p) {
        SCOPED_TRACE(names[p]);
        const std::vector<float>& first = one[p];
        const std::vector<float>& second = two[p];
        ASSERT_EQ(first.size(), second.size());
        const auto differs = std::mismatch(first.begin(), first.end(), second.begin(), [](float a, float b) {
            return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
        });
        EXPECT_TRUE(differs.first == first.end())
            << "the takes differ from sample " << (differs.first - first.begin());
    }
}

std::vector<std::string> folders() {
    std::vector<std::string> names;
    for (const auto& instrument : orvane::tools::factory::FactoryInstruments()) {
        names.push_back(instrument.folder);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(AllInstruments, FactoryLoudnessTest, ::testing::ValuesIn(folders()),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(AllInstruments, FactoryRepeatabilityTest, ::testing::ValuesIn(folders()),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(AllInstruments, FactoryDensePassageTest, ::testing::ValuesIn(folders()),
                         [](const auto& info) { return info.param; });

} // namespace
