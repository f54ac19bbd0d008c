// The virtual-analogue sub oscillator end to end: the plug-in, with its wavetable oscillators and noise
// off, plays the generated sample sets of the container's "Expansion/TundrelSamples" folder at the
// played note's pitch, releases with the amplifier envelope, and stays silent without a crash when
// "Sub Sample" names no file or a broken one.
#include <gtest/gtest.h>

#include "core/midi/MidiMessage.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/tonegen/va/PluginBlockHost.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelTG.h"
#include "tonegen/va/TundrelToneConstants.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace va = vesk::bramel::plugin::va;
namespace tg = vesk::bramel::plugin::va::tg;
using vesk::morv::MidiMessage;
using vesk::morv::ParameterChangeRing;
using vesk::morv::ProcessDataStructure;

constexpr double kRate = 44100.0;
constexpr double kMiddleC = 261.6255653; // the pitch at which the generated sets are recorded
constexpr int kMissingFolder = 7;
constexpr int kBrokenFolder = 9;

double Rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    to = std::min(to, x.size());
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// "Sub Sample" and "Sub Folder" pick numbers through Quantize(value, 32768): the middle of a position.
float NumberValue(int number) {
    return (static_cast<float>(number) + 0.5f) / 32768.0f;
}

// The generated sets, copied into a container of the test program's own next to a folder of broken
// files. The container is found once per process, so it is set up once, before any plug-in looks.
class SubSampleContainer : public ::testing::Environment {
public:
    void SetUp() override {
        const char* content = std::getenv("ORVANE_CONTENT_DIR");
        ASSERT_NE(content, nullptr) << "ORVANE_CONTENT_DIR must name the generated content folder";
        const fs::path generated = fs::path(content) / "Expansion" / "TundrelSamples";
        ASSERT_TRUE(fs::is_directory(generated)) << generated << " is missing: build the content first";

        container_ = std::make_unique<orvane::testing::TemporaryDirectory>();
        const fs::path samples = *container_ / "Expansion" / "TundrelSamples";
        fs::create_directories(samples);
        fs::copy(generated, samples, fs::copy_options::recursive);
        const fs::path broken = samples / (std::to_string(kBrokenFolder) + " Broken");
        orvane::testing::writeTextFile(broken / "0_not_audio.wav", "this is not a WAVE file");
        orvane::testing::writeTextFile(broken / "1_empty.wav", "");
        // A 16-bit mono header that promises a second of audio the file does not hold.
        std::string truncated;
        auto put = [&truncated](std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                truncated += static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        const std::uint32_t promised = 2 * 44100;
        truncated += "RIFF";
        put(36 + promised, 4);
        truncated += "WAVEfmt ";
        put(16, 4);        // format chunk size
        put(1, 2);         // PCM
        put(1, 2);         // mono
        put(44100, 4);     // frames per second
        put(2 * 44100, 4); // bytes per second
        put(2, 2);         // bytes per frame
        put(16, 2);        // bits per sample
        truncated += "data";
        put(promised, 4);
        truncated += std::string(10, '\0');
        orvane::testing::writeTextFile(broken / "2_truncated.wav", truncated);
        environment_ = std::make_unique<orvane::testing::ScopedEnvironment>("ORVANE_APP_GROUP_DIR",
                                                                            container_->path().string());
    }
    void TearDown() override {
        environment_.reset();
        container_.reset();
    }

private:
    std::unique_ptr<orvane::testing::TemporaryDirectory> container_;
    std::unique_ptr<orvane::testing::ScopedEnvironment> environment_;
};
::testing::Environment* const registeredContainer =
    ::testing::AddGlobalTestEnvironment(new SubSampleContainer);

// One plug-in per suite, put back to a patch in which only the sub oscillator sounds before each test.
class TundrelSubOscillatorTest : public ::testing::Test, protected va_test::PluginBlockHost {
protected:
    static void SetUpTestSuite() { plugin_ = std::make_unique<va::TundrelPlugin>(); }
    static void TearDownTestSuite() { plugin_.reset(); }

