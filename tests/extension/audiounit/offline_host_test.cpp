// The offline host: the orvane-pro-render tool as a user runs it (lengths, rates, bad arguments,
// saved state), its score readers (event lists and MIDI files), every factory preset in tune at three
// host rates, and the factory content's controls behind the public parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/wait.h>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "extension/audiounit/OrvaneAUv3KnobTable.h"
#include "tests/extension/audiounit/UnitRig.h"
#include "tools/demo/AudioMeasure.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/factory/FactoryDesign.h"
#include "tools/prorender/OfflineHost.h"

namespace {

using namespace unittest;
using namespace orvane::tools::prorender;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UnitEnvironment);

constexpr double kMiddleCHz = 261.6255653005986;
constexpr double kMaxCents = 5.0;
constexpr double kHeldSeconds = 1.2;
constexpr double kSustainFromSeconds = 0.1;

// The tool in the build tree (tests run from the build folder).
const char* tool() {
    return "tools/prorender/orvane-pro-render";
}

struct ToolRun {
    int status = -1;
    std::string output; // stdout and stderr
};

ToolRun run(const std::string& arguments) {
    ToolRun r;
    FILE* pipe = ::popen((std::string(tool()) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        r.output += buffer.data();
    }
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Wave {
    SF_INFO info{};
    std::vector<float> left;
};

Wave readWave(const fs::path& path) {
    Wave w;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &w.info);
    if (file == nullptr) {
        return w;
    }
    std::vector<float> interleaved(static_cast<std::size_t>(w.info.frames * w.info.channels));
    sf_readf_float(file, interleaved.data(), w.info.frames);
    sf_close(file);
    for (sf_count_t i = 0; i < w.info.frames; ++i) {
        w.left.push_back(interleaved[static_cast<std::size_t>(i * w.info.channels)]);
    }
    return w;
}

fs::path write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// ---- the tool ----------------------------------------------------------------------------------------

TEST(OfflineHostTool, RendersAnEventListToTheRequestedLengthAtTheHostRate) {
    orvane::testing::TemporaryDirectory dir;
    const fs::path score =
        write(dir.path() / "c.txt", "# a held C\n0 on 60 100\n0.5 cc 64 127\n1.5 off 60\n2.0 end\n");
    struct Case {
        const char* arguments;
        int rate;
    };
    for (const Case& c : {Case{"--rate 48000", 48000}, Case{"--rate 96000 --block 4096", 96000},
                          Case{"--block 3 --preset 2", 44100}}) {
        SCOPED_TRACE(c.arguments);
        const fs::path out = dir.path() / "c.wav";
        const ToolRun r = run(std::string(c.arguments) + " --quiet " + score.string() + " " + out.string());
        ASSERT_EQ(r.status, 0) << r.output;
        const Wave w = readWave(out);
        EXPECT_EQ(w.info.samplerate, c.rate);
        EXPECT_EQ(w.info.channels, 2);
        EXPECT_EQ(w.info.frames, 2 * c.rate);
        EXPECT_GT(peak(w.left), 1e-3f);
        EXPECT_LE(peak(w.left), 1.0f);
    }
}

TEST(OfflineHostTool, BadArgumentsAndInputsFailWithOneClearLine) {
    orvane::testing::TemporaryDirectory dir;
    const fs::path score = write(dir.path() / "ok.txt", "0 on 60 100\n0.1 end\n");
    const fs::path bad = write(dir.path() / "bad.txt", "0 on 60 100\n0.5 of 60\n");
    const fs::path out = dir.path() / "out.wav";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--rate 0 " + score.string() + " " + out.string(), "sample rate"},
        {"--rate fast " + score.string() + " " + out.string(), "--rate needs a number"},
        {"--block 0 " + score.string() + " " + out.string(), "--block"},
        {"--preset 9999 " + score.string() + " " + out.string(), "no factory preset number 9999"},
        {"--preset \"No Such Sound\" " + score.string() + " " + out.string(), "no factory preset named"},
        {"--frobnicate " + score.string() + " " + out.string(), "unknown option --frobnicate"},
        {score.string(), "a score and an output file are needed"},
        {bad.string() + " " + out.string(), "line 2: unknown or malformed event: of"},
        {(dir.path() / "missing.mid").string() + " " + out.string(), "cannot read"},
        {"--state " + score.string() + " " + score.string() + " " + out.string(), "not a state file"},
        {score.string() + " " + (dir.path() / "no" / "such" / "folder.wav").string(), "cannot write"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun r = run("--quiet " + arguments);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
    EXPECT_FALSE(fs::exists(out));
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: orvane-pro-render"), std::string::npos);
}

TEST(OfflineHostTool, SavedStateBringsTheProgramBack) {
    orvane::testing::TemporaryDirectory dir;
    const fs::path score = write(dir.path() / "c.txt", "0 on 60 100\n0.3 end\n");
    const fs::path state = dir.path() / "state.plist";
    ASSERT_EQ(run("--quiet --preset 7 --save-state " + state.string() + " " + score.string() + " " +
                  (dir.path() / "a.wav").string())
                  .status,
              0);
    HostOptions options;
    OfflineHost saved(options), fresh(options);
    std::string error;
    ASSERT_TRUE(saved.restoreState(state, error)) << error;
    EXPECT_EQ(saved.unit().programLayer()->GetCurrentProgramDescriptor().Program.ProgramName,
              fresh.unit().factoryPresets()[7].name);
}

// ---- score readers ---------------------------------------------------------------------------------------

TEST(OfflineHostScore, EventListsAndMidiFilesBecomeTimedMessagesWithTheirTempoMap) {
    std::string error;
    const auto list = ParseEventList("1.0 off 60\n0 on 60 100  # start\n0.5 bend 16383\n0.5 tempo 90\n"
                                     "0.25 param 65537 0.5\n0.75 midi 0xA0 60 20\n2 end\n",
                                     error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->events.size(), 5u);
    EXPECT_EQ(list->events[0].bytes[0], 0x90);
    EXPECT_EQ(list->events[1].kind, ScoreEvent::Kind::Parameter);
    EXPECT_EQ(list->events[1].address, 65537u);
    EXPECT_EQ(list->events[2].bytes[1], 0x7F);
    EXPECT_EQ(list->events[2].bytes[2], 0x7F);
    EXPECT_EQ(list->events[4].bytes[0], 0x80);
    EXPECT_EQ(list->endSeconds, 2.0);
    EXPECT_FALSE(list->tempoAt(0.1) == std::nullopt);
    EXPECT_EQ(*list->tempoAt(0.6), 90.0);
    for (const char* bad : {"x on 60 100", "0 on 128 100", "-1 on 60 100", "0 on 60", "0 tempo 0",
                            "0 bend 16384", "0 param 1 nan", "5000 on 60 1"}) {
        EXPECT_FALSE(ParseEventList(bad, error)) << bad;
    }

    // Format 0, 480 ticks a quarter: tempo 100 BPM, pedal, C4 for a quarter, a bend, then 60 BPM.
    // clang-format off
    const std::vector<std::uint8_t> smf = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 35,
        0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,  // 600,000 us a quarter
        0x00, 0xB0, 64, 127, 0x00, 0x90, 60, 100,  //
        0x83, 0x60, 0x80, 60, 0,                   // a quarter later
        0x00, 0xE0, 0, 0x50,                       //
        0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1,000,000 us a quarter
        0x00, 0xFF, 0x2F, 0x00};
    // clang-format on
    orvane::testing::TemporaryDirectory dir;
    const fs::path path = dir.path() / "phrase.mid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(smf.data()), smf.size());
    const auto file = ReadScore(path, error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->events.size(), 4u);
    EXPECT_NEAR(file->lastEventSeconds(), 0.6, 1e-3);
    EXPECT_NEAR(*file->tempoAt(0.0), 100.0, 1e-6);
    EXPECT_NEAR(*file->tempoAt(0.7), 60.0, 1e-6);
    auto damaged = smf;
    damaged[21] = 99; // the track claims more bytes than the file holds
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    EXPECT_FALSE(ReadScore(path, error));
}

// ---- the host's block size ------------------------------------------------------------------------------

// The energy of the difference of two takes relative to the first, in dB.
double differenceDb(const Take& a, const Take& b) {
    double signal = 0.0, error = 0.0;
    for (std::size_t i = 0; i < a.left.size() && i < b.left.size(); ++i) {
        for (const auto& [x, y] : {std::pair{a.left[i], b.left[i]}, std::pair{a.right[i], b.right[i]}}) {
            signal += static_cast<double>(x) * x;
            error += static_cast<double>(x - y) * (x - y);
        }
    }
    return error > 0.0 ? 10.0 * std::log10(error / signal) : -300.0;
}

Take renderWithBlock(const Score& score, double rate, std::uint32_t block, const std::string& preset = {},
                     BramelInstrumentType* instrument = nullptr) {
    HostOptions options;
    options.sampleRate = rate;
    options.blockFrames = block;
    OfflineHost host(options);
    std::string error;
    EXPECT_TRUE(preset.empty() ? host.settle(error) : host.selectPreset(preset, error)) << error;
    if (instrument != nullptr && host.unit().programLayer() != nullptr) {
        *instrument = host.unit().programLayer()->GetCurrentInstrument();
    }
    return host.render(score, host.framesOf(score, 0.3));
}

// One program per instrument (the organ's rotary turning fast, and a modulation wheel moving under held
// chords), each played at every rate with the host's blocks of 1, 37 and 4096 frames: the output is that
// of blocks of 512 frames within -120 dB (the same bits but for the organ's rotary). Notes fall between
// samples of every rate, or on round times (whole milliseconds, where a host frame and an engine frame meet
// exactly); the wheel's moves come between the frames of the lanes' control steps.
struct BlockCase {
    const char* preset;
    BramelInstrumentType instrument;
    bool wheel;
    bool roundTimes = false;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.preset << (c.wheel ? " with the wheel" : "") << (c.roundTimes ? " on round times" : "");
}

class OfflineHostBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(OfflineHostBlocks, OneScoreSoundsTheSameWhateverTheHostsBlockSizeAtEveryRate) {
    std::string error;
    std::string text = "0.0101 on 60 100\n0.1234 on 64 90\n0.2777 on 67 80\n0.5551 off 60\n0.6172 off 64\n"
                       "0.7329 on 72 110\n0.9001 off 67\n1.1117 off 72\n";
    if (GetParam().roundTimes) {
        text = "0 on 60 100\n0 on 64 90\n0.1 cc 64 127\n0.2 off 60\n0.2 off 64\n0.3 on 72 110\n0.4 cc 1 64\n"
               "0.5 bend 12000\n0.6 bend 8192\n0.7 cc 64 0\n0.7 off 72\n0.8 on 48 70\n0.8 on 55 70\n"
               "0.9 bend 4000\n1.0 off 48\n1.0 off 55\n1.1 end\n";
    } else if (GetParam().wheel) {
        text = "0.0101 on 48 100\n0.0133 on 60 90\n0.0171 on 64 90\n";
        for (int i = 0; i < 40; ++i) {
            const int value = static_cast<int>(63.5 + 63.5 * std::sin(0.21 * i));
            text += std::to_string(0.0673 + 0.0173 * i) + " cc 1 " + std::to_string(value) + "\n";
        }
        text += "0.8003 off 48\n0.8101 off 60\n0.8202 off 64\n";
    }
    const auto score = ParseEventList(text, error);
    ASSERT_TRUE(score) << error;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        BramelInstrumentType instrument = BramelInstrumentAPiano;
        const Take at512 = renderWithBlock(*score, rate, 512, GetParam().preset, &instrument);
        ASSERT_EQ(instrument, GetParam().instrument) << GetParam().preset;
        ASSERT_GT(orvane::tools::demo::Rms(at512.left), 1e-3f);
        for (const std::uint32_t block : {1u, 37u, 4096u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz, block " + std::to_string(block));
            EXPECT_LT(differenceDb(at512, renderWithBlock(*score, rate, block, GetParam().preset)), -120.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Instruments, OfflineHostBlocks,
                         ::testing::Values(BlockCase{"Concert Grand", BramelInstrumentAPiano, false},
                                           BlockCase{"Concert Grand", BramelInstrumentAPiano, true},
                                           BlockCase{"Tine Tremolo", BramelInstrumentEPiano, false},
                                           BlockCase{"Clav Funk Wah", BramelInstrumentClav, false},
                                           BlockCase{"Full Organ Fast", BramelInstrumentOrgan, true},
                                           BlockCase{"Warm Strings", BramelInstrumentSample, true},
                                           BlockCase{"Saw Lead", BramelInstrumentVA, true},
                                           BlockCase{"Concert Grand", BramelInstrumentAPiano, false, true},
                                           BlockCase{"Tine Classic", BramelInstrumentEPiano, false, true},
                                           BlockCase{"Clav Funk Wah", BramelInstrumentClav, false, true},
                                           BlockCase{"Full Organ Fast", BramelInstrumentOrgan, false, true},
                                           BlockCase{"Warm Strings", BramelInstrumentSample, false, true},
                                           BlockCase{"Warm Pad", BramelInstrumentVA, false, true}),
                         [](const auto& info) {
                             std::string name = info.param.preset;
                             std::erase(name, ' ');
                             return name + (info.param.wheel ? "WithTheWheel" : "") +
                                    (info.param.roundTimes ? "OnRoundTimes" : "");
                         });

// A note every 100 ms on keys 48, 49, 50 ..., each held 1 s, so that from 1.05 s notes start while
// earlier ones are released (the note at 1.15 s lands a frame early at 44.1 kHz, out of step with the
// others' control updates), with and without the pedal (down from the start, up at 1.2 s): every factory
// preset of each instrument, at every rate, gives with the host's blocks of 1, 37 and 4096 frames the
// output of blocks of 512 frames within -120 dB. Each preset is rendered once at 512 frames per rate and
// score, and the score ends soon after the first notes that start beside released ones.
class OfflineHostBlocksPerPreset : public ::testing::TestWithParam<BramelInstrumentType> {
protected:
    // The factory presets' instruments, found once.
    static const std::vector<BramelInstrumentType>& presetInstruments() {
        static const std::vector<BramelInstrumentType> instruments = [] {
            std::vector<BramelInstrumentType> found;
            OfflineHost host(HostOptions{});
            std::string error;
            for (std::size_t p = 0; p < host.unit().factoryPresets().size(); ++p) {
                EXPECT_TRUE(host.selectPresetNumber(static_cast<std::int64_t>(p), error)) << error;
                found.push_back(host.unit().programLayer() != nullptr
                                    ? host.unit().programLayer()->GetCurrentInstrument()
                                    : BramelInstrumentAPiano);
            }
            return found;
        }();
        return instruments;
    }
};

TEST_P(OfflineHostBlocksPerPreset, NotesStartingBesideReleasedOnesSoundTheSameWhateverTheHostsBlockSize) {
#ifdef ORVANE_SANITIZER_BUILD
    // Every preset at three rates and four block sizes is more than ten minutes of sanitized rendering; the
    // render paths it drives run sanitized in OfflineHostBlocks at every rate, and the plain suite runs this.
    GTEST_SKIP() << "left to the plain suite: its renders are covered sanitized by OfflineHostBlocks";
#endif
    std::string notes;
    for (int i = 0; i < 13; ++i) {
        const double on = 0.05 + 0.1 * i;
        notes += std::to_string(on) + " on " + std::to_string(48 + i) + " 100\n";
        notes += std::to_string(on + 1.0) + " off " + std::to_string(48 + i) + "\n";
    }
    std::string error;
    const auto plain = ParseEventList(notes + "1.35 end\n", error);
    ASSERT_TRUE(plain) << error;
    const auto pedal = ParseEventList("0 cc 64 127\n1.2 cc 64 0\n" + notes + "1.35 end\n", error);
    ASSERT_TRUE(pedal) << error;
    const auto& instruments = presetInstruments();
    int presets = 0;
    for (std::size_t p = 0; p < instruments.size(); ++p) {
        if (instruments[p] != GetParam()) {
            continue;
        }
        ++presets;
        const std::string preset = std::to_string(p);
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            for (const auto* score : {&*plain, &*pedal}) {
                const Take at512 = renderWithBlock(*score, rate, 512, preset);
                ASSERT_GT(orvane::tools::demo::Rms(at512.left), 1e-4f) << "preset " << p;
                for (const std::uint32_t block : {1u, 37u, 4096u}) {
                    SCOPED_TRACE("preset " + preset + ", " + std::to_string(static_cast<int>(rate)) +
                                 " Hz, block " + std::to_string(block) +
                                 (score == &*pedal ? ", with the pedal" : ""));
                    EXPECT_LT(differenceDb(at512, renderWithBlock(*score, rate, block, preset)), -120.0);
                }
            }
        }
    }
    EXPECT_GT(presets, 0);
}

std::string instrumentName(const ::testing::TestParamInfo<BramelInstrumentType>& info) {
    static const std::array<const char*, 6> kNames = {"AcousticPiano", "ElectricPiano", "Clavinet",
                                                      "Organ",         "Sample",        "Synthesizer"};
    return kNames[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Instruments, OfflineHostBlocksPerPreset,
                         ::testing::Values(BramelInstrumentAPiano, BramelInstrumentEPiano,
                                           BramelInstrumentClav, BramelInstrumentOrgan,
                                           BramelInstrumentSample, BramelInstrumentVA),
                         instrumentName);

// Once the notes and the converter's history have died away a call writes +0 without converting or
// clamping. At every rate (44.1 kHz passes the engine's frames through), with blocks that cut notes and
// the tail anywhere: the same bits as the unit that converts and clamps every call, and the short way
// was taken.
// Long enough for the program's effect tails to end and its slots to stop running.
constexpr double kRestTailSeconds = 20.0;

TEST(OfflineHostRest, SilentCallsGiveTheBitsOfTheFullPath) {
    std::string error;
    const auto score =
        ParseEventList("0.0101 on 60 100\n0.0233 on 67 90\n0.2011 off 60\n0.2207 off 67\n", error);
    ASSERT_TRUE(score) << error;
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const std::uint32_t block : {37u, 512u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz, block " + std::to_string(block));
            Take takes[2];
            std::uint64_t rested[2] = {};
            for (const bool shortcut : {false, true}) {
                HostOptions options;
                options.sampleRate = rate;
                options.blockFrames = block;
                OfflineHost host(options);
                ASSERT_TRUE(host.selectPreset("Concert Grand", error)) << error;
                host.unit().kernel().setRestShortcut(shortcut);
                const std::uint64_t before = host.unit().kernel().restedCalls();
                takes[shortcut] = host.render(*score, host.framesOf(*score, kRestTailSeconds));
                rested[shortcut] = host.unit().kernel().restedCalls() - before;
            }
            EXPECT_EQ(rested[0], 0u);
            EXPECT_GT(rested[1], 0u) << "no call took the short way";
            EXPECT_GT(orvane::tools::demo::Rms(takes[1].left), 1e-3f);
            ASSERT_EQ(takes[0].left.size(), takes[1].left.size());
            EXPECT_EQ(
                std::memcmp(takes[0].left.data(), takes[1].left.data(), takes[0].left.size() * sizeof(float)),
                0);
            EXPECT_EQ(std::memcmp(takes[0].right.data(), takes[1].right.data(),
                                  takes[0].right.size() * sizeof(float)),
                      0);
        }
    }
}

// ---- every factory preset in tune ----------------------------------------------------------------------

class OfflineHostPresets : public ::testing::TestWithParam<double> {};

// Under the sanitizers every third preset is played, to keep the run short.
#ifdef ORVANE_SANITIZER_BUILD
constexpr std::size_t kPresetStride = 3;
#else
constexpr std::size_t kPresetStride = 1;
#endif

TEST_P(OfflineHostPresets, EveryFactoryPresetPlaysAHeldCInTune) {
    const double rate = GetParam();
    HostOptions options;
    options.sampleRate = rate;
    OfflineHost host(options);
    Score held;
    held.events.push_back(ScoreEvent{0.0, ScoreEvent::Kind::Midi, {0x90, 60, 100}, 3, 0, 0.0f});
    const auto frames = static_cast<std::uint64_t>(kHeldSeconds * rate);
    const auto presets = host.unit().factoryPresets();
    ASSERT_GT(presets.size(), 40u);
    for (std::size_t p = 0; p < presets.size(); p += kPresetStride) {
        SCOPED_TRACE(presets[p].name);
        std::string error;
        // A note struck while a starved loader thread has not yet put the program's multisounds in place
        // stays silent; such a take is played again after the preset is selected again (a preset that
        // really makes no sound is silent on every take).
        std::vector<float> mid;
        for (int take = 0; take < 3; ++take) {
            ASSERT_TRUE(host.selectPresetNumber(static_cast<std::int64_t>(p), error)) << error;
            const Take played = host.render(held, frames);
            mid.assign(played.left.size(), 0.0f);
            for (std::size_t i = 0; i < mid.size(); ++i) {
                mid[i] = 0.5f * (played.left[i] + played.right[i]);
            }
            if (orvane::tools::demo::Rms(mid) > 1e-3f)
                break;
            Score off;
            off.events.push_back(ScoreEvent{0.0, ScoreEvent::Kind::Midi, {0x80, 60, 0}, 3, 0, 0.0f});
            host.render(off, 64);
        }
        ASSERT_TRUE(orvane::tools::demo::AllFinite(mid));
        EXPECT_GT(orvane::tools::demo::Rms(mid), 1e-3f);
        const double hz = orvane::tools::demo::MeasureHz(
            mid, static_cast<std::size_t>(kSustainFromSeconds * rate), kMiddleCHz, rate);
        EXPECT_NEAR(orvane::tools::demo::Cents(hz, kMiddleCHz), 0.0, kMaxCents) << hz << " Hz";
        // The note ends before the next preset loads.
        Score off;
        off.events.push_back(ScoreEvent{0.0, ScoreEvent::Kind::Midi, {0x80, 60, 0}, 3, 0, 0.0f});
        host.render(off, 64);
    }
}

// The dense two-handed passage (the benchmarks' and the demo's) with the pedal held over two bars, as a
// player lets arpeggios and chords ring, on every factory preset as the plug-in plays it at the host's rate:
// 40 and more notes sound at once under the pedal, and the peak stays below -1 dBFS (the output stage bends
// towards +-1 well before it; a program that reaches -1 dBFS here is being squashed by it), the organ
// registrations included, where every key of two bars sounds on and the keys struck again replace their
// own held sound. The progression of eight bars is played twice.
TEST_P(OfflineHostPresets, EveryFactoryPresetPlaysTheDensePassageBelowMinusOneDbfs) {
    const double rate = GetParam();
#ifdef ORVANE_SANITIZER_BUILD
    constexpr double kPassageSeconds = 15.0;
#else
    constexpr double kPassageSeconds = 30.0;
#endif
    constexpr int kPedalBars = 2;
    constexpr float kMaxPeakDbfs = -1.0f;
    constexpr std::size_t kDenseNotes = 40;
    HostOptions options;
    options.sampleRate = rate;
    OfflineHost host(options);
    const auto events = orvane::tools::demo::DensePassage(44100.0, kPassageSeconds, kPedalBars);
    const auto sounding = orvane::tools::demo::MostNotesSounding(events);
    std::printf("dense passage: %zu notes sounding at most (%zu keys)\n", sounding.notes, sounding.keys);
    ASSERT_GE(sounding.notes, kDenseNotes);
    Score passage;
    for (const auto& e : events) {
        passage.events.push_back(ScoreEvent{static_cast<double>(e.frame) / 44100.0,
                                            ScoreEvent::Kind::Midi,
                                            {e.status, e.data1, e.data2},
                                            3,
                                            0,
                                            0.0f});
    }
    Score quiet;
    quiet.events.push_back(ScoreEvent{0.0, ScoreEvent::Kind::Midi, {0xB0, 64, 0}, 3, 0, 0.0f});
    for (int key = 0; key < 128; ++key) {
        quiet.events.push_back(
            ScoreEvent{0.0, ScoreEvent::Kind::Midi, {0x80, static_cast<std::uint8_t>(key), 0}, 3, 0, 0.0f});
    }
    const auto voices = vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetInstance();
    const auto presets = host.unit().factoryPresets();
    ASSERT_GT(presets.size(), 40u);
    std::uint64_t mostVoicesOfAll = 0;
    for (std::size_t p = 0; p < presets.size(); p += kPresetStride) {
        SCOPED_TRACE(presets[p].name);
        std::string error;
        ASSERT_TRUE(host.selectPresetNumber(static_cast<std::int64_t>(p), error)) << error;
        std::uint64_t mostVoices = 0;
        const Take played =
            host.render(passage, static_cast<std::uint64_t>(kPassageSeconds * rate),
                        [&](std::uint64_t) { mostVoices = std::max(mostVoices, voices->GetVoiceCount()); });
        const float peak =
            std::max(orvane::tools::demo::Peak(played.left), orvane::tools::demo::Peak(played.right));
        const float peakDbfs = 20.0f * std::log10(std::max(peak, 1e-9f));
        std::printf("%6.0f Hz %-22s dense passage peak %7.2f dBFS, %6.2f LUFS, %3llu voices at most\n", rate,
                    presets[p].name.c_str(), peakDbfs,
                    orvane::tools::demo::MeasureLoudness(played.left, played.right, rate).lufs,
                    static_cast<unsigned long long>(mostVoices));
        EXPECT_LT(peakDbfs, kMaxPeakDbfs);
        mostVoicesOfAll = std::max(mostVoicesOfAll, mostVoices);
        // Every note and the pedal let go, and the tails rung out, before the next preset.
        host.render(quiet, static_cast<std::uint64_t>(3.0 * rate));
    }
    // The instruments that can play as many voices as the passage holds do.
    EXPECT_GE(mostVoicesOfAll, kDenseNotes);
}

INSTANTIATE_TEST_SUITE_P(HostRates, OfflineHostPresets, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

// ---- the content behind the parameters --------------------------------------------------------------------

// Every public parameter's knob drives a macro control of the factory design that has curves, except
// the master-effect edit knobs of the sample-based instruments, whose effects each instrument's plug-in
// chunk fixes.
TEST(OfflineHostContent, PublicKnobsDriveFactoryControlsWithCurves) {
    const auto design = orvane::tools::factory::FactoryInstruments();
    ASSERT_EQ(design.size(), static_cast<std::size_t>(kBramelInstrumentCount));
    HostOptions options;
    OfflineHost host(options);
    const OrvaneAUv3Kernel& kernel = host.unit().kernel();
    for (std::size_t i = 0; i < kernel.getNumberOfAUParameters(); ++i) {
        const std::uint64_t a = kernel.getAUParameterAddress(i);
        const auto type = static_cast<std::int32_t>(a >> 16);
        const auto index = static_cast<std::size_t>(a & 0xFFFF);
        SCOPED_TRACE(kernel.getAUParameterName(a));
        const std::int32_t control = OrvaneAUv3KnobTable::DspAssigns(type).at(index);
        const auto& controls = design[static_cast<std::size_t>(type)].controls;
        const bool sampleEffectKnob =
            type != BramelInstrumentVA &&
            static_cast<std::int32_t>(index) >= OrvaneAUv3KnobTable::FirstEffectKnob(type);
        if (sampleEffectKnob) {
            continue;
        }
        ASSERT_LT(static_cast<std::size_t>(control), controls.size());
        EXPECT_FALSE(controls[static_cast<std::size_t>(control)].curves.empty());
        const std::string knob = OrvaneAUv3KnobTable::KnobList(type).at(index).name;
        const std::string name = controls[static_cast<std::size_t>(control)].name;
        // The design's own name for the knob's control contains the knob's last word.
        EXPECT_NE(name.find(knob.substr(knob.rfind(' ') + 1)), std::string::npos) << name;
    }
}

} // namespace