    void SetUp() override {
        ASSERT_NE(plugin_, nullptr);
        va::TundrelPlugin& p = *plugin_;
        p.suspend();
        for (int i = 0; i < tg::kParameterCount; ++i)
            p.setParameter(i, 0.0f); // oscillators and noise off
        p.setParameter(tg::kVoiceCountParam, 15.5f / 32);
        p.setParameter(tg::kTranspose, 0.5f);
        p.setParameter(tg::kFineTune, 0.5f);
        p.setParameter(tg::kMidiPitchbend, 0.5f);
        p.setParameter(tg::kFilterType, 2.5f / 127); // LPF12, open
        p.setParameter(tg::kFilterCutoff, 1.0f);
        p.setParameter(tg::kFilterEgInt, 0.5f);
        p.setParameter(tg::kFilterKeyTrack, 0.5f);
        p.setParameter(tg::kAmpLevel, 1.0f);
        p.setParameter(tg::kEgFirst + 4 + 2, 1.0f); // Amp EG sustain
        p.setParameter(tg::kEgFirst + 4 + 3, 0.3f); // Amp EG release
        p.setParameter(tg::kSubSwitch, 1.0f);
        p.setParameter(tg::kSubLoopOn, 1.0f);
        p.setParameter(tg::kSubLength, 1.0f);
        p.setParameter(tg::kSubSemi, 0.5f); // 0 semitones
        p.setParameter(tg::kSubLevel, 0.5f);
        p.setParameter(va::kInstLevelIndex, 1.0f);
        p.setParameter(va::kOversamplingIndex, 0.0f);
        for (int slot = 0; slot < va::kEffectSlotCount; ++slot) {
            p.setParameter(va::kEffectSlotFirstIndex + slot * va::kEffectSlotParameterCount + 1, 0.0f); // off
        }
        p.resume();
        Attach(p);
    }

    void SelectSample(int folder, int file) {
        plugin_->setParameter(tg::kSubFolder, NumberValue(folder));
        plugin_->setParameter(tg::kSubSample, NumberValue(file));
    }
    void Note(int status, int note) { midi_.emplace_back(status, note, status == 0x90 ? 100 : 0, 0); }
    // The part decodes the file on the sample center's thread and refuses notes until it holds it:
    // strike the note until it sounds, for a few seconds at most. False when it never sounds.
    bool StrikeUntilSounding(int note) {
        for (int attempt = 0; attempt < 300; ++attempt) {
            Note(0x90, note);
            if (Rms(Render(1024), 0, 1024) > 1e-3) {
                Note(0x80, note);
                Render(44100);
                return true;
            }
            Note(0x80, note);
            Render(64);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::unique_ptr<va::TundrelPlugin> plugin_;
};
std::unique_ptr<va::TundrelPlugin> TundrelSubOscillatorTest::plugin_;

TEST_F(TundrelSubOscillatorTest, FindsTheGeneratedSetsInTheContainer) {
    SelectSample(0, 1);
    const std::string path = plugin_->toneGenerator(0)->GetSubOscWavePath();
    EXPECT_EQ(fs::path(path).filename(), "1_sine.wav") << path;
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
}

struct PitchCase {
    int folder;
    int file;
    double recordedHz; // the pitch the file holds when played untransposed (note 60)
    int note;
};

class TundrelSubOscillatorPitchTest : public TundrelSubOscillatorTest,
                                      public ::testing::WithParamInterface<PitchCase> {};

// A note sounds the sample transposed by its distance from middle C, and fades out after note off.
TEST_P(TundrelSubOscillatorPitchTest, PlaysAtThePitchOfTheNoteAndReleases) {
    const PitchCase c = GetParam();
    SelectSample(c.folder, c.file);
    ASSERT_TRUE(StrikeUntilSounding(c.note)) << "the sample never sounded";

    Note(0x90, c.note);
    const auto held = Render(22050);
    const double expectedHz = c.recordedHz * std::pow(2.0, (c.note - 60) / 12.0);
    // Measured within the first pass through the file, before the loop wraps.
    const auto end = static_cast<std::size_t>(0.9 * kRate * c.recordedHz / expectedHz);
    const double f = va_test::UpwardCrossingHz(held, kRate, 441, std::min(end, held.size()));
    EXPECT_NEAR(1200.0 * std::log2(f / expectedHz), 0.0, 2.0) << f << " Hz, expected " << expectedHz;
    const double sustained = Rms(held, 441, held.size());
    EXPECT_GT(sustained, 0.05);
    for (float s : held)
        ASSERT_TRUE(std::isfinite(s));

    Note(0x80, c.note);
    const auto tail = Render(3 * 44100);
    EXPECT_GT(Rms(tail, 0, 441), 0.3 * sustained) << "note off cut the sound instead of releasing it";
    EXPECT_LT(Rms(tail, 4410, 8820), Rms(tail, 0, 441));
    EXPECT_LT(Rms(tail, tail.size() - 4410, tail.size()), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(GeneratedSets, TundrelSubOscillatorPitchTest,
                         ::testing::Values(PitchCase{0, 1, kMiddleC, 69}, // "000 Basic/1_sine.wav"
                                           PitchCase{0, 1, kMiddleC, 57},
                                           PitchCase{0, 0, kMiddleC, 81},       // "000 Basic/0_saw.wav"
                                           PitchCase{1, 1, kMiddleC / 2, 69})); // "001 Bass/1_sub_sine.wav"

// Every generated file loops without a click: the step from its last sample back to its first is no
// larger than the steps the waveform takes anyway. The typical step is the mean absolute step; the
// bound is twice it, since a sine's steepest step (where a sine loop wraps) is pi/2 times its mean.
TEST(TundrelSubSampleFiles, EveryFileLoopsWithoutAJumpAtTheSeam) {
    const char* content = std::getenv("ORVANE_CONTENT_DIR");
    ASSERT_NE(content, nullptr);
    const fs::path root = fs::path(content) / "Expansion" / "TundrelSamples";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".wav")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        // The generator writes a plain 44-byte header: 16-bit mono PCM, "data" at byte 36.
        ASSERT_GE(bytes.size(), 44u);
        ASSERT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
        std::vector<double> x;
        for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
            x.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)) / 32768.0);
        }
        ASSERT_GT(x.size(), 1000u);
        double sum = 0.0;
        for (std::size_t i = 1; i < x.size(); ++i)
            sum += std::fabs(x[i] - x[i - 1]);
        const double typical = sum / static_cast<double>(x.size() - 1);
        const double seam = std::fabs(x.front() - x.back());
        EXPECT_LE(seam, 2.0 * typical) << "seam jump " << seam << ", typical step " << typical;
        ++files;
    }
    EXPECT_EQ(files, 7);
}

// A "Sub Sample" that names no file, or a file that is not audio, silences the sub oscillator (also
// after a working set played) without a crash; a working set afterwards plays again.
TEST_F(TundrelSubOscillatorTest, MissingOrBrokenSampleLeavesSilence) {
    SelectSample(0, 1);
    ASSERT_TRUE(StrikeUntilSounding(69));

    struct Bad {
        int folder;
        int file;
    };
    for (const Bad bad : {Bad{0, 9}, Bad{kMissingFolder, 0}, Bad{kBrokenFolder, 0}, Bad{kBrokenFolder, 1},
                          Bad{kBrokenFolder, 2}}) {
        SCOPED_TRACE(::testing::Message() << "folder " << bad.folder << ", file " << bad.file);
        SelectSample(bad.folder, bad.file);
        // Give the sample center time to try (and fail) to decode the file.
        for (int attempt = 0; attempt < 20; ++attempt) {
            Note(0x90, 69);
            const auto x = Render(1024);
            for (float s : x)
                ASSERT_TRUE(std::isfinite(s));
            EXPECT_LT(Rms(x, 0, x.size()), 1e-4);
            Note(0x80, 69);
            Render(64);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    SelectSample(0, 1);
    EXPECT_TRUE(StrikeUntilSounding(69));
}

} // namespace
