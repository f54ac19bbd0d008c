// The orvane program as a user starts it: rendering MIDI files into WAVE files with the factory
// programs, and playing headless into a JACK server of the test's own (dummy driver) until SIGTERM.
#include "app/engine/PindleSequencer.h"
#include "app/engine/Seq.h"
#include "app/mainwindow/BramelHeaderViewController.h"
#include "app/mainwindow/BramelMainViewController.h"
#include "app/mainwindow/BramelProgramViewController.h"
#include "app/mainwindow/MainWindowScreens.h"
#include "app/panels/BramelAcousticPianoViewController.h"
#include "app/panels/BramelInstrumentPanel.h"
#include "app/setlists/BramelMidiPlayerViewController.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/settings/SettingsScreens.h"
#include "app/shell/BramelSettingRecord.h"
#include "app/widgets/ScaleHost.h"
#include "app/widgets/ZX9MiniKeyboardViewController.h"
#include "app/widgets/ZX9ScaleChooserViewController.h"
#include "platform/foundation/FoundationConstants.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/TableView.h"
#include "tests/platform/audio/JackTestServer.h"
#include "tests/platform/midi/JackMidiKeyboard.h"
#include "tests/support/OrvaneProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestServers.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WaitFor.h"
#include "tools/demo/AudioMeasure.h"
#include "tools/midigen/MidiFileWriter.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <picojson.h>
#include <sndfile.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

using orvane::testing::JackServer;
using orvane::testing::ServerName;
using orvane::testing::TemporaryDirectory;
using orvane::testing::waitFor;
namespace midigen = orvane::tools::midigen;
namespace demo = orvane::tools::demo;

namespace {

constexpr auto kWait = std::chrono::seconds(120);

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// orvane in a child process with its own folders; its output goes to a log file.
class Orvane {
public:
    Orvane(const std::filesystem::path& home, const std::vector<std::string>& arguments,
           const std::map<std::string, std::string>& environment = {})
        : log_(home / "orvane.log") {
        std::vector<std::string> args{ORVANE_PROGRAM};
        args.insert(args.end(), arguments.begin(), arguments.end());
        pid_ = orvane::testing::startInHome(home, args, log_, environment);
    }
    ~Orvane() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once the program ended within `timeout`; nothing if it is still running.
    std::optional<int> wait(std::chrono::nanoseconds timeout) {
        waitFor(timeout, [&] { return !running(); });
        return status_;
    }
    void signal(int number) {
        if (running())
            ::kill(pid_, number);
    }
    // Reaps the program once it has ended. Its number is forgotten then: the system gives it to the next
    // process it starts (on a busy machine within minutes), and a signal sent to it later would reach a
    // stranger - another test's JACK server, say.
    bool running() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return pid_ > 0;
    }
    std::string log() const { return readFile(log_); }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct Wave {
    int rate = 0;
    std::vector<float> left, right;
};

Wave readWave(const std::filesystem::path& path) {
    Wave wave;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return wave;
    std::vector<float> frames(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    wave.rate = info.samplerate;
    for (sf_count_t i = 0; i < info.frames && info.channels == 2; ++i) {
        wave.left.push_back(frames[std::size_t(2 * i)]);
        wave.right.push_back(frames[std::size_t(2 * i + 1)]);
    }
    return wave;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

TEST(OrvaneRender, HeldNoteSoundsInTuneWithoutClipping) {
    TemporaryDirectory home;
    // A held A4 on the first keyboard layer for four seconds (120 BPM, 480 ticks a quarter).
    const auto song = midigen::WriteMidiFile(
        1, 480, {{midigen::TempoEvent(0, 500000)}, {{0, {0x90, 69, 100}}, {3840, {0x80, 69, 64}}}}, false);
    writeFile(home.path() / "held.mid", song);
    Orvane orvane(home.path(), {"--render", (home.path() / "held.wav").string(), "--play",
                                (home.path() / "held.mid").string()});
    const auto status = orvane.wait(std::chrono::seconds(600));
    ASSERT_EQ(status, std::optional<int>(0)) << orvane.log();
    const Wave wave = readWave(home.path() / "held.wav");
    ASSERT_EQ(wave.rate, 44100);
    ASSERT_GT(wave.left.size(), 4u * 44100u) << "the whole note is there";
    const float peak = std::max(demo::Peak(wave.left), demo::Peak(wave.right));
    EXPECT_GT(peak, 0.01f) << "the note sounds";
    EXPECT_LT(peak, 1.0f) << "no clipping";
    EXPECT_TRUE(demo::AllFinite(wave.left) && demo::AllFinite(wave.right));
    // Skip the attack; measure over the sustained part of the note.
    std::vector<float> held(wave.left.begin() + 22050, wave.left.begin() + 4 * 44100);
    const double hz = demo::MeasureHz(held, 0, 440.0, 44100.0);
    EXPECT_LT(std::fabs(demo::Cents(hz, 440.0)), 5.0) << hz << " Hz";
    EXPECT_NE(orvane.log().find("real time"), std::string::npos) << "summary printed: " << orvane.log();
}

TEST(OrvaneRender, DemoSongRendersWholeAndBadFilesAreReported) {
    TemporaryDirectory home;
    const std::filesystem::path out = home.path() / "demo.wav";
    {
        Orvane orvane(home.path(), {"--render", out.string(), "--play", ORVANE_DEMO_SONG});
        ASSERT_EQ(orvane.wait(std::chrono::seconds(900)), std::optional<int>(0)) << orvane.log();
    }
    const Wave wave = readWave(out);
    ASSERT_EQ(wave.rate, 44100);
    EXPECT_GT(double(wave.left.size()) / 44100.0, 40.0) << "sixteen bars at 96 BPM";
    const float peak = std::max(demo::Peak(wave.left), demo::Peak(wave.right));
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 1.0f);

    // At the factory programs' loudness, its true peak clear of full scale.
    const demo::Loudness loudness = demo::MeasureLoudness(wave.left, wave.right, 44100.0);
    std::printf("demo song rendered: %.2f LUFS, true peak %.2f dBTP\n", loudness.lufs, loudness.truePeakDb);
    EXPECT_NEAR(loudness.lufs, -18.0, 3.0);
    EXPECT_LE(loudness.truePeakDb, -1.0);

    // A file that is no MIDI file: one line, no output file, failure.
    writeFile(home.path() / "bad.mid", {'M', 'T', 'h', 'x', 0, 0});
    Orvane bad(home.path(), {"--render", (home.path() / "bad.wav").string(), "--play",
                             (home.path() / "bad.mid").string()});
    const auto status = bad.wait(std::chrono::seconds(600));
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(bad.log().find("bad.mid"), std::string::npos) << bad.log();
    EXPECT_FALSE(std::filesystem::exists(home.path() / "bad.wav"));

    // A folder given as the song: said to be a folder.
    std::filesystem::create_directories(home.path() / "songs.mid");
    Orvane folder(home.path(), {"--render", (home.path() / "folder.wav").string(), "--play",
                                (home.path() / "songs.mid").string()});
    const auto folderStatus = folder.wait(std::chrono::seconds(600));
    ASSERT_TRUE(folderStatus.has_value());
    EXPECT_NE(*folderStatus, 0);
    EXPECT_NE(folder.log().find("songs.mid: it is a folder"), std::string::npos) << folder.log();
    EXPECT_EQ(folder.log().find("(size)"), std::string::npos) << folder.log();
    EXPECT_FALSE(std::filesystem::exists(home.path() / "folder.wav"));
}

namespace {

// How a timing song is written. `division` is the header's: ticks a quarter note, or with its top bit set
// frames a second (negated) and ticks a frame, a time-code file whose tempo events do not count.
struct SongShape {
    int format = 1;
    int division = 480;
    bool tempoChanges = false;
    // Note offs as note ons of velocity 0 under running status, as many writers make them.
    bool zeroVelocityOffs = false;
    std::uint8_t note = 60;
};

// A song of one note every second for `seconds` s, each a tenth of a second long; with `tempoChanges` the
// tempo changes every four seconds (120, 100, 150, 80 BPM, all whole ticks a second). Format 1 puts the
// tempo map in a track of its own.
std::vector<std::uint8_t> timingSong(const SongShape& shape, int seconds) {
    const std::uint32_t tempos[] = {500000, 600000, 400000, 750000};
    const bool timeCode = (shape.division & 0x8000) != 0;
    std::vector<midigen::TimedBytes> tempoTrack, notes;
    std::uint32_t tick = 0;
    for (int second = 0; second < seconds; ++second) {
        const std::uint32_t tempo = shape.tempoChanges ? tempos[(second / 4) % 4] : 500000;
        if (second % 4 == 0 && (shape.tempoChanges || second == 0))
            tempoTrack.push_back(midigen::TempoEvent(tick, tempo));
        const std::uint32_t perSecond =
            timeCode ? std::uint32_t(-std::int8_t(shape.division >> 8) * (shape.division & 0xFF))
                     : std::uint32_t(std::uint64_t(shape.division) * 1000000 / tempo);
        notes.push_back({tick, {0x90, shape.note, 110}});
        notes.push_back({tick + perSecond / 10, shape.zeroVelocityOffs
                                                    ? std::vector<std::uint8_t>{0x90, shape.note, 0}
                                                    : std::vector<std::uint8_t>{0x80, shape.note, 64}});
        tick += perSecond;
    }
    if (shape.format == 0) {
        std::vector<midigen::TimedBytes> merged;
        std::merge(
            tempoTrack.begin(), tempoTrack.end(), notes.begin(), notes.end(), std::back_inserter(merged),
            [](const midigen::TimedBytes& a, const midigen::TimedBytes& b) { return a.tick < b.tick; });
        return midigen::WriteMidiFile(0, shape.division, {merged}, shape.zeroVelocityOffs);
    }
    return midigen::WriteMidiFile(1, shape.division, {tempoTrack, notes}, shape.zeroVelocityOffs);
}

std::vector<std::uint8_t> timingSong(int format, int ppq, bool tempoChanges, int seconds) {
    return timingSong(SongShape{format, ppq, tempoChanges}, seconds);
}

// Where each of the notes (expected one a second, the first at `first`) starts in `x`: the first
// sample well above what rang just before. Negative where none is found.
std::vector<double> noteOnsets(const std::vector<float>& x, double rate, double first, int count) {
    std::vector<double> onsets;
    for (int k = 0; k < count; ++k) {
        const double expected = (first + k) * rate;
        const auto at = [&](double offsetSeconds) {
            return std::size_t(std::max(0.0, expected + offsetSeconds * rate));
        };
        float before = 0.0f;
        for (std::size_t i = at(-0.25); i < at(-0.2) && i < x.size(); ++i)
            before = std::max(before, std::fabs(x[i]));
        const float threshold = std::max(4.0f * before, 0.01f);
        double onset = -1.0;
        for (std::size_t i = at(-0.2); i < at(0.2) && i < x.size(); ++i) {
            if (std::fabs(x[i]) > threshold) {
                onset = double(i) / rate;
                break;
            }
        }
        onsets.push_back(onset);
    }
    return onsets;
}

// The onsets refined against the first note's attack: every note is the same stroke of the same key,
// so the lag (within 6 ms of its first guess) at which a note's first 50 ms best match the first note's
// is its true distance from it, wherever a threshold happened to catch its first swing.
std::vector<double> alignedOnsets(const std::vector<float>& x, double rate, std::vector<double> onsets) {
    if (onsets.empty() || onsets[0] < 0.0)
        return onsets;
    const long lead = long(0.005 * rate), length = long(0.05 * rate), reach = long(0.006 * rate);
    // A first note at the very start is matched from the start.
    const long reference = std::max(0L, long(onsets[0] * rate) - lead);
    if (reference + length > long(x.size()))
        return onsets;
    for (std::size_t k = 1; k < onsets.size(); ++k) {
        if (onsets[k] < 0.0)
            continue;
        const long guess = long(onsets[k] * rate) - lead;
        double best = -HUGE_VAL;
        long bestStart = guess;
        for (long start = std::max(0L, guess - reach);
             start <= guess + reach && start + length <= long(x.size()); ++start) {
            double dot = 0.0, energy = 0.0;
            for (long i = 0; i < length; ++i) {
                dot += double(x[std::size_t(reference + i)]) * double(x[std::size_t(start + i)]);
                energy += double(x[std::size_t(start + i)]) * double(x[std::size_t(start + i)]);
            }
            const double score = energy > 0.0 ? dot / std::sqrt(energy) : -HUGE_VAL;
            if (score > best) {
                best = score;
                bestStart = start;
            }
        }
        onsets[k] = onsets[0] + double(bestStart - reference) / rate;
    }
    return onsets;
}

// Every onset lies within `tolerance` seconds (1 ms unless told) of its time in the file, after the one
// constant delay of the output (the offset of the first note).
void expectOnTime(const std::vector<double>& onsets, const std::string& what, double tolerance = 0.001) {
    ASSERT_FALSE(onsets.empty());
    ASSERT_GE(onsets[0], 0.0) << what << ": the first note";
    double worst = 0.0;
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        ASSERT_GE(onsets[k], 0.0) << what << ": note " << k << " not found";
        EXPECT_NEAR(onsets[k] - onsets[0], double(k), tolerance) << what << ": note " << k;
        worst = std::max(worst, std::fabs(onsets[k] - onsets[0] - double(k)));
    }
    std::printf("%s: %zu notes, the farthest %.2f ms from its time\n", what.c_str(), onsets.size(),
                worst * 1000.0);
}

struct TimingCase {
    SongShape song;
    // Only HOME set, as a user starts the program: every folder (settings, data, bundle) its default.
    bool freshHome = false;
};

// The case in a test's name: letters and digits only.
std::string caseName(const TimingCase& c) {
    const bool timeCode = (c.song.division & 0x8000) != 0;
    return "Format" + std::to_string(c.song.format) +
           (timeCode ? "TimeCode" + std::to_string(-std::int8_t(c.song.division >> 8)) + "x" +
                           std::to_string(c.song.division & 0xFF)
                     : "Ppq" + std::to_string(c.song.division)) +
           (c.song.tempoChanges ? "TempoChanges" : "") + (c.song.zeroVelocityOffs ? "OffsAsOns" : "") +
           "Note" + std::to_string(c.song.note) + (c.freshHome ? "FreshHome" : "");
}

// Printed by name, not as the struct's bytes (whose padding differs from run to run).
void PrintTo(const TimingCase& c, std::ostream* out) {
    *out << caseName(c);
}

// The variables that would move a folder away from HOME, emptied (an empty value counts as unset).
std::map<std::string, std::string> onlyHome() {
    std::map<std::string, std::string> emptied;
    for (const char* name :
         {"ORVANE_CONFIG_DIR", "ORVANE_LIBRARY_DIR", "ORVANE_DOCUMENTS_DIR", "ORVANE_APP_GROUP_DIR",
          "ORVANE_TMPDIR", "ORVANE_BUNDLE_DIR", "ORVANE_CONTENT_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        emptied[name] = "";
    }
    return emptied;
}

class OrvaneSongTiming : public ::testing::TestWithParam<TimingCase> {};

} // namespace

// Sixty seconds of notes one second apart render one second apart, whatever the file's format,
// division and tempo map (the settings' tempo of 128 BPM notwithstanding).
TEST_P(OrvaneSongTiming, RenderedNotesStartOnTheirTimes) {
    const TimingCase c = GetParam();
    TemporaryDirectory home;
    writeFile(home.path() / "timing.mid", timingSong(c.song, 60));
    Orvane orvane(
        home.path(),
        {"--render", (home.path() / "timing.wav").string(), "--play", (home.path() / "timing.mid").string()},
        c.freshHome ? onlyHome() : std::map<std::string, std::string>{});
    ASSERT_EQ(orvane.wait(std::chrono::seconds(900)), std::optional<int>(0)) << orvane.log();
    const Wave wave = readWave(home.path() / "timing.wav");
    ASSERT_EQ(wave.rate, 44100);
    // Each onset refined against the first note's attack: the threshold alone catches a note later in its
    // attack when the one before still rings above a quarter of it.
    const std::vector<double> onsets =
        alignedOnsets(wave.left, 44100.0, noteOnsets(wave.left, 44100.0, 0.0, 60));
    const std::string what = caseName(c);
    expectOnTime(onsets, what);
    // The song starts at the file's start: the first note sounds within its attack of the render's start,
    // so no note is late by more than that plus the millisecond above.
    ASSERT_FALSE(onsets.empty());
    EXPECT_LT(onsets[0], 0.010) << what;
}

INSTANTIATE_TEST_SUITE_P(
    Files, OrvaneSongTiming,
    ::testing::Values(TimingCase{{0, 96, false}}, TimingCase{{1, 480, true}}, TimingCase{{1, 960, true}},
                      TimingCase{{0, 480, true}}, TimingCase{{0, 480, false}, true},
                      // An A4 a second at 480 ticks a quarter and 120 BPM, its offs written as note ons of
                      // velocity 0 under running status, from a fresh HOME.
                      TimingCase{{0, 480, false, true, 69}, true},
                      // Time code at 25 frames of 40 ticks: the file's tempo events do not move it.
                      TimingCase{{1, 0xE728, true}}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return caseName(info.param); });

// One program and phrase sound at one level whichever way they are played: the app's render of a phrase
// on its first layer's program and the plug-in's render of the same phrase on that program lie within
// 1 dB of one another (integrated loudness).
TEST(OrvaneRender, APhraseRendersAtThePluginsLevel) {
    TemporaryDirectory home;
    writeFile(home.path() / "phrase.mid", timingSong(1, 480, false, 12));
    Orvane orvane(home.path(), {"--render", (home.path() / "app.wav").string(), "--play",
                                (home.path() / "phrase.mid").string()});
    ASSERT_EQ(orvane.wait(std::chrono::seconds(900)), std::optional<int>(0)) << orvane.log();
    // The first layer plays the first acoustic piano program on a fresh set-up.
    const std::string command = std::string("'") + ORVANE_PRO_RENDER + "' --quiet --preset 0 '" +
                                (home.path() / "phrase.mid").string() + "' '" +
                                (home.path() / "plugin.wav").string() + "' > '" +
                                (home.path() / "pro.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(home.path() / "pro.log");
    const Wave app = readWave(home.path() / "app.wav");
    const Wave plugin = readWave(home.path() / "plugin.wav");
    ASSERT_EQ(app.rate, 44100);
    ASSERT_EQ(plugin.rate, 44100);
    const double appLufs = demo::MeasureLoudness(app.left, app.right, 44100.0).lufs;
    const double pluginLufs = demo::MeasureLoudness(plugin.left, plugin.right, 44100.0).lufs;
    std::printf("phrase: app %.2f LUFS, plug-in %.2f LUFS\n", appLufs, pluginLufs);
    EXPECT_NEAR(appLufs, pluginLufs, 1.0);
}

// An offline render waits for what it reads: two renders of one song, the second with every core
// kept busy, give the same file. The second layer comes in halfway, so its instrument's first notes
// read sound data nothing asked for before.
TEST(OrvaneRender, TwoRendersOfOneSongAreIdenticalOnABusyMachine) {
    TemporaryDirectory home;
    std::vector<midigen::TimedBytes> first, second;
    for (std::uint32_t beat = 0; beat < 16; ++beat) {
        first.push_back({beat * 480, {0x90, std::uint8_t(60 + beat % 5), 100}});
        first.push_back({beat * 480 + 400, {0x80, std::uint8_t(60 + beat % 5), 64}});
        if (beat >= 8) {
            for (std::uint8_t key : {64, 67, 72}) {
                second.push_back({beat * 480, {0x91, key, 70}});
                second.push_back({beat * 480 + 440, {0x81, key, 64}});
            }
        }
    }
    std::stable_sort(second.begin(), second.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    writeFile(home.path() / "song.mid",
              midigen::WriteMidiFile(1, 480, {{midigen::TempoEvent(0, 500000)}, first, second}, false));
    auto render = [&](const char* name) {
        Orvane orvane(home.path(), {"--render", (home.path() / name).string(), "--play",
                                    (home.path() / "song.mid").string()});
        EXPECT_EQ(orvane.wait(std::chrono::seconds(900)), std::optional<int>(0)) << orvane.log();
        return readFile(home.path() / name);
    };
    const std::string quiet = render("first.wav");
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
        load.emplace_back([&stop] {
            volatile double sink = 1.0;
            while (!stop.load(std::memory_order_relaxed))
                sink = sink * 1.0000001 + 1e-9;
        });
    }
    const std::string busy = render("second.wav");
    stop = true;
    for (auto& thread : load)
        thread.join();
    ASSERT_GT(quiet.size(), 44u);
    ASSERT_EQ(quiet.size(), busy.size()) << "the renders differ in length";
    const auto differs = std::mismatch(quiet.begin(), quiet.end(), busy.begin());
    EXPECT_TRUE(differs.first == quiet.end())
        << "the renders differ from byte " << (differs.first - quiet.begin()) << " on";
}

// One key held on two channels at once (channel 1 from 0.5 s to 4.5 s, channel 2 from 1.0 s to 1.1 s; 120
// BPM, 480 ticks a quarter note, format 0): each note plays on its own channel's layer for its own
// length. Before the second note the render is the first note's alone, bit for bit; after it, the sum of
// the two notes rendered alone.
TEST(OrvaneRender, OneKeyOnTwoChannelsPlaysEachNoteOnItsOwnLayerForItsOwnLength) {
    // 960 ticks a second.
    const midigen::TimedBytes firstOn{480, {0x90, 60, 100}}, firstOff{4320, {0x80, 60, 64}};
    const midigen::TimedBytes secondOn{960, {0x91, 60, 100}}, secondOff{1056, {0x81, 60, 64}};
    auto render = [](const std::string& name, const std::vector<midigen::TimedBytes>& events) {
        TemporaryDirectory home;
        std::vector<midigen::TimedBytes> track{midigen::TempoEvent(0, 500000)};
        track.insert(track.end(), events.begin(), events.end());
        writeFile(home.path() / (name + ".mid"), midigen::WriteMidiFile(0, 480, {track}, false));
        Orvane orvane(home.path(), {"--render", (home.path() / (name + ".wav")).string(), "--play",
                                    (home.path() / (name + ".mid")).string()});
        EXPECT_EQ(orvane.wait(std::chrono::seconds(900)), std::optional<int>(0)) << name << orvane.log();
        return readWave(home.path() / (name + ".wav"));
    };
    const Wave both = render("both", {firstOn, secondOn, secondOff, firstOff});
    const Wave first = render("first", {firstOn, firstOff});
    const Wave second = render("second", {secondOn, secondOff});
    ASSERT_EQ(both.rate, 44100);
    ASSERT_GT(both.left.size(), 5u * 44100u) << "the first note is held to 4.5 s";
    ASSERT_GT(first.left.size(), 44100u);
    const std::size_t secondStart = 44100;
    for (const auto& [mixed, alone] :
         {std::pair{&both.left, &first.left}, std::pair{&both.right, &first.right}}) {
        const auto differs = std::mismatch(mixed->begin(), mixed->begin() + secondStart, alone->begin());
        EXPECT_TRUE(differs.first == mixed->begin() + secondStart)
            << "before 1.0 s the render is the first note's alone; it differs at "
            << double(differs.first - mixed->begin()) / 44100.0 << " s";
    }
    // From 1.0 s on: the sum of the notes alone, to within -60 dB of it.
    auto sampleOf = [](const std::vector<float>& x, std::size_t i) { return i < x.size() ? x[i] : 0.0f; };
    double sumEnergy = 0.0, residual = 0.0;
    for (std::size_t i = secondStart; i < both.left.size(); ++i) {
        for (const auto& [mixed, a, b] : {std::tuple{&both.left, &first.left, &second.left},
                                          std::tuple{&both.right, &first.right, &second.right}}) {
            const double sum = double(sampleOf(*a, i)) + double(sampleOf(*b, i));
            sumEnergy += sum * sum;
            residual += (double((*mixed)[i]) - sum) * (double((*mixed)[i]) - sum);
        }
    }
    ASSERT_GT(sumEnergy, 0.0);
    const double db = 10.0 * std::log10(std::max(residual, 1e-30) / sumEnergy);
    std::printf("one key on two channels: the render from 1.0 s on is the sum of its notes to %.1f dB\n", db);
    EXPECT_LT(db, -60.0);
}

namespace {

// The test's JACK client: two input ports that keep the largest sample heard.
class Capture {
public:
    // As `soundCard`, the inputs are physical ports, as those of a bridge to another sound card: our
    // output connected to them is not an inter-app connection.
    bool open(bool soundCard = false) {
        client_ = jack_client_open("orvane-test-capture", JackNoStartServer, nullptr);
        if (client_ == nullptr)
            return false;
        const unsigned long flags =
            JackPortIsInput | (soundCard ? JackPortIsPhysical | JackPortIsTerminal : 0);
        ports_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        ports_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, flags, 0);
        jack_set_process_callback(client_, &Capture::process_, this);
        return ports_[0] != nullptr && ports_[1] != nullptr && jack_activate(client_) == 0;
    }
    ~Capture() { close(); }
    void close() {
        orvane::testing::closeJackClient(client_);
        client_ = nullptr;
    }
    // Connects every audio output port of other clients (but the server's own) to ours; their number.
    int connectOutputs() {
        int connected = 0;
        const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (int i = 0; names != nullptr && names[i] != nullptr; ++i) {
            const std::string name = names[i];
            if (name.rfind("system:", 0) == 0)
                continue;
            const int result = jack_connect(client_, names[i], jack_port_name(ports_[connected % 2]));
            if (result == 0 || result == EEXIST)
                ++connected;
        }
        jack_free(names);
        return connected;
    }
    // The server's ports whose full names begin with `prefix`, in the server's order.
    std::vector<std::string> ports(const std::string& prefix) const {
        std::vector<std::string> found;
        const char** names = jack_get_ports(client_, nullptr, nullptr, 0);
        for (int i = 0; names != nullptr && names[i] != nullptr; ++i) {
            if (std::string(names[i]).rfind(prefix, 0) == 0)
                found.emplace_back(names[i]);
        }
        jack_free(names);
        return found;
    }
    // The ports our inputs are connected to.
    std::vector<std::string> connections() const {
        std::vector<std::string> found;
        for (jack_port_t* port : ports_) {
            const char** names = jack_port_get_connections(port);
            for (int i = 0; names != nullptr && names[i] != nullptr; ++i)
                found.emplace_back(names[i]);
            jack_free(names);
        }
        return found;
    }
    float peak() const { return peak_.load(); }
    void resetPeak() { peak_.store(0.0f); }
    // True while one of our inputs is connected to an output of another client.
    bool connected() const {
        return jack_port_connected(ports_[0]) > 0 || jack_port_connected(ports_[1]) > 0;
    }
    // Keeps the first input's samples from now on, up to `frames` of them.
    void record(std::size_t frames) {
        // The store is renewed only while the process callback stays out of it: a callback that had seen
        // an earlier recording on would otherwise write into the freed store.
        std::lock_guard guard(store_);
        recording_.store(false);
        recorded_.assign(frames, 0.0f);
        recordedCount_.store(0);
        recording_.store(true);
    }
    std::vector<float> recorded() const {
        return std::vector<float>(recorded_.begin(),
                                  recorded_.begin() + std::ptrdiff_t(recordedCount_.load()));
    }
    int rate() const { return int(jack_get_sample_rate(client_)); }
    // The server's frame time of the first sample recorded.
    std::uint64_t recordStartFrame() const { return recordStart_.load(); }

private:
    static int process_(jack_nframes_t frames, void* self) {
        auto& capture = *static_cast<Capture*>(self);
        float p = capture.peak_.load(std::memory_order_relaxed);
        for (jack_port_t* port : capture.ports_) {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                p = std::max(p, std::fabs(samples[i]));
        }
        capture.peak_.store(p, std::memory_order_relaxed);
        // The test's thread holds the store only while it renews it; the callback never waits for it.
        std::unique_lock store(capture.store_, std::try_to_lock);
        if (store.owns_lock() && capture.recording_.load(std::memory_order_acquire)) {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(capture.ports_[0], frames));
            std::size_t count = capture.recordedCount_.load(std::memory_order_relaxed);
            if (count == 0)
                capture.recordStart_.store(jack_last_frame_time(capture.client_));
            for (jack_nframes_t i = 0; i < frames && count < capture.recorded_.size(); ++i)
                capture.recorded_[count++] = samples[i];
            capture.recordedCount_.store(count, std::memory_order_release);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    std::atomic<float> peak_{0.0f};
    std::mutex store_;
    std::vector<float> recorded_;
    std::atomic<std::size_t> recordedCount_{0};
    std::atomic<bool> recording_{false};
    std::atomic<std::uint64_t> recordStart_{0};
};

// The test's JACK MIDI input: keeps every System Exclusive message that arrives.
class MidiReceiver {
public:
    bool open() {
        client_ = jack_client_open("orvane-test-midi-in", JackNoStartServer, nullptr);
        if (client_ == nullptr)
            return false;
        queue_ = jack_ringbuffer_create(64 * 1024);
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &MidiReceiver::process_, this);
        return port_ != nullptr && jack_activate(client_) == 0;
    }
    ~MidiReceiver() {
        if (client_ != nullptr)
            jack_client_close(client_);
        if (queue_ != nullptr)
            jack_ringbuffer_free(queue_);
    }
    // Connects the output port whose full name ends in ":<portName>" to ours.
    bool connectFrom(const std::string& portName) {
        bool connected = false;
        const char** names = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        const std::string suffix = ":" + portName;
        for (int i = 0; names != nullptr && names[i] != nullptr && !connected; ++i) {
            const std::string name = names[i];
            if (name.size() < suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const int result = jack_connect(client_, names[i], jack_port_name(port_));
            connected = result == 0 || result == EEXIST;
        }
        jack_free(names);
        return connected;
    }
    // The messages arrived so far.
    std::vector<std::vector<std::uint8_t>> take() {
        std::vector<std::vector<std::uint8_t>> messages;
        std::uint32_t length = 0;
        while (jack_ringbuffer_read_space(queue_) >= sizeof length) {
            jack_ringbuffer_read(queue_, reinterpret_cast<char*>(&length), sizeof length);
            std::vector<std::uint8_t> bytes(length);
            jack_ringbuffer_read(queue_, reinterpret_cast<char*>(bytes.data()), length);
            messages.push_back(std::move(bytes));
        }
        return messages;
    }

private:
    static int process_(jack_nframes_t frames, void* self) {
        auto& receiver = *static_cast<MidiReceiver*>(self);
        void* buffer = jack_port_get_buffer(receiver.port_, frames);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            const std::uint32_t length = std::uint32_t(event.size);
            if (jack_ringbuffer_write_space(receiver.queue_) < sizeof length + length)
                continue;
            jack_ringbuffer_write(receiver.queue_, reinterpret_cast<const char*>(&length), sizeof length);
            jack_ringbuffer_write(receiver.queue_, reinterpret_cast<const char*>(event.buffer), length);
        }
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_ringbuffer_t* queue_ = nullptr;
};

// Sends notes to the ALSA sequencer port named "Orvane" (of whichever client has it).
class SequencerKeyboard {
public:
    ~SequencerKeyboard() {
        if (seq_ != nullptr)
            snd_seq_close(seq_);
    }
    bool connect() {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
            seq_ = nullptr;
            return false;
        }
        snd_seq_set_client_name(seq_, "orvane-test-keyboard");
        port_ = snd_seq_create_simple_port(seq_, "keys", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        snd_seq_client_info_t* client;
        snd_seq_port_info_t* port;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(seq_, client) >= 0) {
            snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(seq_, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                if (std::string(snd_seq_port_info_get_name(port)) == "Orvane" &&
                    (caps & SND_SEQ_PORT_CAP_WRITE) != 0) {
                    return snd_seq_connect_to(seq_, port_, snd_seq_port_info_get_client(port),
                                              snd_seq_port_info_get_port(port)) >= 0;
                }
            }
        }
        return false;
    }
    void note(bool on, int key) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, port_);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        if (on) {
            snd_seq_ev_set_noteon(&event, 0, key, 100);
        } else {
            snd_seq_ev_set_noteoff(&event, 0, key, 0);
        }
        snd_seq_event_output_direct(seq_, &event);
    }

private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

} // namespace

// What orvane says at start is all its own and true: without a JACK server, `--audio-api jack` says so in
// its own words only; the ready line names an ALSA sequencer input only where there is a sequencer.
TEST(OrvaneStartUp, SaysOnlyItsOwnLinesAndNamesOnlyInputsThatExist) {
    TemporaryDirectory home;
    {
        Orvane orvane(home.path(), {"--headless", "--audio-api", "jack"},
                      {{"JACK_DEFAULT_SERVER", "orvane-test-no-server"}});
        const auto status = orvane.wait(kWait);
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        const std::string log = orvane.log();
        EXPECT_NE(log.find("orvane: no audio output device could be opened"), std::string::npos) << log;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.rfind("QStandardPaths:", 0) == 0)
                continue;
            EXPECT_EQ(line.rfind("orvane: ", 0), 0u) << "not a line of ours: " << line << "\n" << log;
        }
    }
    std::filesystem::remove(home.path() / "orvane.log");
    Orvane orvane(home.path(), {"--headless", "--audio-api", "offline"});
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane.log().find("Ctrl-C quits") != std::string::npos || !orvane.running();
    })) << orvane.log();
    const std::string log = orvane.log();
    const bool sequencer = ::access("/dev/snd/seq", R_OK | W_OK) == 0;
    if (sequencer) {
        EXPECT_NE(log.find("(MIDI input: ALSA sequencer port \"Orvane\")"), std::string::npos) << log;
    } else {
        EXPECT_NE(log.find("(MIDI input: none, no ALSA sequencer here)"), std::string::npos) << log;
    }
    orvane.signal(SIGTERM);
    const auto status = orvane.wait(kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << orvane.log();
}

// A JACK server of the test's own with the test's capture client. Where jackd is not installed the test
// is skipped; where it does not start, skipped too, but failed in CI.
class OrvaneHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orvane::testing::installed("jackd"))
            GTEST_SKIP() << "jackd is not installed (scripts/debian-packages.txt lists it)";
        ASSERT_TRUE(serverName_.acquire(std::chrono::seconds(600))) << "every test server name stayed in use";
        serverEnvironment_.emplace("JACK_DEFAULT_SERVER", serverName_.name());
        const std::string why = orvane::testing::startJackServer(
            jackd_, serverName_.name(), home_.path() / "jackd.log",
            [&] { return capture_.open(captureIsSoundCard_); }, "1024", rate_);
        if (!why.empty())
            ORVANE_SERVER_MISSING() << why;
    }
    // orvane first; then the server, before our capture client leaves it: a synchronous server whose
    // client was killed (a test that failed half-way) can stay stuck in that client's removal, and a
    // client closing on it would wait for its answer for ever. The server gets time to end on SIGTERM
    // and is killed after; the capture client then closes on a server that is gone (given up after 20 s).
    void TearDown() override {
        orvane_.reset();
        jackd_.reset();
        capture_.close();
        // How the server fared (it says when a signal ended it) goes with a failure.
        if (HasFailure())
            std::printf("jackd's log:\n%s\n", readFile(home_.path() / "jackd.log").c_str());
    }

    // Starts `orvane --headless --audio-api jack` (and `extra`) and waits until it plays into the capture.
    void start(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{"--headless", "--audio-api", "jack"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        orvane_.emplace(home_.path(), arguments,
                        std::map<std::string, std::string>{{"JACK_DEFAULT_SERVER", serverName_.name()}});
        ASSERT_TRUE(waitFor(kWait, [&] {
            return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
        })) << orvane_->log();
        ASSERT_TRUE(orvane_->running()) << orvane_->log();
        ASSERT_TRUE(waitFor(kWait, [&] { return capture_.connectOutputs() >= 2; }))
            << "orvane's output ports";
    }

    // Plays a note until it is heard (the instruments may still be reading their sound data).
    bool noteHeard(const std::function<void(bool on)>& note) {
        capture_.resetPeak();
        return waitFor(kWait, [&] {
            note(true);
            const bool heard =
                waitFor(std::chrono::milliseconds(500), [&] { return capture_.peak() > 1e-3f; });
            note(false);
            return heard;
        });
    }

    // SIGTERM ends it cleanly with the settings saved.
    void stopAndCheckSettings() {
        orvane_->signal(SIGTERM);
        const auto status = orvane_->wait(kWait);
        ASSERT_TRUE(status.has_value()) << "ends on SIGTERM";
        EXPECT_EQ(*status, 0) << orvane_->log();
        const std::string settings = readFile(home_.path() / "config" / "org.orvane.Orvane.plist");
        EXPECT_NE(settings.find("Orvane Settings"), std::string::npos) << "settings saved";
    }

    // Starts orvane and returns once it printed its ready line (false, with a failure, otherwise).
    // `environment` adds to or empties the variables orvane is started with.
    bool launch(const std::vector<std::string>& extra = {},
                std::map<std::string, std::string> environment = {}) {
        std::vector<std::string> arguments{"--headless", "--audio-api", "jack"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        environment["JACK_DEFAULT_SERVER"] = serverName_.name();
        orvane_.emplace(home_.path(), arguments, environment);
        const bool ready = waitFor(kWait, [&] {
            return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
        });
        EXPECT_TRUE(ready && orvane_->running()) << orvane_->log();
        return ready && orvane_->running();
    }

    const char* rate_ = "44100";
    bool captureIsSoundCard_ = false;
    TemporaryDirectory home_;
    ServerName serverName_;
    std::optional<orvane::testing::ScopedEnvironment> serverEnvironment_;
    std::optional<JackServer> jackd_;
    Capture capture_;
    std::optional<Orvane> orvane_; // stopped before the server
};

TEST_F(OrvaneHeadless, PlaysIntoJackAndSavesSettingsOnSigterm) {
    // A song played live (a note on each layer struck again every half second, longer than the test) makes
    // the sound. A note struck before the instruments have read their sound data stays silent, so the song
    // keeps striking.
    std::vector<midigen::TimedBytes> notes;
    for (std::uint32_t beat = 0; beat < 480; ++beat) {
        const std::uint32_t on = beat * 480;
        notes.push_back({on, {0x90, 60, 100}});
        notes.push_back({on, {0x91, 67, 100}});
        notes.push_back({on + 440, {0x80, 60, 64}});
        notes.push_back({on + 440, {0x81, 67, 64}});
    }
    writeFile(home_.path() / "long.mid",
              midigen::WriteMidiFile(1, 480, {{midigen::TempoEvent(0, 500000)}, notes}, false));
    start({"--play", (home_.path() / "long.mid").string()});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitFor(kWait, [&] { return capture_.peak() > 1e-3f; }))
        << "the song is heard in orvane's output";
    stopAndCheckSettings();
}

// Needs the kernel's ALSA sequencer (/dev/snd/seq), which containers often lack.
TEST_F(OrvaneHeadless, TakesNotesOnItsAlsaSequencerPort) {
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq)";
    start({});
    if (HasFatalFailure())
        return;
    SequencerKeyboard keyboard;
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connect(); })) << "the \"Orvane\" sequencer port";
    EXPECT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); })) << "the note is heard in orvane's output";
    stopAndCheckSettings();
}

TEST_F(OrvaneHeadless, TakesNotesOnItsJackMidiPort) {
    start({});
    if (HasFatalFailure())
        return;
    EXPECT_NE(orvane_->log().find("JACK port Orvane MIDI:Orvane"), std::string::npos) << orvane_->log();
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    EXPECT_LE(capture_.peak(), 1e-3f) << "silent before any note";
    // Malformed events on the way are dropped and change nothing.
    ASSERT_TRUE(keyboard.send({64, 100}));
    ASSERT_TRUE(keyboard.send({0x90, 62}));
    EXPECT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); })) << "the note is heard in orvane's output";
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    stopAndCheckSettings();
}

namespace {

// A MIDI-CI Discovery from the MUID 0x0234567 to every device.
std::vector<std::uint8_t> discoveryMessage() {
    const std::uint32_t muid = 0x0234567;
    std::vector<std::uint8_t> bytes{0xF0, 0x7E, 0x7F, 0x0D, 0x70, 0x01};
    for (int shift = 0; shift < 28; shift += 7)
        bytes.push_back(std::uint8_t((muid >> shift) & 0x7F));
    bytes.insert(bytes.end(),
                 {0x7F, 0x7F, 0x7F, 0x7F, 0x7D, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0x08, 0, 8, 0, 0, 0xF7});
    return bytes;
}

class OrvaneHeadlessRates : public OrvaneHeadless, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        rate_ = GetParam();
        OrvaneHeadless::SetUp();
    }
};

} // namespace

// At the JACK server's rate, whatever it is: the start-up line names it, notes sent from the ready line
// on every 10 ms all sound, a connection made right after the line stays, and a chord plays in tune.
TEST_P(OrvaneHeadlessRates, PlaysInTuneFromTheReadyLineAtTheServersRate) {
    const int rate = std::atoi(GetParam());
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    ASSERT_EQ(capture_.rate(), rate);
    if (!launch())
        return;
    // Right after the line: connect, and play a short note every 10 ms for half a second.
    ASSERT_TRUE(keyboard.connectTo("Orvane")) << orvane_->log();
    ASSERT_GE(capture_.connectOutputs(), 2) << "orvane's output ports";
    capture_.record(std::size_t(rate) * 2);
    const auto sent = std::chrono::steady_clock::now();
    for (int n = 0; n < 50; ++n) {
        keyboard.note(true, 48 + n % 24);
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(10 * (n + 1)));
        keyboard.note(false, 48 + n % 24);
    }
    EXPECT_NE(orvane_->log().find(" at " + std::to_string(rate) + " Hz"), std::string::npos)
        << orvane_->log();
    ASSERT_TRUE(waitFor(kWait, [&] { return capture_.recorded().size() >= std::size_t(rate) * 2; }));
    const std::vector<float> heard = capture_.recorded();
    // The first note sounds at once (a dropped first quarter second would start the sound later).
    std::size_t first = 0;
    while (first < heard.size() && std::fabs(heard[first]) < 1e-3f)
        ++first;
    EXPECT_LT(double(first) / rate, 0.1) << "the first notes after the ready line were not heard";
    std::printf("first sound %.3f s after the ready line at %d Hz\n", double(first) / rate, rate);
    EXPECT_TRUE(capture_.connected()) << "the connection made at the ready line was dropped";

    // A chord, measured once its attack is over.
    for (int key : {60, 64, 67})
        keyboard.note(true, key);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    capture_.record(std::size_t(rate) * 2);
    ASSERT_TRUE(waitFor(kWait, [&] { return capture_.recorded().size() >= std::size_t(rate) * 2; }));
    for (int key : {60, 64, 67})
        keyboard.note(false, key);
    const std::vector<float> chord = capture_.recorded();
    for (int key : {60, 64, 67}) {
        const double expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        const double hz = demo::MeasureHz(chord, 0, expected, double(rate));
        EXPECT_LT(std::fabs(demo::Cents(hz, expected)), 2.0)
            << "key " << key << ": " << hz << " Hz at " << rate << " Hz";
    }
    EXPECT_TRUE(capture_.connected());
    stopAndCheckSettings();
}

INSTANTIATE_TEST_SUITE_P(ServerRates, OrvaneHeadlessRates, ::testing::Values("44100", "48000", "96000"));

// The JACK server stops for two seconds and comes back: orvane plays again without being restarted.
TEST_F(OrvaneHeadless, PlaysAgainWhenItsJackServerComesBack) {
    if (!launch())
        return;
    capture_.close(); // a client of a server that went away is not closed safely afterwards
    jackd_->terminate();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    jackd_.emplace(serverName_.name(), home_.path() / "jackd-again.log", "1024", rate_);
    Capture capture;
    ASSERT_TRUE(waitFor(std::chrono::seconds(30), [&] { return capture.open(); })) << "the server came back";
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane_->log().find("is back") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    EXPECT_NE(orvane_->log().find("was lost"), std::string::npos) << orvane_->log();
    ASSERT_TRUE(waitFor(kWait, [&] { return capture.connectOutputs() >= 2; })) << "orvane's output ports";
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    // On the new server under the names it had on the old one.
    const std::vector<std::string> ports = capture.ports("Orvane");
    for (const char* port : {"Orvane:out_left", "Orvane:out_right", "Orvane MIDI:Orvane"})
        EXPECT_EQ(std::count(ports.begin(), ports.end(), port), 1)
            << port << " in " << ::testing::PrintToString(ports);
    const bool heard = waitFor(kWait, [&] {
        keyboard.note(true, 60);
        const bool sounded = waitFor(std::chrono::milliseconds(500), [&] { return capture.peak() > 1e-3f; });
        keyboard.note(false, 60);
        return sounded;
    });
    EXPECT_TRUE(heard) << "sound came back";
    stopAndCheckSettings();
}

// The JACK server goes away and is still gone when the user quits: orvane ends on SIGTERM with status 0
// and its settings saved (closing its JACK MIDI client of the gone server crashed inside the JACK library
// at seven quits in ten).
TEST_F(OrvaneHeadless, EndsCleanlyOnSigtermWhileItsJackServerIsGone) {
    if (!launch())
        return;
    capture_.close(); // a client of a server that went away is not closed safely afterwards
    jackd_->terminate();
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane_->log().find("was lost") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    // As a user quits: some seconds later (a quit within a second of the loss did not meet the crash).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stopAndCheckSettings();
}

// MIDI-CI on JACK: a Discovery sent to orvane's JACK MIDI input is answered on its JACK MIDI output.
TEST_F(OrvaneHeadless, AnswersMidiCiDiscoveryOnItsJackMidiOutput) {
    if (!launch())
        return;
    orvane::testing::JackMidiKeyboard keyboard;
    MidiReceiver replies;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(replies.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI input";
    ASSERT_TRUE(waitFor(kWait, [&] { return replies.connectFrom("MIDI-CI out"); })) << orvane_->log();
    bool answered = false;
    // MIDI-CI starts once the first program reached an instrument: ask until it answers.
    waitFor(kWait, [&] {
        keyboard.send(discoveryMessage());
        waitFor(std::chrono::milliseconds(500), [&] {
            for (const auto& message : replies.take()) {
                answered = answered || (message.size() > 14 && message[0] == 0xF0 && message[3] == 0x0D &&
                                        message[4] == 0x71);
            }
            return answered;
        });
        return answered;
    });
    EXPECT_TRUE(answered) << "no Reply to Discovery: " << orvane_->log();
    stopAndCheckSettings();
}

namespace {

class OrvaneLiveSongRates : public OrvaneHeadlessRates {};

} // namespace

// A song played live through JACK keeps its time, measured on what the server recorded: sixty notes one
// second apart are heard one second apart, each within a millisecond, however the server's clock runs
// against the host's on a busy machine, at the engine's own rate and through the converter at another,
// started as a user starts it (only HOME set, no settings).
TEST_P(OrvaneLiveSongRates, LiveSongKeepsItsTime) {
#ifdef ORVANE_SANITIZER_BUILD
    // The sanitized engine, several times slower, does not render through the converter in real time
    // beside the other tests (notes go missing in dropouts); the plain build plays this rate.
    if (std::string(GetParam()) != "44100")
        GTEST_SKIP() << "the converter's rate is played live by the plain build";
#endif
    writeFile(home_.path() / "timing.mid", timingSong(1, 960, true, 60));
    const int rate = capture_.rate();
    ASSERT_EQ(rate, std::atoi(GetParam()));
    capture_.record(std::size_t(rate) * 100);
    if (!launch({"--play", (home_.path() / "timing.mid").string()}, onlyHome()))
        return;
    ASSERT_GE(capture_.connectOutputs(), 2) << "orvane's output ports";
    ASSERT_TRUE(waitFor(std::chrono::seconds(300), [&] { return !orvane_->running(); })) << "the song ends";
    const std::vector<float> heard = capture_.recorded();
    std::size_t first = 0;
    while (first < heard.size() && std::fabs(heard[first]) < 0.01f)
        ++first;
    ASSERT_LT(first, heard.size()) << "nothing heard: " << orvane_->log();
    expectOnTime(
        alignedOnsets(heard, double(rate), noteOnsets(heard, double(rate), double(first) / rate, 60)),
        std::string("live at ") + GetParam() + " Hz");
}

INSTANTIATE_TEST_SUITE_P(ServerRates, OrvaneLiveSongRates, ::testing::Values("44100", "48000"));

namespace {

// A song that sends nothing for its first 20 s, then a damper-pedal change every 25 ms on the first
// layer's channel until one note at 60 s: from then on its messages keep the first layer's track busy,
// queued ahead of their time, and sound nothing.
std::vector<std::uint8_t> pedalSong() {
    std::vector<midigen::TimedBytes> events{midigen::TempoEvent(0, 500000)};
    for (std::uint32_t tick = 480 * 40, on = 1; tick < 480 * 120; tick += 24, on ^= 1) {
        events.push_back({tick, {0xB0, 64, std::uint8_t(on != 0 ? 127 : 0)}});
    }
    events.push_back({480 * 120, {0x90, 60, 100}});
    events.push_back({480 * 121, {0x80, 60, 64}});
    return midigen::WriteMidiFile(0, 480, {events}, false);
}

} // namespace

// A key played while a song sends its messages sounds as soon after it was played as before the song
// sent any: the server's frames from the cycle that carried the key to its onset in what the server
// recorded are the same within one of its blocks (1024 frames), with the song's messages queued ahead on
// the same track or none.
TEST_F(OrvaneHeadless, ALiveNoteOverASongSoundsAsSoonAsAlone) {
    writeFile(home_.path() / "pedal.mid", pedalSong());
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    if (!launch({"--play", (home_.path() / "pedal.mid").string()}))
        return;
    const auto launched = std::chrono::steady_clock::now();
    ASSERT_GE(capture_.connectOutputs(), 2) << "orvane's output ports";
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    ASSERT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 72); })) << "the instruments sound";
    const int rate = capture_.rate();
    auto delays = [&](const char* when) {
        std::vector<long> frames;
        for (int k = 0; k < 5; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the note before dies away
            capture_.record(std::size_t(rate));
            EXPECT_TRUE(waitFor(kWait, [&] { return capture_.recorded().size() >= std::size_t(rate / 4); }));
            const std::size_t before = capture_.recorded().size();
            keyboard.note(true, 72);
            EXPECT_TRUE(waitFor(kWait, [&] { return capture_.recorded().size() >= std::size_t(rate); }));
            const long sent = long(keyboard.lastSentFrame()); // the key's cycle (before its release is sent)
            keyboard.note(false, 72);
            const std::vector<float> heard = capture_.recorded();
            float quiet = 0.0f;
            for (std::size_t i = 0; i < before; ++i)
                quiet = std::max(quiet, std::fabs(heard[i]));
            const float threshold = std::max(0.01f, 4.0f * quiet);
            const auto onset = std::find_if(heard.begin() + std::ptrdiff_t(before), heard.end(),
                                            [&](float v) { return std::fabs(v) > threshold; });
            if (onset == heard.end()) {
                ADD_FAILURE() << "key " << k << " " << when << " not heard";
                continue;
            }
            frames.push_back(long(capture_.recordStartFrame() + std::uint64_t(onset - heard.begin())) - sent);
        }
        std::sort(frames.begin(), frames.end());
        return frames;
    };
    const std::vector<long> alone = delays("before the song's messages");
    // The song's messages come from 20 s on (its start is 0.2 s after the ready line).
    std::this_thread::sleep_until(launched + std::chrono::seconds(22));
    const std::vector<long> overSong = delays("over the song's messages");
    ASSERT_TRUE(orvane_->running()) << "the song still plays: " << orvane_->log();
    ASSERT_EQ(alone.size(), 5u);
    ASSERT_EQ(overSong.size(), 5u);
    std::printf("key to onset: %ld frames alone, %ld over the song (medians)\n", alone[2], overSong[2]);
    EXPECT_LE(std::labs(overSong[2] - alone[2]), 1024L)
        << "within one block of the delay with no song messages";
    stopAndCheckSettings();
}

// A song played live sounds at the level it renders: the left channel of what the server recorded and of
// the render lie within 1 dB of one another (integrated loudness), for a phrase on the first layer and for
// the demo song on both.
class OrvaneHeadlessSongs : public OrvaneHeadless, public ::testing::WithParamInterface<const char*> {};

TEST_P(OrvaneHeadlessSongs, LiveSongPlaysAtTheLevelItRenders) {
    std::filesystem::path song = ORVANE_DEMO_SONG;
    if (std::string(GetParam()) == "phrase") {
        song = home_.path() / "phrase.mid";
        writeFile(song, timingSong(1, 480, false, 12));
    }
    TemporaryDirectory renderHome;
    {
        Orvane render(renderHome.path(),
                      {"--render", (renderHome.path() / "song.wav").string(), "--play", song.string()});
        ASSERT_EQ(render.wait(std::chrono::seconds(900)), std::optional<int>(0)) << render.log();
    }
    const Wave rendered = readWave(renderHome.path() / "song.wav");
    ASSERT_EQ(rendered.rate, 44100);
    const int rate = capture_.rate();
    capture_.record(std::size_t(rate) * 70);
    if (!launch({"--play", song.string()}))
        return;
    ASSERT_GE(capture_.connectOutputs(), 2) << "orvane's output ports";
    ASSERT_TRUE(waitFor(std::chrono::seconds(300), [&] { return !orvane_->running(); })) << "the song ends";
    const std::vector<float> heard = capture_.recorded();
    const double live = demo::MeasureLoudness(heard, heard, double(rate)).lufs;
    const double offline = demo::MeasureLoudness(rendered.left, rendered.left, 44100.0).lufs;
    std::printf("%s: live %.2f LUFS, rendered %.2f LUFS\n", GetParam(), live, offline);
    EXPECT_NEAR(live, offline, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Songs, OrvaneHeadlessSongs, ::testing::Values("phrase", "demo"));

TEST_F(OrvaneHeadless, OutputControlChangeLowersAndRestoresTheLevel) {
    // Every instrument's "Output" row stored as CC 20 (11 by default): the control layer the binding made
    // takes the stored rows.
    {
        orvane::platform::foundation::UserDefaults defaults(
            "org.orvane.Orvane", home_.path() / "config" / "org.orvane.Orvane.plist");
        vesk::bramel::BramelSettingRecord record(defaults);
        auto table = vesk::bramel::BramelSettingRecord::createDefaultMidiCCSettings();
        int rows = 0;
        for (auto& [section, value] : table) {
            auto* list = value.getIf<vesk::bramel::SettingArray>();
            ASSERT_NE(list, nullptr);
            for (auto& row : *list) {
                auto* entry = row.getIf<vesk::bramel::SettingDictionary>();
                ASSERT_NE(entry, nullptr);
                const auto* name = entry->at(vesk::bramel::kCCEntryNameKey).getIf<std::string>();
                if (name == nullptr || *name != "Output")
                    continue;
                entry->insert_or_assign(vesk::bramel::kCCEntryValueKey,
                                        vesk::bramel::SettingValue(std::int64_t(20)));
                ++rows;
            }
        }
        ASSERT_EQ(rows, 6) << "one \"Output\" row per instrument";
        record.setSettingInformation(vesk::bramel::BramelSettingMidiCCSettings,
                                     vesk::bramel::SettingValue(table));
        ASSERT_TRUE(record.saveData());
    }
    start({});
    if (HasFatalFailure())
        return;
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    ASSERT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); }));
    // The peak of a note struck afresh.
    auto struck = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        capture_.resetPeak();
        keyboard.note(true, 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const float peak = capture_.peak();
        keyboard.note(false, 60);
        return peak;
    };
    const float before = struck();
    ASSERT_GT(before, 1e-3f);
    ASSERT_TRUE(keyboard.send({0xB0, 20, 0}));
    const float lowered = struck();
    ASSERT_TRUE(keyboard.send({0xB0, 20, 127}));
    const float restored = struck();
    EXPECT_LE(20.0 * std::log10(std::max(lowered, 1e-9f) / before), -20.0) << before << " -> " << lowered;
    EXPECT_GE(20.0 * std::log10(std::max(restored, 1e-9f) / before), -3.0) << before << " -> " << restored;
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    stopAndCheckSettings();
}

// ---- The window ---------------------------------------------------------------------------------------

namespace {

// An X server of the test's own (Xvfb) on a free display, with the tools the tests drive it by.
class VirtualDisplay {
public:
    // Starts the server; empty when it runs, else why not.
    std::string start() { return xvfb_.start() ? std::string() : xvfb_.why(); }
    const std::string& name() const { return xvfb_.name(); }
    // Runs xdotool on the display; its output.
    std::string xdotool(const std::string& arguments) const {
        const std::string command = "DISPLAY=" + name() + " xdotool " + arguments + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return {};
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
        return out;
    }
    // The pixels of a rectangle (x, y, width, height) of a window as the server holds them; empty when
    // they cannot be read. One connection for the display's life.
    std::vector<std::uint8_t> pixels(std::uint32_t window, const std::array<int, 4>& r) const {
        if (connection_ == nullptr)
            connection_ = xcb_connect(name().c_str(), nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            return {};
        auto* reply = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                        std::int16_t(r[0]), std::int16_t(r[1]),
                                                        std::uint16_t(r[2]), std::uint16_t(r[3]), ~0u),
                                          nullptr);
        if (reply == nullptr)
            return {};
        const auto* data = xcb_get_image_data(reply);
        std::vector<std::uint8_t> bytes(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return bytes;
    }
    ~VirtualDisplay() {
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }
    // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
    bool closeWindow(std::uint32_t window) const {
        xcb_connection_t* connection = xcb_connect(name().c_str(), nullptr);
        if (connection == nullptr || xcb_connection_has_error(connection) != 0)
            return false;
        auto atom = [&](const char* name) {
            auto* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // A round trip before hanging up: a busy server may drop the last request of a client that has
        // already gone.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        xcb_disconnect(connection);
        return true;
    }

    // The colour (0xRRGGBB) of one pixel of a window, or nothing.
    std::optional<std::uint32_t> pixel(std::uint32_t window, int x, int y) const {
        xcb_connection_t* connection = xcb_connect(name().c_str(), nullptr);
        if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
            if (connection != nullptr)
                xcb_disconnect(connection);
            return std::nullopt;
        }
        std::optional<std::uint32_t> colour;
        auto* reply = xcb_get_image_reply(connection,
                                          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                        std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                          nullptr);
        if (reply != nullptr && xcb_get_image_data_length(reply) >= 4) {
            const std::uint8_t* data = xcb_get_image_data(reply);
            colour = std::uint32_t(data[2]) << 16 | std::uint32_t(data[1]) << 8 | data[0];
        }
        std::free(reply);
        xcb_disconnect(connection);
        return colour;
    }

private:
    orvane::testing::XvfbServer xvfb_;
    mutable xcb_connection_t* connection_ = nullptr;
};

} // namespace

namespace {

// The program layer 1 said last ("orvane: layer 1: NAME").
std::string layerOneProgram(const std::string& log) {
    const std::string mark = "orvane: layer 1: ";
    const auto at = log.rfind(mark);
    if (at == std::string::npos)
        return {};
    return log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
}

// The centre of the program section's "▸" in the pad's main window, in window points, from the view tree
// the screenshot harness writes; shifted up by the harness's status bar (the top of the page buttons).
std::optional<std::pair<double, double>> programStepButtonCentre() {
    TemporaryDirectory out;
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + ORVANE_SCREENSHOTS +
                                "' --screen main-window-orvane --idiom pad --out '" + out.path().string() +
                                "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        return std::nullopt;
    }
    picojson::value tree;
    const std::string error = picojson::parse(tree, readFile(out.path() / "main-window-orvane-pad.json"));
    if (!error.empty()) {
        ADD_FAILURE() << error;
        return std::nullopt;
    }
    std::optional<std::pair<double, double>> step;
    std::optional<double> top;
    std::function<void(const picojson::value&)> walk = [&](const picojson::value& v) {
        if (v.contains("text") && v.contains("frame")) {
            const auto& f = v.get("frame").get<picojson::array>();
            const std::string text = v.get("text").to_str();
            if (text == "\u25B8" && !step)
                step = {f[0].get<double>() + f[2].get<double>() / 2,
                        f[1].get<double>() + f[3].get<double>() / 2};
            if (text == "Orvane" && v.get("class").to_str() == "Button")
                top = f[1].get<double>();
        }
        if (v.contains("subviews"))
            for (const auto& child : v.get("subviews").get<picojson::array>())
                walk(child);
    };
    walk(tree);
    if (!step || !top) {
        ADD_FAILURE() << "no \u25B8 or page button in the harness's view tree";
        return std::nullopt;
    }
    return std::make_pair(step->first, step->second - *top);
}

} // namespace

// A JACK server and an X server of the test's own; skipped where either is not installed, and where
// either cannot start but in CI, where that fails the test.
class OrvaneWindow : public OrvaneHeadless {
protected:
    OrvaneWindow() { captureIsSoundCard_ = true; }
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool"})
            if (!orvane::testing::installed(program))
                GTEST_SKIP() << program << " is not installed (scripts/debian-packages.txt lists it)";
        OrvaneHeadless::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        display_.emplace();
        if (const std::string why = display_->start(); !why.empty())
            ORVANE_SERVER_MISSING() << why;
        // Past the first launch: its tips would cover the controls these tests click (a tap on a tip only
        // dismisses it).
        orvane::platform::foundation::UserDefaults defaults(
            "org.orvane.Orvane", home_.path() / "config" / "org.orvane.Orvane.plist");
        defaults.setBool("first_launch_app", true);
        ASSERT_TRUE(defaults.synchronize());
    }
    void TearDown() override {
        OrvaneHeadless::TearDown();
        display_.reset();
    }
    // Starts `orvane --audio-api jack` on the test's display; returns once it is ready and its window
    // "Orvane" shows, with the window's id in `window_`.
    void startWindowed() {
        orvane_.emplace(home_.path(), std::vector<std::string>{"--audio-api", "jack"},
                        std::map<std::string, std::string>{{"JACK_DEFAULT_SERVER", serverName_.name()},
                                                           {"DISPLAY", display_->name()},
                                                           {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(waitFor(kWait, [&] {
            return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
        })) << orvane_->log();
        ASSERT_TRUE(orvane_->running()) << orvane_->log();
        std::string window;
        ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
            return !(window = display_->xdotool("search --onlyvisible --name '^Orvane$'")).empty();
        })) << "the window \"Orvane\" is on the display";
        window_ = std::uint32_t(std::stoul(window));
    }
    std::optional<VirtualDisplay> display_;
    std::uint32_t window_ = 0;
};

TEST_F(OrvaneWindow, OpensItsWindowStepsAProgramStopsInTheBackgroundAndEndsWhenClosed) {
    startWindowed();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(orvane_->log().find("running headless"), std::string::npos) << orvane_->log();
    // Each layer's program is said once it is loaded.
    EXPECT_NE(orvane_->log().find("orvane: layer 1: "), std::string::npos) << orvane_->log();
    EXPECT_NE(orvane_->log().find("orvane: layer 2: "), std::string::npos) << orvane_->log();
    const std::uint32_t id = window_;

    // The program section's next-program button, where the screenshot harness draws it on the pad (the
    // harness adds a status bar over the page buttons' top that the desktop window has not), clicked in
    // the window at its scale: layer 1 loads another program.
    const auto next = programStepButtonCentre();
    ASSERT_TRUE(next.has_value());
    const std::string geometry = display_->xdotool("getwindowgeometry " + std::to_string(id));
    const auto size = geometry.find("Geometry: ");
    ASSERT_NE(size, std::string::npos) << geometry;
    const double scale = std::stod(geometry.substr(size + 10)) / 1024.0;
    const std::string firstProgram = layerOneProgram(orvane_->log());
    bool stepped = false;
    for (int attempt = 0; attempt < 20 && !stepped; ++attempt) {
        display_->xdotool("mousemove --window " + std::to_string(id) + " " +
                          std::to_string(int(next->first * scale)) + " " +
                          std::to_string(int(next->second * scale)) + " click 1");
        stepped =
            waitFor(std::chrono::seconds(3), [&] { return layerOneProgram(orvane_->log()) != firstProgram; });
    }
    EXPECT_TRUE(stepped) << "after " << firstProgram << ": " << orvane_->log();

    // Out of sight with "background_audio" off (its default) and only sound cards on our output: the
    // output falls silent, and sounds again with the window.
    ASSERT_TRUE(waitFor(kWait, [&] { return capture_.connectOutputs() >= 2; })) << "orvane's output ports";
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    ASSERT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); })) << "plays in the foreground";
    display_->xdotool("windowunmap " + std::to_string(id));
    // Once the note has died away, notes struck in the background are not heard.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    capture_.resetPeak();
    for (int i = 0; i < 3; ++i) {
        keyboard.note(true, 64);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        keyboard.note(false, 64);
    }
    EXPECT_LT(capture_.peak(), 1e-6f) << "the output is silent in the background";
    display_->xdotool("windowmap " + std::to_string(id));
    EXPECT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); })) << "plays again in the foreground";
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    // Closing the window ends the program as SIGTERM does: status 0, settings saved.
    ASSERT_TRUE(display_->closeWindow(id));
    const auto status = orvane_->wait(kWait);
    ASSERT_TRUE(status.has_value()) << "ends when its window is closed";
    EXPECT_EQ(*status, 0) << orvane_->log();
    const std::string settings = readFile(home_.path() / "config" / "org.orvane.Orvane.plist");
    EXPECT_NE(settings.find("Orvane Settings"), std::string::npos) << "settings saved";
}

// Set-list edits reach the backup while the program runs: killed (SIGKILL, no chance to save) a few
// seconds after a program was picked, the next start brings the picked program back.
TEST_F(OrvaneWindow, KilledAFewSecondsAfterAProgramWasPickedTheNextStartBringsItBack) {
    startWindowed();
    if (HasFatalFailure())
        return;
    const std::uint32_t id = window_;
    const auto next = programStepButtonCentre();
    ASSERT_TRUE(next.has_value());
    const std::string geometry = display_->xdotool("getwindowgeometry " + std::to_string(id));
    const auto size = geometry.find("Geometry: ");
    ASSERT_NE(size, std::string::npos) << geometry;
    const double scale = std::stod(geometry.substr(size + 10)) / 1024.0;
    const std::string firstProgram = layerOneProgram(orvane_->log());
    bool stepped = false;
    for (int attempt = 0; attempt < 20 && !stepped; ++attempt) {
        display_->xdotool("mousemove --window " + std::to_string(id) + " " +
                          std::to_string(int(next->first * scale)) + " " +
                          std::to_string(int(next->second * scale)) + " click 1");
        stepped =
            waitFor(std::chrono::seconds(3), [&] { return layerOneProgram(orvane_->log()) != firstProgram; });
    }
    ASSERT_TRUE(stepped) << orvane_->log();
    const std::string picked = layerOneProgram(orvane_->log());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    orvane_->signal(SIGKILL);
    ASSERT_TRUE(orvane_->wait(kWait).has_value());
    const std::string backup =
        readFile(home_.path() / "Library" / "Set List backup" / "orvane_setlist_backup.plist");
    EXPECT_NE(backup.find("<string>" + picked + "</string>"), std::string::npos)
        << picked << " is not in the backup:\n"
        << backup;
    // The next start loads the song as it was edited (on the offline output: a JACK server whose client
    // was killed may not take new clients).
    orvane_.reset();
    std::filesystem::remove(home_.path() /
                            "orvane.log"); // the first run's lines must not be read as this one's
    orvane_.emplace(home_.path(), std::vector<std::string>{"--headless", "--audio-api", "offline"},
                    std::map<std::string, std::string>{});
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    EXPECT_TRUE(waitFor(kWait, [&] { return layerOneProgram(orvane_->log()) == picked; }))
        << "layer 1 plays " << layerOneProgram(orvane_->log()) << ", not " << picked << "\n"
        << orvane_->log();
    orvane_->signal(SIGTERM);
    const auto status = orvane_->wait(kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << orvane_->log();
}

TEST_F(OrvaneWindow, OpensTheVoicingEditorInASecondWindowLetsItGoWhenClosedAndOpensItAgain) {
    orvane_.emplace(home_.path(), std::vector<std::string>{"--audio-api", "jack", "--voicing-editor=upper"},
                    std::map<std::string, std::string>{{"JACK_DEFAULT_SERVER", serverName_.name()},
                                                       {"DISPLAY", display_->name()},
                                                       {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    EXPECT_NE(orvane_->log().find("orvane: the voicing editor is open on the upper layer's "),
              std::string::npos)
        << orvane_->log();
    std::string editor;
    ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        return !(editor = display_->xdotool("search --name '^Orvane Voicing Editor$'")).empty();
    })) << "the editor's window is on the display";
    ASSERT_TRUE(display_->closeWindow(std::uint32_t(std::stoul(editor))));
    EXPECT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        return display_->xdotool("search --name '^Orvane Voicing Editor$'").empty();
    })) << "the editor's window goes";
    // The program and its main window stay.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(orvane_->running()) << orvane_->log();
    const std::string main = display_->xdotool("search --onlyvisible --name '^Orvane$'");
    ASSERT_FALSE(main.empty());
    // Ctrl+E in the main window opens the editor again; both lines name the instrument as the screens do.
    const std::string mainId = std::to_string(std::stoul(main));
    display_->xdotool("windowfocus " + mainId);
    display_->xdotool("key --window " + mainId + " ctrl+e");
    EXPECT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        return !display_->xdotool("search --name '^Orvane Voicing Editor$'").empty();
    })) << "the editor opens again";
    // The program says so once the window shows, so the log is read until it has the second line.
    std::string log;
    const auto openings = [&] {
        std::vector<std::string> lines;
        for (std::size_t at = log.find("the voicing editor is open on"); at != std::string::npos;
             at = log.find("the voicing editor is open on", at + 1)) {
            lines.push_back(log.substr(at, log.find('\n', at) - at));
        }
        return lines;
    };
    waitFor(std::chrono::seconds(20), [&] {
        log = orvane_->log();
        return openings().size() >= 2;
    });
    const std::vector<std::string> opened = openings();
    for (const std::string& line : opened)
        EXPECT_EQ(line.find("Bramel"), std::string::npos) << line;
    EXPECT_EQ(opened.size(), 2u) << log;
    ASSERT_TRUE(display_->closeWindow(std::uint32_t(std::stoul(main))));
    EXPECT_EQ(orvane_->wait(kWait), std::optional<int>(0)) << orvane_->log();
}

namespace {

// Where the screenshot harness draws the header's buttons and the controls of the settings popover, the
// CC screen and the velocity pane over the main window (pad idiom), in window points.
struct HeaderControls {
    orvane::platform::ui::Point settings, velocity, syncMode, ccLearn, firstCCRow, heavy2;
};

void collectViews(orvane::platform::ui::View& view, std::vector<orvane::platform::ui::View*>& out) {
    out.push_back(&view);
    for (const auto& sub : view.subviews())
        collectViews(*sub, out);
}

orvane::platform::ui::Point centreInWindow(const orvane::platform::ui::View& view) {
    const auto r = view.convertRect(view.bounds(), nullptr);
    return {r.midX(), r.midY()};
}

orvane::platform::ui::Button* buttonTitled(orvane::platform::ui::Window& window, const std::string& title) {
    std::vector<orvane::platform::ui::View*> views;
    collectViews(window, views);
    for (auto* v : views)
        if (auto* b = dynamic_cast<orvane::platform::ui::Button*>(v);
            b != nullptr && b->currentTitle() == title)
            return b;
    return nullptr;
}

// A screen of the harness in the program's window: the pad's size, no safe-area insets.
struct HarnessScreen {
    explicit HarnessScreen(const orvane::platform::ui::ScreenEntry& entry) {
        auto environment =
            orvane::platform::ui::ScreenEnvironment::forIdiom(orvane::platform::ui::UserInterfaceIdiom::Pad);
        environment.safeArea = {};
        orvane::platform::ui::Device::setIdiom(environment.idiom);
        window = orvane::platform::ui::makeScreenWindow(environment, entry.build(environment));
    }
    std::shared_ptr<orvane::platform::ui::Window> window;
};

std::optional<HeaderControls> harnessPositions() {
    namespace ui = orvane::platform::ui;
    orvane::testing::UiTestClock clock;
    ui::ScreenRegistry registry;
    vesk::bramel::RegisterSettingsScreenshots(registry);
    HeaderControls at;
    {
        HarnessScreen built(*registry.find("main-window-velocity"));
        built.window->layoutIfNeeded();
        auto* heavy = buttonTitled(*built.window, "Heavy 2");
        if (heavy == nullptr)
            return std::nullopt;
        at.heavy2 = centreInWindow(*heavy);
        // The header's icon buttons, left to right: settings, information, velocity.
        std::vector<ui::View*> views;
        collectViews(*built.window, views);
        std::vector<ui::Point> icons;
        for (auto* v : views) {
            auto* b = dynamic_cast<ui::Button*>(v);
            const auto c = b != nullptr ? centreInWindow(*b) : ui::Point{};
            if (b != nullptr && b->currentTitle().empty() && !b->currentImage().isNull() && c.y < 60)
                icons.push_back(c);
        }
        std::sort(icons.begin(), icons.end(),
                  [](const ui::Point& a, const ui::Point& b) { return a.x < b.x; });
        if (icons.size() < 3)
            return std::nullopt;
        at.settings = icons[0];
        at.velocity = icons[2];
    }
    HarnessScreen built(*registry.find("main-window-settings"));
    built.window->layoutIfNeeded();
    auto* sync = buttonTitled(*built.window, "Internal");
    auto* learn = buttonTitled(*built.window, "CC# Learn");
    if (sync == nullptr || learn == nullptr)
        return std::nullopt;
    at.syncMode = centreInWindow(*sync);
    at.ccLearn = centreInWindow(*learn);
    learn->sendActions(ui::ControlEvent::TouchUpInside);
    clock.advance(1);
    built.window->layoutIfNeeded();
    std::vector<ui::View*> views;
    collectViews(*built.window, views);
    for (auto* v : views)
        if (auto* table = dynamic_cast<ui::TableView*>(v)) {
            // The screen opens at the section of the first layer's instrument, the acoustic piano's here.
            table->scrollToRow({0, 0}, ui::ScrollPosition::Top, false);
            const auto r = table->rectForRow({0, 0});
            at.firstCCRow = table->convertPoint({r.midX(), r.midY()}, nullptr);
            return at;
        }
    return std::nullopt;
}

} // namespace

// Where the window shows the MIDI-file player's controls (pad idiom), in window points: the header's
// player button, and in the player it opens the title button, the start button, the header label (a
// spot outside the file list that does nothing) and two rows of the file list the title button opens:
// the demo song named `demoSong` and the first file of Documents. The program's own screens, laid out
// as the screenshot harness lays them, over a sequencer without a thread.
struct PlayerControls {
    orvane::platform::ui::Point playerButton, title, start, header, demoRow, documentRow;
};

class PlayerPicture final : public orvane::platform::ui::ViewController {
public:
    explicit PlayerPicture(orvane::platform::foundation::UserDefaults& defaults)
        : main_(std::make_shared<vesk::bramel::BramelMainViewController>(vesk::bramel::BramelAppContext{},
                                                                         nullptr, defaults)) {}
    void loadView() override {
        auto v = std::make_shared<orvane::platform::ui::View>();
        setView(v);
        addChild(main_);
        v->addSubview(main_->view());
        main_->showPage(1);
        v->setLayoutHooks({}, [this] {
            main_->view()->setFrame(view()->bounds());
            main_->viewWillLayoutSubviews();
            main_->view()->layoutNow();
        });
    }
    vesk::bramel::BramelMainViewController& main() { return *main_; }

private:
    std::shared_ptr<vesk::bramel::BramelMainViewController> main_;
};

std::optional<PlayerControls> playerPositions(const std::string& demoSong) {
    namespace ui = orvane::platform::ui;
    namespace bramel = vesk::bramel;
    orvane::testing::UiTestClock clock;
    TemporaryDirectory folder;
    writeFile(folder.path() / "a.mid",
              midigen::WriteMidiFile(0, 480, {{{0, {0x90, 60, 100}}, {480, {0x80, 60, 64}}}}, false));
    orvane::platform::foundation::UserDefaults defaults("player-positions", folder.path() / "defaults.plist");
    static auto* sequencer = new bramel::Seq<bramel::PindleSequencer>(
        std::make_unique<bramel::PindleSequencer>(
            nullptr, [] { return std::uint64_t(0); }, nullptr, false),
        44100);
    if (!bramel::AppScreens().programScreen)
        bramel::RegisterProgramScreen(bramel::AppScreens());
    std::weak_ptr<bramel::BramelMidiPlayerViewController> made;
    const std::filesystem::path documents = folder.path();
    bramel::AppScreens().midiFilePlayer =
        [&made, documents](const bramel::BramelAppContext&) -> std::shared_ptr<ui::ViewController> {
        auto player = std::make_shared<bramel::BramelMidiPlayerViewController>(
            *sequencer, [] { return std::uint64_t(0); },
            [documents] {
                return std::make_unique<bramel::BramelMidiPlayerFileList>(
                    orvane::platform::foundation::Paths::bundleResourceDirectory() /
                        bramel::kMidiPlayerDemoFolder,
                    std::make_unique<bramel::FolderMidiPlayerDocuments>(documents));
            });
        made = player;
        return player;
    };
    auto environment = ui::ScreenEnvironment::forIdiom(ui::UserInterfaceIdiom::Pad);
    environment.safeArea = {};
    ui::Device::setIdiom(environment.idiom);
    auto picture = std::make_shared<PlayerPicture>(defaults);
    auto window = ui::makeScreenWindow(environment, picture);
    window->layoutIfNeeded();
    PlayerControls at;
    auto& header = *picture->main().header();
    header.view()->layoutNow();
    const ui::Rect button = header.view()->convertRect(header.iconButtonFrame(header.playerSlot()), nullptr);
    at.playerButton = {button.midX(), button.midY()};
    ui::View::performWithoutAnimation(
        [&] { picture->main().headerPlayerButtonPushed(*header.settingsButton()); });
    clock.advance(1);
    window->layoutIfNeeded();
    auto player = made.lock();
    bramel::AppScreens().midiFilePlayer = nullptr;
    if (player == nullptr)
        return std::nullopt;
    player->view()->layoutNow();
    at.title = centreInWindow(player->titleButton());
    at.start = centreInWindow(player->startButton());
    at.header = centreInWindow(player->headerLabel());
    player->titleButtonPushed(false);
    clock.advance(1);
    window->layoutIfNeeded();
    auto* list = player->filesPopup();
    if (list == nullptr)
        return std::nullopt;
    const auto& demos = list->files().demoSongs();
    const auto demo =
        std::find_if(demos.begin(), demos.end(), [&](const auto& entry) { return entry.name == demoSong; });
    if (demo == demos.end() || list->files().documents().empty())
        return std::nullopt;
    ui::TableView& table = list->tableView();
    table.layoutNow();
    auto rowCentre = [&](long section, long row) {
        const auto r = table.rectForRow({section, row});
        return table.convertPoint({r.midX(), r.midY()}, nullptr);
    };
    at.demoRow = rowCentre(0, long(demo - demos.begin()));
    at.documentRow = rowCentre(1, 0);
    return at;
}

// The header's velocity button opens the velocity pane and a preset is kept; its settings button opens the
// settings popover, whose sync mode changes, and "CC# Learn" pushes the CC screen, which learns a control
// change sent to the program's MIDI port and keeps it when the window closes with the screen open.
TEST_F(OrvaneWindow, HeaderOpensTheSettingsPopoverAndTheVelocityPane) {
    const auto at = harnessPositions();
    ASSERT_TRUE(at.has_value()) << "the harness draws the main window with its popovers";
    startWindowed();
    if (HasFatalFailure())
        return;
    const std::string id = std::to_string(window_);
    // The window's pixels per point of the design.
    const std::string geometry = display_->xdotool("getwindowgeometry " + id);
    const auto size = geometry.find("Geometry: ");
    ASSERT_NE(size, std::string::npos) << geometry;
    const double scale =
        std::stod(geometry.substr(size + 10)) /
        orvane::platform::ui::Device::screenSize(orvane::platform::ui::UserInterfaceIdiom::Pad).width;
    auto click = [&](orvane::platform::ui::Point p) {
        display_->xdotool("mousemove --window " + id + " " + std::to_string(int(std::lround(p.x * scale))) +
                          " " + std::to_string(int(std::lround(p.y * scale))) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    click(at->velocity);
    click(at->heavy2);
    click(at->velocity);
    click(at->settings);
    click(at->syncMode);
    click(at->ccLearn);
    click(at->firstCCRow);
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    ASSERT_TRUE(keyboard.send({0xB0, 21, 64}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    ASSERT_TRUE(display_->closeWindow(std::uint32_t(std::stoul(id))));
    const auto status = orvane_->wait(kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << orvane_->log();

    using orvane::platform::foundation::PropertyValue;
    const auto root = orvane::platform::foundation::PropertyList::readFile(home_.path() / "config" /
                                                                           "org.orvane.Orvane.plist");
    const auto* top = root ? root->getIf<PropertyValue::Dictionary>() : nullptr;
    ASSERT_NE(top, nullptr);
    const auto* settings = top->at("Orvane Settings").getIf<PropertyValue::Dictionary>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->at("Velocity Curve Point"),
              PropertyValue(vesk::bramel::StringFromSettingPoint({0.75, 0.25})))
        << "the preset is kept";
    EXPECT_EQ(settings->at("MIDI Sync Mode").toInteger(), 1) << "one press from Internal";
    const auto& table = *settings->at("MIDI CC Settings").getIf<PropertyValue::Dictionary>();
    const auto& piano = *table.at("BramelMidiSettingsAPiano").getIf<PropertyValue::Array>();
    EXPECT_EQ(piano.at(0).getIf<PropertyValue::Dictionary>()->at("Value").toInteger(), 21)
        << "learnt on the CC screen";
}

namespace {

// A button (or another view) the harness shows on a pad screen (window points, the harness's status bar
// included).
struct ShownButton {
    std::string text;
    orvane::platform::ui::Rect frame;
};

// The views of one class ("Button", "Label") the harness shows on a pad screen.
std::vector<ShownButton> harnessViews(const std::string& screen, const std::string& viewClass) {
    TemporaryDirectory out;
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + ORVANE_SCREENSHOTS +
                                "' --screen " + screen + " --idiom pad --out '" + out.path().string() +
                                "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        return {};
    }
    picojson::value tree;
    const std::string error = picojson::parse(tree, readFile(out.path() / (screen + "-pad.json")));
    if (!error.empty()) {
        ADD_FAILURE() << error;
        return {};
    }
    std::vector<ShownButton> buttons;
    std::function<void(const picojson::value&, double)> walk = [&](const picojson::value& v, double alpha) {
        alpha *= v.contains("alpha") ? v.get("alpha").get<double>() : 1.0;
        if (v.contains("hidden") && v.get("hidden").get<bool>())
            return;
        if (alpha > 0.5 && v.get("class").to_str() == viewClass) {
            const auto& f = v.get("frame").get<picojson::array>();
            buttons.push_back(
                {v.contains("text") ? v.get("text").to_str() : std::string(),
                 {f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()}});
        }
        if (v.contains("subviews"))
            for (const auto& child : v.get("subviews").get<picojson::array>())
                walk(child, alpha);
    };
    walk(tree, 1.0);
    return buttons;
}

std::vector<ShownButton> harnessButtons(const std::string& screen) {
    return harnessViews(screen, "Button");
}

// Where the user clicks to open each screen in the pad's main window, in window points: the page buttons,
// the header's recording button (the last of its icons), the recording panel's record button (its
// largest) and the Save of the take editor that follows a take (placed as the panel's close button
// places the panel).
struct ScreenDoors {
    orvane::platform::ui::Point setList, store, recording, record, save;
};

std::optional<ScreenDoors> screenDoors() {
    namespace ui = orvane::platform::ui;
    const auto main = harnessButtons("main-window-recording");
    const auto editor = harnessButtons("recording-take-editor");
    auto titled = [](const std::vector<ShownButton>& buttons, const std::string& text) -> const ShownButton* {
        for (const auto& b : buttons)
            if (b.text == text)
                return &b;
        return nullptr;
    };
    auto close = [](const std::vector<ShownButton>& buttons) -> const ShownButton* {
        for (const auto& b : buttons)
            if (b.text.empty() && b.frame.width() == 32 && b.frame.height() == 32)
                return &b;
        return nullptr;
    };
    const ShownButton *setList = titled(main, "Set List"), *store = titled(main, "Store"),
                      *save = titled(editor, "Save");
    const ShownButton *mainClose = close(main), *editorClose = close(editor);
    if (!setList || !store || !save || !mainClose || !editorClose)
        return std::nullopt;
    // The harness's status bar stands over the page buttons' top, which the desktop window has not.
    const double top = setList->frame.minY();
    const ShownButton* recording = nullptr;
    const ShownButton* record = nullptr;
    for (const auto& b : main) {
        if (!b.text.empty())
            continue;
        if (b.frame.maxY() < top + 40 && b.frame.width() < 30 &&
            (!recording || b.frame.minX() > recording->frame.minX()))
            recording = &b;
        if (!record || b.frame.width() * b.frame.height() > record->frame.width() * record->frame.height())
            record = &b;
    }
    if (!recording || !record)
        return std::nullopt;
    auto at = [top](const ui::Rect& r, double dy = 0) { return ui::Point{r.midX(), r.midY() + dy - top}; };
    return ScreenDoors{at(setList->frame), at(store->frame), at(recording->frame), at(record->frame),
                       at(save->frame, mainClose->frame.minY() - editorClose->frame.minY())};
}

} // namespace

// The takes a program left: the WAVE files in the take folders under its Library and in its temporary
// folder.
std::vector<std::filesystem::path> leftOverTakes(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> found;
    for (const auto& folder : {home / "Library" / "Takes", home / "tmp"}) {
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().extension() == ".wav")
                found.push_back(it->path());
    }
    return found;
}

// The recordings in Documents (WAVE and AAC files).
std::vector<std::filesystem::path> recordingsInDocuments(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(home / "Documents", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (extension == ".wav" || extension == ".m4a")
            found.push_back(it->path());
    }
    return found;
}

// Each screen a user opens, opened by clicks in the running window; right after, the program is asked
// to end, by SIGTERM and by the window's close: it ends with status 0 (no crash, no hang) and leaves no
// take behind: a take still recording or open in the take editor is kept in My Recordings, a saved one
// is not kept twice. The seconds each end took are printed.
TEST_F(OrvaneWindow, EndsCleanlyRightAfterEachScreenIsOpened) {
    const auto doors = screenDoors();
    ASSERT_TRUE(doors.has_value())
        << "the harness draws the main window with the recording panel and the take editor";
    using Point = orvane::platform::ui::Point;
    struct Case {
        const char* screen;
        std::vector<Point> clicks;
        // Shows that the screen is open: a pixel this far above the last click changes (a page button
        // lights, a panel covers the page), or a take is saved (the share screen follows).
        double probeAbove = 0;
        bool savesATake = false;
        std::size_t recordingsAfter = 0; // files in Documents once the program has ended
    };
    const Case cases[] = {
        {"set list", {doors->setList}, 15},
        {"store", {doors->store}, 15},
        {"recording, a take running", {doors->recording, doors->record}, 0, false, 1},
        {"take editor", {doors->recording, doors->record, doors->record}, 0, false, 1},
        {"sharing", {doors->recording, doors->record, doors->record, doors->save}, 0, true, 1},
    };
    // The song player's output too goes to the offline device (the command line's, and the setting's),
    // so no run leaves anything behind in a sound server for the next.
    {
        orvane::platform::foundation::UserDefaults defaults(
            "org.orvane.Orvane", home_.path() / "config" / "org.orvane.Orvane.plist");
        defaults.setString("audio_api", "offline");
        ASSERT_TRUE(defaults.synchronize());
    }
    // The temporary folder exists, as on any system: a take put there would be seen.
    std::filesystem::create_directories(home_.path() / "tmp");
    for (const Case& c : cases) {
        for (const bool byClose : {false, true}) {
            const std::string what = std::string(c.screen) + (byClose ? ", window closed" : ", SIGTERM");
            SCOPED_TRACE(what);
            orvane_.reset();
            std::filesystem::remove(home_.path() / "orvane.log");
            std::filesystem::remove_all(home_.path() / "Documents");
            orvane_.emplace(home_.path(), std::vector<std::string>{"--audio-api", "offline"},
                            std::map<std::string, std::string>{{"DISPLAY", display_->name()},
                                                               {"QT_QPA_PLATFORM", "xcb"}});
            ASSERT_TRUE(waitFor(kWait, [&] {
                return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
            })) << orvane_->log();
            std::string window;
            ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
                return !(window = display_->xdotool("search --onlyvisible --name '^Orvane$'")).empty();
            }));
            const std::uint32_t id = std::uint32_t(std::stoul(window));
            const std::string geometry = display_->xdotool("getwindowgeometry " + std::to_string(id));
            const auto size = geometry.find("Geometry: ");
            ASSERT_NE(size, std::string::npos) << geometry;
            const double scale =
                std::stod(geometry.substr(size + 10)) /
                orvane::platform::ui::Device::screenSize(orvane::platform::ui::UserInterfaceIdiom::Pad).width;
            auto pixels = [&](Point p) {
                return std::pair<int, int>{int(std::lround(p.x * scale)), int(std::lround(p.y * scale))};
            };
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto [probeX, probeY] = pixels({c.clicks.back().x, c.clicks.back().y - c.probeAbove});
            const auto before = display_->pixel(id, probeX, probeY);
            for (const Point& p : c.clicks) {
                const auto [x, y] = pixels(p);
                display_->xdotool("mousemove --window " + std::to_string(id) + " " + std::to_string(x) + " " +
                                  std::to_string(y) + " click 1");
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            if (c.savesATake) {
                EXPECT_TRUE(waitFor(std::chrono::seconds(20), [&] {
                    std::error_code ec;
                    return std::filesystem::is_directory(home_.path() / "Documents", ec) &&
                           std::filesystem::directory_iterator(home_.path() / "Documents", ec) !=
                               std::filesystem::directory_iterator();
                })) << "the take was saved and the share screen follows";
            } else {
                // A screen opened the first time in a run may take a while on a loaded machine.
                EXPECT_TRUE(waitFor(std::chrono::seconds(20), [&] {
                    return display_->pixel(id, probeX, probeY) != before;
                })) << "nothing changed where the screen opens";
            }
            ASSERT_TRUE(orvane_->running()) << orvane_->log();
            const auto asked = std::chrono::steady_clock::now();
            if (byClose)
                ASSERT_TRUE(display_->closeWindow(id));
            else
                orvane_->signal(SIGTERM);
            const auto status = orvane_->wait(kWait);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            ASSERT_TRUE(status.has_value()) << "still running";
            EXPECT_EQ(*status, 0) << orvane_->log();
            std::printf("[ ended    ] %s: %.2f s\n", what.c_str(), seconds);
            const auto left = leftOverTakes(home_.path());
            EXPECT_TRUE(left.empty()) << left.front() << " is left behind";
            // Nor is anything the run made in the temporary folder (the take editor's waveform picture).
            std::error_code ec;
            for (std::filesystem::directory_iterator it(home_.path() / "tmp", ec), end; !ec && it != end;
                 it.increment(ec))
                ADD_FAILURE() << it->path() << " is left in the temporary folder";
            const auto kept = recordingsInDocuments(home_.path());
            EXPECT_EQ(kept.size(), c.recordingsAfter) << orvane_->log();
            for (const auto& file : kept) {
                if (file.extension() == ".wav") {
                    EXPECT_GT(readWave(file).left.size(), 0u) << file;
                }
            }
        }
    }
}

// Killed (SIGKILL) a few seconds into a recording while notes play: the take on the disk already tells
// nearly all its frames, the next start offers it back, leaving the offer (Escape) keeps it in My
// Recordings whole and with the notes, and an ordinary end after that leaves no take behind.
TEST_F(OrvaneWindow, KilledWhileRecordingTheNextStartOffersTheTakeBack) {
    const auto doors = screenDoors();
    ASSERT_TRUE(doors.has_value()) << "the harness draws the main window with the recording panel";
    startWindowed();
    if (HasFatalFailure())
        return;
    constexpr double kTakeRate = 44100; // the engine's rate, whatever the server's
    constexpr double kMayLoseSeconds = 2;
    std::filesystem::create_directories(home_.path() / "tmp"); // as on any system
    const std::string id = std::to_string(window_);
    const std::string geometry = display_->xdotool("getwindowgeometry " + id);
    const auto size = geometry.find("Geometry: ");
    ASSERT_NE(size, std::string::npos) << geometry;
    const double scale =
        std::stod(geometry.substr(size + 10)) /
        orvane::platform::ui::Device::screenSize(orvane::platform::ui::UserInterfaceIdiom::Pad).width;
    auto click = [&](orvane::platform::ui::Point p) {
        display_->xdotool("mousemove --window " + id + " " + std::to_string(int(std::lround(p.x * scale))) +
                          " " + std::to_string(int(std::lround(p.y * scale))) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    };
    ASSERT_TRUE(waitFor(kWait, [&] { return capture_.connectOutputs() >= 2; })) << "orvane's output ports";
    // Closed before the kill: a client closing on a server still removing a killed one may wait for ever.
    auto keys = std::make_unique<orvane::testing::JackMidiKeyboard>();
    auto& keyboard = *keys;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    ASSERT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); })) << "the instruments sound";
    click(doors->recording);
    click(doors->record);
    std::filesystem::path take;
    ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        const auto takes = leftOverTakes(home_.path());
        if (takes.size() == 1)
            take = takes.front();
        return !take.empty();
    })) << "a take is being recorded";
    EXPECT_EQ(take.parent_path().parent_path(), home_.path() / "Library" / "Takes")
        << "in a folder of the run's own";
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        keyboard.note(true, 60 + i);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        keyboard.note(false, 60 + i);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    keys.reset();
    orvane_->signal(SIGKILL);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(orvane_->wait(kWait).has_value());
    const double onDisk = double(std::filesystem::file_size(take) - 44) / 4;
    EXPECT_GE(onDisk, (seconds - kMayLoseSeconds) * kTakeRate) << seconds << " s recorded";
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(take.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << "the take as the kill left it is a WAVE file";
        sf_close(file);
        EXPECT_GE(double(info.frames), onDisk - kMayLoseSeconds * kTakeRate)
            << "its header lags the frames on the disk";
    }

    // The next start (on the offline output: a JACK server whose client was killed may not take new ones).
    orvane_.reset();
    std::filesystem::remove(home_.path() / "orvane.log");
    orvane_.emplace(
        home_.path(), std::vector<std::string>{"--audio-api", "offline"},
        std::map<std::string, std::string>{{"DISPLAY", display_->name()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane_->log().find("A recording was interrupted") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    std::string window;
    ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        return !(window = display_->xdotool("search --onlyvisible --name '^Orvane$'")).empty();
    }));
    const std::string restarted = std::to_string(std::stoul(window));
    EXPECT_TRUE(recordingsInDocuments(home_.path()).empty()) << "nothing is kept before the user says so";
    std::vector<std::filesystem::path> kept;
    ASSERT_TRUE(waitFor(std::chrono::seconds(30), [&] {
        display_->xdotool("windowfocus " + restarted);
        display_->xdotool("key --window " + restarted + " Escape");
        kept = recordingsInDocuments(home_.path());
        return waitFor(std::chrono::seconds(2),
                       [&] { return !(kept = recordingsInDocuments(home_.path())).empty(); });
    })) << orvane_->log();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().filename().string().rfind("Recording at ", 0), 0u) << kept.front();
    const Wave wave = readWave(kept.front());
    EXPECT_EQ(wave.rate, int(kTakeRate));
    EXPECT_NEAR(double(wave.left.size()), onDisk, 1.0) << "every frame on the disk is kept";
    float peak = 0;
    for (float v : wave.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 1e-3f) << "the notes are in the take";
    EXPECT_TRUE(leftOverTakes(home_.path()).empty());

    orvane_->signal(SIGTERM);
    const auto status = orvane_->wait(kWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << orvane_->log();
    EXPECT_TRUE(leftOverTakes(home_.path()).empty());
    std::error_code ec;
    EXPECT_EQ(std::filesystem::directory_iterator(home_.path() / "Library" / "Takes", ec),
              std::filesystem::directory_iterator())
        << "the run's take folder goes with it";
    EXPECT_EQ(recordingsInDocuments(home_.path()).size(), 1u);
}

// ---- A JACK server that does not answer ---------------------------------------------------------------

namespace {

// The page buttons of the pad's main window (the instrument page "Orvane", "Set List", "Store"), in
// window points, as the screenshot harness draws them.
std::vector<std::pair<std::string, orvane::platform::ui::Point>> pageButtons() {
    const auto main = harnessButtons("main-window-recording");
    std::vector<std::pair<std::string, orvane::platform::ui::Point>> pages;
    double top = 0;
    for (const char* title : {"Set List", "Store", "Orvane"}) {
        for (const auto& b : main) {
            if (b.text != title)
                continue;
            // The harness's status bar stands over the page buttons' top, which the desktop window has not.
            if (pages.empty())
                top = b.frame.minY();
            pages.push_back({title, {b.frame.midX(), b.frame.midY() - top}});
            break;
        }
    }
    return pages;
}

// The notice of a run whose JACK server does not answer, in window points, as the screenshot harness
// draws it along the bottom edge of the pad's main window (the window's bottom edge is the harness's).
std::optional<orvane::platform::ui::Rect> jackNotice() {
    for (const auto& label : harnessViews("main-window-jack-not-answering", "Label")) {
        if (label.text.rfind("The JACK server does not answer", 0) == 0)
            return label.frame;
    }
    return std::nullopt;
}

// How long the program may take to show a click's effect, and to end on SIGTERM, while its JACK server
// does not answer (beyond that it counts as hanging). Under the sanitizers the program runs several times
// slower and the leak check at its end reads all of its memory, so it is given longer there.
#ifdef ORVANE_SANITIZER_BUILD
constexpr auto kClickShown = std::chrono::milliseconds(5000);
constexpr auto kEndsWithin = std::chrono::seconds(10);
#else
constexpr auto kClickShown = std::chrono::milliseconds(2500);
constexpr auto kEndsWithin = std::chrono::seconds(3);
#endif

} // namespace

// The JACK server stops answering (SIGSTOP), before orvane starts or while it plays on it. Whatever the
// output chosen (the command line, the setting, headless or with a window) the program starts, says
// what is wrong when it wanted JACK, shows each page within a second of its click, and ends on SIGTERM
// within 3 s with the settings and the set list saved.
class OrvaneStalledJack : public OrvaneWindow {
protected:
    struct Run {
        std::vector<std::string> arguments;
        bool window = true;
        std::string what;
    };

    // Starts orvane as `run` says and waits for its ready line.
    void launchStalled(const Run& run) {
        orvane_.reset();
        std::filesystem::remove(home_.path() / "orvane.log");
        std::filesystem::remove_all(home_.path() / "Library" / "Set List backup");
        std::map<std::string, std::string> environment{{"JACK_DEFAULT_SERVER", serverName_.name()}};
        if (run.window) {
            environment["DISPLAY"] = display_->name();
            environment["QT_QPA_PLATFORM"] = "xcb";
        }
        orvane_.emplace(home_.path(), run.arguments, environment);
        ASSERT_TRUE(waitFor(kWait, [&] {
            return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
        })) << orvane_->log();
        ASSERT_TRUE(orvane_->running()) << orvane_->log();
    }

    // The window "Orvane" on the display and its pixels per point of the pad's design.
    // Starts the program with its window on the offline output, waits until it says `offer` (its offer of
    // interrupted takes) and gives the window's id for xdotool; a fatal failure on the way is the caller's.
    std::string openOfferingTakes(const std::string& offer) {
        launchStalled({{"--audio-api", "offline"}, true, "--audio-api offline"});
        if (HasFatalFailure())
            return {};
        [&] {
            ASSERT_TRUE(waitFor(kWait, [&] { return orvane_->log().find(offer) != std::string::npos; }))
                << orvane_->log();
        }();
        if (HasFatalFailure())
            return {};
        std::uint32_t id = 0;
        double scale = 1;
        findWindow(id, scale);
        return std::to_string(id);
    }
    void findWindow(std::uint32_t& id, double& scale) {
        std::string window;
        ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
            return !(window = display_->xdotool("search --onlyvisible --name '^Orvane$'")).empty();
        })) << "the window \"Orvane\" is on the display";
        id = std::uint32_t(std::stoul(window));
        const std::string geometry = display_->xdotool("getwindowgeometry " + std::to_string(id));
        const auto size = geometry.find("Geometry: ");
        ASSERT_NE(size, std::string::npos) << geometry;
        scale = std::stod(geometry.substr(size + 10)) /
                orvane::platform::ui::Device::screenSize(orvane::platform::ui::UserInterfaceIdiom::Pad).width;
    }

    // Whether the window shows the notice at `notice` (window points): across its middle, the notice's
    // amber behind dark text. Waits up to `within` for it (or, with `shown` false, checks once, or with
    // `waitGone` waits up to `within` for it to go).
    void expectNotice(const orvane::platform::ui::Rect& notice, bool shown,
                      std::chrono::milliseconds within = std::chrono::seconds(20), bool waitGone = false) {
        std::uint32_t id = 0;
        double scale = 1;
        findWindow(id, scale);
        if (HasFatalFailure())
            return;
        const std::array<int, 4> band{int(std::lround(notice.minX() * scale)),
                                      int(std::lround((notice.midY() - notice.size.height / 4) * scale)),
                                      int(std::lround(notice.size.width * scale)),
                                      std::max(1, int(std::lround(notice.size.height / 2 * scale)))};
        std::size_t amber = 0, dark = 0, all = 0;
        const auto look = [&] {
            const auto bytes = display_->pixels(id, band);
            amber = dark = 0;
            all = bytes.size() / 4;
            for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
                const int b = bytes[i], g = bytes[i + 1], r = bytes[i + 2];
                amber += r > 180 && g > 110 && g < 215 && b < 110 ? 1 : 0;
                dark += r + g + b < 200 ? 1 : 0;
            }
            return all > 0 && amber > all / 2 && dark > all / 100;
        };
        const bool seen = shown      ? waitFor(within, look)
                          : waitGone ? !waitFor(within, [&] { return !look(); })
                                     : look();
        std::printf("[ notice   ] %zu amber and %zu dark pixels of %zu\n", amber, dark, all);
        EXPECT_EQ(seen, shown) << "the notice across the window's bottom: " << amber << " amber and " << dark
                               << " dark pixels of " << all;
    }

    // Clicks each page button; each lights (the pixel 15 points above the click changes) within a second
    // (`within`: the margin a loaded machine needs).
    void clickEveryPage(const std::vector<std::pair<std::string, orvane::platform::ui::Point>>& pages,
                        std::chrono::milliseconds within = kClickShown) {
        std::uint32_t id = 0;
        double scale = 1;
        findWindow(id, scale);
        if (HasFatalFailure())
            return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (const auto& [title, at] : pages) {
            const int x = int(std::lround(at.x * scale)), y = int(std::lround(at.y * scale));
            const int probeY = int(std::lround((at.y - 15) * scale));
            const auto before = display_->pixel(id, x, probeY);
            display_->xdotool("mousemove --window " + std::to_string(id) + " " + std::to_string(x) + " " +
                              std::to_string(y) + " click 1");
            const auto clicked = std::chrono::steady_clock::now();
            const bool shown = waitFor(within, [&] { return display_->pixel(id, x, probeY) != before; });
            EXPECT_TRUE(shown) << "the page " << title << " did not show within "
                               << std::chrono::duration<double>(within).count() << " s of its click";
            std::printf("[ page     ] %s shown after %.2f s\n", title.c_str(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count());
        }
    }

    // SIGTERM: the program ends with status 0 within 3 s, the settings and the set list saved.
    void endsOnSigterm() {
        ASSERT_TRUE(orvane_->running()) << orvane_->log();
        const auto asked = std::chrono::steady_clock::now();
        orvane_->signal(SIGTERM);
        const auto status = orvane_->wait(kEndsWithin);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        ASSERT_TRUE(status.has_value()) << "still running " << kEndsWithin.count() << " s after SIGTERM\n"
                                        << orvane_->log();
        EXPECT_EQ(*status, 0) << orvane_->log();
        std::printf("[ ended    ] after %.2f s\n", seconds);
        EXPECT_NE(readFile(home_.path() / "config" / "org.orvane.Orvane.plist").find("Orvane Settings"),
                  std::string::npos)
            << "settings saved";
        EXPECT_TRUE(std::filesystem::is_regular_file(home_.path() / "Library" / "Set List backup" /
                                                     "orvane_setlist_backup.plist"))
            << "set list saved to its backup";
        std::error_code ec;
        for (std::filesystem::directory_iterator it(home_.path() / "Library" / "Takes", ec), end;
             !ec && it != end; it.increment(ec))
            ADD_FAILURE() << it->path() << " is left in the take folders: the run's take folder goes with it";
    }

    void setAudioApi(const std::string& api) {
        orvane::platform::foundation::UserDefaults defaults(
            "org.orvane.Orvane", home_.path() / "config" / "org.orvane.Orvane.plist");
        if (api.empty())
            defaults.removeObject("audio_api");
        else
            defaults.setString("audio_api", api);
        ASSERT_TRUE(defaults.synchronize());
    }
};

TEST_F(OrvaneStalledJack, StartsAnswersClicksAndEndsOnSigtermWhenTheServerIsStoppedBeforeIt) {
    const auto pages = pageButtons();
    ASSERT_EQ(pages.size(), 3u) << "the harness draws the main window's page buttons";
    const auto notice = jackNotice();
    ASSERT_TRUE(notice.has_value()) << "the harness draws the notice";
    struct Case {
        Run run;
        std::string audioApiSetting;
        bool wantsJack = true; // says that the server does not answer
    };
    const Case cases[] = {
        // The song player's output follows the command line too: no JACK client behind the Set List page.
        {{{"--audio-api", "offline"}, true, "--audio-api offline"}, "", false},
        {{{"--audio-api", "jack"}, true, "--audio-api jack"}, "", true},
        {{{}, true, "the setting audio_api jack"}, "jack", true},
        {{{"--headless", "--audio-api", "jack"}, false, "--headless --audio-api jack"}, "", true},
    };
    jackd_->pause();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.what);
        setAudioApi(c.audioApiSetting);
        launchStalled(c.run);
        if (HasFatalFailure())
            return;
        const std::string log = orvane_->log();
        EXPECT_EQ(log.find("the JACK server does not answer") != std::string::npos, c.wantsJack) << log;
        if (c.run.window) {
            // The window says so too, and the notice stays over every page while the clicks go through.
            expectNotice(*notice, c.wantsJack);
            clickEveryPage(pages);
            expectNotice(*notice, c.wantsJack, kClickShown);
        }
        if (HasFatalFailure())
            return;
        endsOnSigterm();
        if (HasFatalFailure())
            return;
    }
}

// The server stops while orvane plays on it: the output is lost, the window still shows its pages and
// the program ends on SIGTERM.
TEST_F(OrvaneStalledJack, KeepsAnsweringAndEndsOnSigtermWhenTheServerStopsUnderIt) {
    const auto pages = pageButtons();
    ASSERT_EQ(pages.size(), 3u) << "the harness draws the main window's page buttons";
    launchStalled({{"--audio-api", "jack"}, true, "--audio-api jack"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor(kWait, [&] { return capture_.connectOutputs() >= 2; })) << "orvane's output ports";
    jackd_->pause();
    // The output counts as lost once it has not been called for a while.
    ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        return orvane_->log().find("was lost") != std::string::npos;
    })) << orvane_->log();
    clickEveryPage(pages);
    if (HasFatalFailure())
        return;
    endsOnSigterm();
}

namespace {

// A take as a kill leaves it: the header's sizes 0, `frames` frames of 16-bit stereo at 44.1 kHz.
std::string killedTake(std::size_t frames) {
    std::string take = std::string("RIFF") + std::string(4, '\0') + "WAVEfmt ";
    for (const std::uint32_t v : {16u, 0x00020001u, 44100u, 176400u, 0x00100004u})
        for (int i = 0; i < 4; ++i)
            take.push_back(char(v >> (8 * i)));
    return take + "data" + std::string(4, '\0') + std::string(frames * 4, '\x11');
}

} // namespace

// An earlier run left 3,000 takes. Keep (Escape leaves the offer) moves them into My Recordings while
// the window goes on answering: each page shows within a second of its click while the takes are being
// kept, every take arrives, and none is left in the take folders. (The same fixture as the runs on
// a stopped server for its clicks and its end; this run is on the offline output.)
TEST_F(OrvaneStalledJack, KeepingThousandsOfInterruptedTakesLeavesTheWindowAnswering) {
    const auto pages = pageButtons();
    ASSERT_EQ(pages.size(), 3u) << "the harness draws the main window's page buttons";
    constexpr std::size_t kTakes = 3000;
    const std::filesystem::path ended = home_.path() / "Library" / "Takes" / "ended-run";
    std::filesystem::create_directories(ended);
    std::ofstream(ended / ".lock").flush();
    const std::string take = killedTake(1000);
    for (std::size_t i = 0; i < kTakes; ++i)
        std::ofstream(ended / ("take-" + std::to_string(i) + ".wav"), std::ios::binary) << take;
    const std::string window = openOfferingTakes("3000 recordings were interrupted");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor(std::chrono::seconds(30), [&] {
        display_->xdotool("windowfocus " + window);
        display_->xdotool("key --window " + window + " Escape");
        return waitFor(std::chrono::seconds(2), [&] { return !recordingsInDocuments(home_.path()).empty(); });
    })) << orvane_->log();
    const std::size_t keptAtTheClicks = recordingsInDocuments(home_.path()).size();
#ifdef ORVANE_SANITIZER_BUILD
    clickEveryPage(pages);
#else
    clickEveryPage(pages, std::chrono::milliseconds(1000));
#endif
    std::printf("[ keeping  ] %zu of %zu takes were kept when the clicks began, %zu once they were shown\n",
                keptAtTheClicks, kTakes, recordingsInDocuments(home_.path()).size());
    ASSERT_TRUE(waitFor(std::chrono::seconds(300),
                        [&] { return recordingsInDocuments(home_.path()).size() == kTakes; }))
        << recordingsInDocuments(home_.path()).size() << " kept";
    EXPECT_TRUE(leftOverTakes(home_.path()).empty());
    endsOnSigterm();
}

// An earlier run left a take, and Documents lies on a full disk: Keep says that the take could not be
// kept and why, and the take stays in the take folders, whole, to be offered again at the next start.
TEST_F(OrvaneStalledJack, KeepOnAFullDiskSaysSoAndTheTakeIsOfferedAgain) {
    const std::filesystem::path documents = home_.path() / "Documents";
    std::filesystem::create_directories(documents);
    // A small tmpfs of its own: the test needs the right to mount (root, or a user namespace).
    if (::mount("tmpfs", documents.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); InterruptedRecordings.KeepThatFailsSaysWhyAndLeavesTheTake covers a failed Keep";
    struct Unmount {
        std::filesystem::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{documents};
    {
        std::ofstream filler(documents / "filler.bin", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), std::streamsize(block.size())).flush(); ++i) {
        }
    }
    const std::filesystem::path ended = home_.path() / "Library" / "Takes" / "ended-run";
    std::filesystem::create_directories(ended);
    std::ofstream(ended / ".lock").flush();
    const std::string take = killedTake(44100);
    std::ofstream(ended / "take.wav", std::ios::binary) << take;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first start" : "the next start");
        const std::string window = openOfferingTakes("A recording was interrupted");
        if (HasFatalFailure())
            return;
        const std::string said =
            "The interrupted recording could not be kept in My Recordings: the disk is full.";
        ASSERT_TRUE(waitFor(std::chrono::seconds(30), [&] {
            display_->xdotool("windowfocus " + window);
            display_->xdotool("key --window " + window + " Escape");
            return waitFor(std::chrono::seconds(2),
                           [&] { return orvane_->log().find(said) != std::string::npos; });
        })) << orvane_->log();
        EXPECT_TRUE(recordingsInDocuments(home_.path()).empty());
        const auto left = leftOverTakes(home_.path());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(readFile(left.front()).size(), take.size()) << "the take stays whole";
        orvane_->signal(SIGTERM);
        const auto status = orvane_->wait(kWait);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << orvane_->log();
        EXPECT_EQ(leftOverTakes(home_.path()).size(), 1u) << "left for the next start";
    }
}

// The server stops (SIGSTOP) for 6 s while orvane plays on it and then goes on: the output is lost while
// the server stands still, and the window says so across its bottom; once the server runs again the
// output comes back under its own client and port names, with the connections made before, and the
// notice goes. No other client of orvane's is left on the server, a note is heard through the connection
// made before the stall, and SIGTERM still ends the program.
TEST_F(OrvaneStalledJack, KeepsItsClientsNamesAndConnectionsThroughAStallAndSaysWhileTheOutputIsLost) {
    const auto notice = jackNotice();
    ASSERT_TRUE(notice.has_value()) << "the harness draws the notice";
    launchStalled({{"--audio-api", "jack"}, true, "--audio-api jack"});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor(kWait, [&] { return capture_.connectOutputs() >= 2; })) << "orvane's output ports";
    orvane::testing::JackMidiKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    ASSERT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); })) << "orvane's JACK MIDI port";
    ASSERT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); })) << "a note before the stall";
    const std::vector<std::string> before = capture_.ports("Orvane");
    const std::vector<std::string> connected = capture_.connections();
    EXPECT_EQ(std::count(before.begin(), before.end(), "Orvane:out_left"), 1)
        << ::testing::PrintToString(before);
    EXPECT_EQ(std::count(before.begin(), before.end(), "Orvane:out_right"), 1)
        << ::testing::PrintToString(before);
    EXPECT_EQ(std::count(before.begin(), before.end(), "Orvane MIDI:Orvane"), 1)
        << ::testing::PrintToString(before);
    ASSERT_EQ(connected.size(), 2u) << ::testing::PrintToString(connected);
    expectNotice(*notice, false);

    const auto stopped = std::chrono::steady_clock::now();
    jackd_->pause();
    ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        return orvane_->log().find("was lost") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    expectNotice(*notice, true, std::chrono::seconds(3));
    std::this_thread::sleep_until(stopped + std::chrono::seconds(6));
    jackd_->resume();
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane_->log().find("is back") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    expectNotice(*notice, false, std::chrono::seconds(5), true);
    // As the issue's user looks: some seconds after the server went on.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    EXPECT_EQ(capture_.ports("Orvane"), before) << orvane_->log();
    EXPECT_EQ(capture_.connections(), connected);
    // Through the connection made before the stall, not one made again.
    EXPECT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 64); })) << "a note after the stall\n"
                                                                    << orvane_->log();
    endsOnSigterm();
}

// `--developer-host`: the mock studio opens in a second window on the running engine, and a click on a
// track and then on its instrument opens that instrument's developer screen. There "■ Save" opens
// "Write to ...", a row and "OK" write the current program into that row: the row slides in from the
// right and stays marked, under the written program's name.
class OrvaneDeveloperHost : public OrvaneWindow {
protected:
    // Where the piano's developer screen draws them at one pixel per point: the toolbar's "■ Save", the
    // write list's rows under its bar (44 points each), and the confirmation's "OK".
    static constexpr int kSaveX = 955, kSaveY = 746;
    static constexpr int kListX = 694, kListWidth = 320, kFirstRowY = 231, kRowHeight = 44;
    static constexpr int kOkX = 444, kOkY = 423;
    static constexpr long kWrittenRow = 3;

    // One row of the write list as the server holds it: its pixels (BGRX) and what a reader sees in them.
    struct RowImage {
        std::vector<std::uint8_t> bytes;
        // Column of the leftmost text pixel (bright against the list's dark or the selection's blue), -1
        // when the row shows no text; red text pixels.
        int firstText = -1;
        int redPixels = 0;
        // Text pixels right of the row number, column by column from `kNameColumn`.
        std::vector<bool> nameMask;
    };
    static constexpr int kNameColumn = 32;
    RowImage rowImage(std::uint32_t window, long row) const {
        RowImage image;
        image.bytes = display_->pixels(
            window, {kListX, kFirstRowY + int(row) * kRowHeight + 1, kListWidth, kRowHeight - 2});
        const int height = kRowHeight - 2;
        if (image.bytes.size() < std::size_t(4 * kListWidth * height))
            return image;
        for (int x = 0; x < kListWidth; ++x)
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* p = &image.bytes[std::size_t(4 * (y * kListWidth + x))];
                const int b = p[0], g = p[1], r = p[2];
                const bool text = std::max({r, g, b}) > 150;
                if (text && image.firstText < 0)
                    image.firstText = x;
                if (r > 180 && g < 110 && b < 110)
                    ++image.redPixels;
                if (x >= kNameColumn)
                    image.nameMask.push_back(text);
            }
        return image;
    }
    void click(std::uint32_t window, int x, int y) {
        display_->xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                          std::to_string(y) + " click 1");
    }

    // On a loaded machine the pictures of the row may all miss its 0.3 s slide: the program is written
    // again then (`tries` times in all).
    void writeAProgramAndSeeItsRowSlideIn(std::uint32_t window, int tries = 3) {
        // "■ Save" until the list shows its rows.
        bool listed = false;
        for (int attempt = 0; attempt < 10 && !listed; ++attempt) {
            click(window, kSaveX, kSaveY);
            listed = waitFor(std::chrono::seconds(3), [&] { return rowImage(window, 0).firstText >= 0; });
        }
        ASSERT_TRUE(listed) << "\"Write to ...\" shows its rows";
        // The row asks "Are you sure?" (its text turns red at once); the alert's white plate covers "OK".
        const auto white = [&] {
            const auto c = display_->pixel(window, kOkX - 40, kOkY);
            return c && (*c & 0xFF) > 0xE0 && (*c >> 8 & 0xFF) > 0xE0 && (*c >> 16) > 0xE0;
        };
        bool asked = false;
        for (int attempt = 0; attempt < 10 && !asked; ++attempt) {
            click(window, kListX + 100, kFirstRowY + int(kWrittenRow) * kRowHeight + kRowHeight / 2);
            asked = waitFor(std::chrono::seconds(3), white);
        }
        ASSERT_TRUE(asked) << "the confirmation \"Write Program\" is shown";
        // Watched from the click on "OK" until the row has come to rest.
        std::vector<RowImage> seen;
        std::atomic<bool> watching{true};
        std::thread watch([&] {
            std::vector<std::uint8_t> last;
            while (watching.load()) {
                RowImage image = rowImage(window, kWrittenRow);
                if (!image.bytes.empty() && image.bytes != last) {
                    last = image.bytes;
                    seen.push_back(std::move(image));
                }
            }
        });
        click(window, kOkX, kOkY);
        const bool answered = waitFor(std::chrono::seconds(20), [&] { return !white(); });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        watching = false;
        watch.join();
        ASSERT_TRUE(answered) << "\"OK\" closes the confirmation";
        ASSERT_FALSE(seen.empty());
        const RowImage& rest = seen.back();
        // At rest: the row's text from its left edge, red (it stays the marked row).
        ASSERT_GE(rest.firstText, 0);
        EXPECT_LT(rest.firstText, 30);
        EXPECT_GT(rest.redPixels, 100) << "the written row stays marked";
        // On the way: the row's text came in from the right.
        const bool slid = std::any_of(seen.begin(), seen.end(), [&](const RowImage& image) {
            return image.firstText > rest.firstText + 40;
        });
        if (!slid && tries > 1) {
            std::printf("%zu pictures of the row, none with its text moved right: written again\n",
                        seen.size());
            writeAProgramAndSeeItsRowSlideIn(window, tries - 1);
            return;
        }
        EXPECT_TRUE(slid) << seen.size() << " pictures of the row, none with its text moved right";
        // Under the written program's name: the current program's, which row 0 shows.
        const RowImage first = rowImage(window, 0);
        ASSERT_EQ(first.nameMask.size(), rest.nameMask.size());
        std::size_t same = 0;
        for (std::size_t i = 0; i < rest.nameMask.size(); ++i)
            same += first.nameMask[i] == rest.nameMask[i];
        EXPECT_GT(double(same) / double(rest.nameMask.size()), 0.98)
            << "row " << kWrittenRow << " shows the name row 0 shows";
    }
};

TEST_F(OrvaneDeveloperHost, DeveloperHostOpensTheStudioAndATracksDeveloperScreen) {
    orvane_.emplace(home_.path(), std::vector<std::string>{"--audio-api", "jack", "--developer-host"},
                    std::map<std::string, std::string>{{"JACK_DEFAULT_SERVER", serverName_.name()},
                                                       {"DISPLAY", display_->name()},
                                                       {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(waitFor(kWait, [&] {
        return orvane_->log().find("developer host open") != std::string::npos || !orvane_->running();
    })) << orvane_->log();
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    std::string window;
    ASSERT_TRUE(waitFor(std::chrono::seconds(20), [&] {
        return !(window = display_->xdotool("search --name '^Orvane Developer Host$'")).empty();
    })) << "the window \"Orvane Developer Host\" is on the display";
    const std::string id = std::to_string(std::stoul(window));
    display_->xdotool("windowraise " + id);
    // The first row of a list under the navigation bar (the studio's under its "Tracks" header), at one
    // pixel per point.
    orvane::platform::ui::TableView table;
    const double bar = orvane::platform::ui::NavigationController::kBarHeight;
    const auto clickRow = [&](double header, const std::string& shown) {
        const int y = int(bar + header + table.rowHeight() / 2);
        for (int attempt = 0; attempt < 10; ++attempt) {
            display_->xdotool("mousemove --window " + id + " 200 " + std::to_string(y) + " click 1");
            if (waitFor(std::chrono::seconds(3),
                        [&] { return orvane_->log().find(shown) != std::string::npos; }))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(clickRow(table.sectionHeaderHeight(), "developer host shows Track")) << orvane_->log();
    EXPECT_TRUE(clickRow(0, "developer host shows BramelAPiano")) << orvane_->log();
    ASSERT_TRUE(orvane_->running()) << orvane_->log();
    writeAProgramAndSeeItsRowSlideIn(std::uint32_t(std::stoul(window)));
    // It ends as on SIGTERM with both windows open.
    orvane_->signal(SIGTERM);
    const auto status = orvane_->wait(kWait);
    ASSERT_TRUE(status.has_value()) << orvane_->log();
    EXPECT_EQ(*status, 0) << orvane_->log();
}

// ---- The window's MIDI-file player ----------------------------------------------------------------------

// The player in the running window, driven by clicks as a user drives it: the header's player button, the
// title button, a row of the file list, a click outside the list that closes it, and the start button; the
// server records what it plays.
class OrvaneWindowPlayer : public OrvaneWindow {
protected:
    // Starts the window, picks the demo song (or the first file of Documents) and records `seconds` from
    // the click on start; the left channel heard.
    std::vector<float> playFromTheWindow(bool demoRow, double seconds) {
        const auto at = playerPositions("demo");
        EXPECT_TRUE(at.has_value()) << "the harness lays out the player and its file list";
        if (!at)
            return {};
        orvane_.emplace(home_.path(), std::vector<std::string>{"--audio-api", "jack"},
                        std::map<std::string, std::string>{{"JACK_DEFAULT_SERVER", serverName_.name()},
                                                           {"DISPLAY", display_->name()},
                                                           {"QT_QPA_PLATFORM", "xcb"}});
        const bool ready = waitFor(kWait, [&] {
            return orvane_->log().find("Ctrl-C quits") != std::string::npos || !orvane_->running();
        });
        EXPECT_TRUE(ready && orvane_->running()) << orvane_->log();
        std::string window;
        if (!ready || !orvane_->running() || !waitFor(std::chrono::seconds(20), [&] {
                return !(window = display_->xdotool("search --onlyvisible --name '^Orvane$'")).empty();
            })) {
            ADD_FAILURE() << "the window \"Orvane\" is not on the display";
            return {};
        }
        const std::string id = std::to_string(std::stoul(window));
        const std::string geometry = display_->xdotool("getwindowgeometry " + id);
        const auto size = geometry.find("Geometry: ");
        EXPECT_NE(size, std::string::npos) << geometry;
        if (size == std::string::npos)
            return {};
        const double scale =
            std::stod(geometry.substr(size + 10)) /
            orvane::platform::ui::Device::screenSize(orvane::platform::ui::UserInterfaceIdiom::Pad).width;
        // Every instrument has read its sound data: a note on the keyboard port is heard, then dies away.
        EXPECT_TRUE(waitFor(kWait, [&] { return capture_.connectOutputs() >= 2; }))
            << "orvane's output ports";
        orvane::testing::JackMidiKeyboard keyboard;
        EXPECT_TRUE(keyboard.open());
        EXPECT_TRUE(waitFor(kWait, [&] { return keyboard.connectTo("Orvane"); }))
            << "orvane's JACK MIDI port";
        EXPECT_TRUE(noteHeard([&](bool on) { keyboard.note(on, 60); })) << "the instruments sound";
        std::this_thread::sleep_for(std::chrono::seconds(3));
        auto click = [&](orvane::platform::ui::Point p) {
            display_->xdotool("mousemove --window " + id + " " +
                              std::to_string(int(std::lround(p.x * scale))) + " " +
                              std::to_string(int(std::lround(p.y * scale))) + " click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        };
        click(at->playerButton);
        click(at->title);
        click(demoRow ? at->demoRow : at->documentRow);
        click(at->header);
        const int rate = capture_.rate();
        capture_.record(std::size_t(double(rate) * seconds));
        click(at->start);
        EXPECT_TRUE(waitFor(std::chrono::seconds(int(seconds) + 60), [&] {
            return capture_.recorded().size() >= std::size_t(double(rate) * seconds);
        }));
        EXPECT_TRUE(orvane_->running()) << orvane_->log();
        return capture_.recorded();
    }
};

// Sixty notes one second apart, picked from Documents in the window's player, are heard one second apart,
// each within a millisecond.
TEST_F(OrvaneWindowPlayer, ASongPickedInThePlayerKeepsItsTime) {
    std::filesystem::create_directories(home_.path() / "Documents");
    writeFile(home_.path() / "Documents" / "timing.mid", timingSong(1, 960, true, 60));
    const std::vector<float> heard = playFromTheWindow(false, 64.0);
    if (HasFatalFailure() || heard.empty())
        return;
    std::size_t first = 0;
    while (first < heard.size() && std::fabs(heard[first]) < 0.01f)
        ++first;
    ASSERT_LT(first, heard.size()) << "nothing heard: " << orvane_->log();
    const double rate = capture_.rate();
    expectOnTime(alignedOnsets(heard, rate, noteOnsets(heard, rate, double(first) / rate, 60)),
                 "window player");
}

// The demo song played by the window's player sounds at the level it renders (integrated loudness of the
// left channel, within 1 dB).
TEST_F(OrvaneWindowPlayer, TheDemoSongPlaysAtTheLevelItRenders) {
    TemporaryDirectory renderHome;
    {
        Orvane render(renderHome.path(),
                      {"--render", (renderHome.path() / "demo.wav").string(), "--play", ORVANE_DEMO_SONG});
        ASSERT_EQ(render.wait(std::chrono::seconds(900)), std::optional<int>(0)) << render.log();
    }
    const Wave rendered = readWave(renderHome.path() / "demo.wav");
    ASSERT_EQ(rendered.rate, 44100);
    const std::vector<float> heard = playFromTheWindow(true, double(rendered.left.size()) / 44100.0 + 3.0);
    if (HasFatalFailure() || heard.empty())
        return;
    const double window = demo::MeasureLoudness(heard, heard, double(capture_.rate())).lufs;
    const double offline = demo::MeasureLoudness(rendered.left, rendered.left, 44100.0).lufs;
    std::printf("demo song: window player %.2f LUFS, rendered %.2f LUFS\n", window, offline);
    EXPECT_NEAR(window, offline, 1.0);
}

// ---- The program screen, played ---------------------------------------------------------------------

namespace {

namespace ui = orvane::platform::ui;

// The program screen's controls in the pad's main window, in window points: a main window built in this
// process as the program builds its own (no safe-area insets on the desktop), asked where things are.
class ProgramScreenMirror {
public:
    ProgramScreenMirror() {
        vesk::bramel::registerMainWindowScreens(registry_);
        built_.emplace(*registry_.find("main-window-orvane"));
        built_->window->layoutIfNeeded();
        main_ =
            dynamic_cast<vesk::bramel::BramelMainViewController*>(built_->window->rootViewController().get());
        screen_ = main_ != nullptr ? dynamic_cast<vesk::bramel::BramelProgramViewController*>(
                                         main_->programViewController().get())
                                   : nullptr;
        if (screen_ != nullptr)
            screen_->setScaleHost(&scale_);
    }
    ui::Point flatButton() const { return centreInWindow(*main_->header()->flatButton()); }
    ui::Rect programName() const { return framed(*screen_->programNameLabel()); }
    // The 3D acoustic piano panel's variation name and its plus button.
    ui::Rect variationName() const { return framed(*piano()->variationButton()); }
    ui::Point variationPlus() const { return centreInWindow(*piano()->plusButton()); }

    // The keyboard strip of an instrument's flat panel: its keys' middle, the chord, scale and octave
    // buttons, where the keys lie, and the rows of the scale chooser's key list as it opens.
    struct Strip {
        ui::Point keys, chord, scale, octaveDown, octaveUp;
        ui::Rect keyArea, chooser;
        std::vector<ui::Point> keyRows;
    };
    std::optional<Strip> strip(int type) {
        screen_->setFlatMode(true, false);
        clock_.advance(1);
        built_->window->layoutIfNeeded();
        auto shown = screen_->panel(screen_->instrumentType(), true);
        if (!shown || !shown->view()->superview())
            return std::nullopt;
        // Another instrument's panel where the program screen puts the shown one.
        auto panel = shown;
        if (type != shown->instrumentType()) {
            panel = vesk::bramel::MakeInstrumentPanel(type, true);
            panel->setScaleHost(&scale_);
            shown->view()->superview()->addSubview(panel->view());
            panel->view()->setFrame(shown->view()->frame());
            built_->window->layoutIfNeeded();
        }
        orvane::app::widgets::ZX9MiniKeyboardViewController* mini = nullptr;
        for (const auto& child : panel->children())
            if (auto* m = dynamic_cast<orvane::app::widgets::ZX9MiniKeyboardViewController*>(child.get()))
                mini = m;
        if (mini == nullptr || !mini->scaledKeyboardView())
            return std::nullopt;
        Strip at;
        at.keyArea = framed(*mini->scaledKeyboardView());
        at.keys = {at.keyArea.midX(), at.keyArea.midY()};
        at.chord = centreInWindow(*mini->modeButton());
        at.scale = centreInWindow(*mini->scaleButton());
        at.octaveDown = centreInWindow(*panel->octaveDownButton());
        at.octaveUp = centreInWindow(*panel->octaveUpButton());
        mini->scaleButtonPushed();
        clock_.advance(1);
        built_->window->layoutIfNeeded();
        auto* nav = mini->presentedViewController();
        auto* chooser = nav != nullptr && !nav->children().empty()
                            ? dynamic_cast<orvane::app::widgets::ZX9ScaleChooserViewController*>(
                                  nav->children().front().get())
                            : nullptr;
        if (chooser == nullptr)
            return std::nullopt;
        at.chooser = framed(*nav->view());
        const auto& list = *chooser->keyTableView();
        for (long row = 0; row < list.numberOfRows(0); ++row) {
            const auto r = list.convertRect(list.rectForRow({0, row}), nullptr);
            at.keyRows.push_back({r.midX(), r.midY()});
        }
        mini->dismiss(false);
        clock_.advance(1);
        if (panel != shown)
            panel->view()->removeFromSuperview();
        return at;
    }
    bool built() const { return screen_ != nullptr; }
    ui::Point typeButton(int mode) const {
        return centreInWindow(mode == 0 ? *screen_->modFxButton() : *screen_->ambiFxButton());
    }
    ui::Point layerButton() const { return centreInWindow(*screen_->layerButton()); }
    // The rows of a type list (0 modulation, 1 ambience) as it opens with row `selected` chosen (the list
    // scrolls that row towards its middle), and where the list lies.
    std::vector<ui::Point> rows(int mode, int selected, ui::Rect* list = nullptr) {
        std::vector<ui::Point> at;
        screen_->fxChanged(mode, selected); // shown as chosen, so the list opens on it
        auto& button = mode == 0 ? *screen_->modFxButton() : *screen_->ambiFxButton();
        screen_->setupFxSelector(mode, button);
        clock_.advance(1);
        built_->window->layoutIfNeeded();
        if (const auto shown = screen_->shownFxTypeList()) {
            const auto& table = *shown->tableView();
            for (long row = 0; row < table.numberOfRows(0); ++row) {
                const auto r = table.convertRect(table.rectForRow({0, row}), nullptr);
                at.push_back({r.midX(), r.midY()});
            }
            if (list != nullptr)
                *list = table.convertRect(table.bounds(), nullptr);
        }
        screen_->setupFxSelector(mode, button); // closes it
        clock_.advance(1);
        return at;
    }

private:
    static ui::Rect framed(const ui::View& view) { return view.convertRect(view.bounds(), nullptr); }
    vesk::bramel::BramelAcousticPianoViewController* piano() const {
        return dynamic_cast<vesk::bramel::BramelAcousticPianoViewController*>(screen_->panel(0, false).get());
    }

    orvane::testing::UiTestClock clock_;
    ui::ScreenRegistry registry_;
    TemporaryDirectory scaleHome_;
    orvane::platform::foundation::UserDefaults scaleDefaults_{"orvane-test-scale",
                                                              scaleHome_.path() / "scale.plist"};
    vesk::zx9app::scale::ScaleHostEventListener listener_;
    vesk::zx9app::scale::ScaleHost scale_{&listener_, scaleDefaults_};
    std::optional<HarnessScreen> built_;
    vesk::bramel::BramelMainViewController* main_ = nullptr;
    vesk::bramel::BramelProgramViewController* screen_ = nullptr;
};

// A take: what the first output channel played from the note's onset on, at the capture's rate.
struct Take {
    std::vector<float> samples;
    int rate = 0;
    double held = 0; // seconds the key was down
};

// Takes of some keys: with the program's effects off, again so, then with Delay, Hall Reverb and
// Distortion picked on the screen, one after the other (each alone).
struct EffectTakes {
    Take dry, again, delayed, hall, distorted;
};

// Energy of x over [from, to) seconds.
double energyBetween(const Take& t, double from, double to) {
    double e = 0;
    const auto end = std::min(t.samples.size(), std::size_t(to * t.rate));
    for (auto i = std::size_t(std::max(0.0, from) * t.rate); i < end; ++i)
        e += double(t.samples[i]) * t.samples[i];
    return e;
}

// The share of the held note's energy above `hertz` (0.2 to 0.7 s after the onset), in dB: the power
// spectrum summed on a 10 Hz grid up to 10 kHz.
double upperShareDb(const Take& t, double hertz) {
    const auto from = std::size_t(0.2 * t.rate), to = std::min(t.samples.size(), std::size_t(0.7 * t.rate));
    double above = 0, all = 0;
    for (double f = 50; f < 10000; f += 10) {
        const double w = 2 * M_PI * f / t.rate, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s0 = t.samples[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        all += power;
        if (f >= hertz)
            above += power;
    }
    return 10 * std::log10((above + 1e-20) / (all + 1e-20));
}

// The notes sounding in the first half second of a take: the lowest strong one and how many sound within
// the octave from it (each note's fundamental on the equal-tempered grid, MIDI notes 24 to 108).
struct HeardNotes {
    int lowest = -1;
    int inOctave = 0;
};
HeardNotes heardNotes(const Take& t) {
    const auto from = std::size_t(0.05 * t.rate), to = std::min(t.samples.size(), std::size_t(0.55 * t.rate));
    std::map<int, double> power;
    double loudest = 0;
    for (int note = 24; note <= 108; ++note) {
        const double w = 2 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12.0) / t.rate, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s0 = t.samples[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        power[note] = s1 * s1 + s2 * s2 - c * s1 * s2;
        loudest = std::max(loudest, power[note]);
    }
    HeardNotes heard;
    for (const auto& [note, p] : power)
        if (p > loudest * 0.01) { // within 20 dB of the loudest
            heard.lowest = note;
            break;
        }
    if (heard.lowest < 0)
        return heard;
    double octaveLoudest = 0;
    for (int note = heard.lowest; note < heard.lowest + 12; ++note)
        octaveLoudest = std::max(octaveLoudest, power[note]);
    for (int note = heard.lowest; note < heard.lowest + 12; ++note)
        heard.inOctave += power[note] > octaveLoudest * 0.063 ? 1 : 0; // 12 dB
    return heard;
}

// What rings on after the key is let go, from 0.6 s to 2.5 s after (where the dry piano has died away),
// against the held note: in dB.
double tailDb(const Take& t) {
    return 10 * std::log10((energyBetween(t, t.held + 0.6, t.held + 2.5) + 1e-20) /
                           (energyBetween(t, 0, t.held) + 1e-20));
}

} // namespace

// The program screen as a musician uses it, in the running window: clicks on its controls, notes from a
// JACK MIDI keyboard, the output recorded.
class OrvaneProgramScreen : public OrvaneWindow {
protected:
    // Starts orvane in its window and waits until the program screen is at rest.
    void open() {
        mirror_.emplace();
        ASSERT_TRUE(mirror_->built()) << "the program screen in a main window built here";
        startWindowed();
        if (HasFatalFailure())
            return;
        const std::string geometry = display_->xdotool("getwindowgeometry " + std::to_string(window_));
        const auto size = geometry.find("Geometry: ");
        ASSERT_NE(size, std::string::npos) << geometry;
        scale_ =
            std::stod(geometry.substr(size + 10)) / ui::Device::screenSize(ui::UserInterfaceIdiom::Pad).width;
        height_ = std::stod(geometry.substr(geometry.find('x', size) + 1)) / scale_;
        ASSERT_TRUE(waitFor(kWait, [&] { return capture_.connectOutputs() >= 2; }))
            << "orvane's output ports";
        ASSERT_TRUE(keyboard_.open());
        ASSERT_TRUE(waitFor(kWait, [&] { return keyboard_.connectTo("Orvane"); }))
            << "orvane's JACK MIDI port";
        ASSERT_TRUE(noteHeard([&](bool on) { keyboard_.note(on, 60); })) << "plays";
        ASSERT_TRUE(atRest()) << "the window stops changing";
    }

    // The window's pixels in a rectangle of window points.
    std::vector<std::uint8_t> pixels(const ui::Rect& r) const {
        return display_->pixels(window_, pixelRect(r));
    }
    // A rectangle of window points in pixels, cut to the window.
    std::array<int, 4> pixelRect(const ui::Rect& r) const {
        const double top = std::max(0.0, r.minY()), bottom = std::min(height_, r.maxY());
        const double left = std::max(0.0, r.minX()), right = std::min(1024.0, r.maxX());
        return {int(std::lround(left * scale_)), int(std::lround(top * scale_)),
                std::max(1, int((right - left) * scale_)), std::max(1, int((bottom - top) * scale_))};
    }
    // The window as a PPM picture (for a failure's message).
    std::string save(const std::string& name) {
        const ui::Rect all(0, 0, 1024, height_);
        const auto r = pixelRect(all);
        const auto bytes = pixels(all);
        const auto path = std::filesystem::temp_directory_path() / ("orvane-program-screen-" + name + ".ppm");
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << r[2] << " " << r[3] << "\n255\n";
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
            out << bytes[i + 2] << bytes[i + 1] << bytes[i];
        return path.string();
    }
    // True once the whole window has drawn the same for a second.
    bool atRest() {
        const ui::Rect all(0, 0, 1024, height_);
        auto last = pixels(all);
        int same = 0;
        return waitFor(kWait, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            auto now = pixels(all);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= 4;
        });
    }
    // Clicks at a point of the window; true once the pixels in `watch` changed (the click was taken).
    bool click(ui::Point p, const ui::Rect& watch) {
        const auto before = pixels(watch);
        display_->xdotool("mousemove --window " + std::to_string(window_) + " " +
                          std::to_string(int(std::lround(p.x * scale_))) + " " +
                          std::to_string(int(std::lround(p.y * scale_))) + " click 1");
        const bool changed = waitFor(std::chrono::seconds(30), [&] { return pixels(watch) != before; });
        if (!changed)
            ADD_FAILURE() << "no change at (" << watch.minX() << ", " << watch.minY() << ", " << watch.width()
                          << ", " << watch.height() << ") after a click at (" << p.x << ", " << p.y
                          << "): " << save("click-" + std::to_string(++clicks_));
        return changed && atRest();
    }
    static ui::Rect around(ui::Point p, double half) {
        return ui::Rect(p.x - half, p.y - half, 2 * half, 2 * half);
    }

    // Plays `key` from the JACK keyboard, or presses the window at `p`, for `held` seconds.
    Take play(int key, double held = 1.0) {
        return take([&](bool on) { keyboard_.note(on, key); }, held);
    }
    Take playAt(ui::Point p, double held = 1.0) {
        return take(
            [&](bool on) {
                display_->xdotool(on ? "mousemove --window " + std::to_string(window_) + " " +
                                           std::to_string(int(std::lround(p.x * scale_))) + " " +
                                           std::to_string(int(std::lround(p.y * scale_))) + " mousedown 1"
                                     : "mouseup 1");
            },
            held);
    }
    // Plays with `key` (down, then up) for `held` seconds once the output is silent and records it with
    // 2.5 s after; the take starts at the note's onset.
    Take take(const std::function<void(bool down)>& key, double held) {
        EXPECT_TRUE(waitFor(kWait, [&] {
            capture_.resetPeak();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return capture_.peak() < 1e-5f;
        })) << "the output falls silent";
        Take take;
        take.rate = capture_.rate();
        take.held = held;
        const auto frames = std::size_t((held + 3.5) * take.rate);
        capture_.record(frames);
        key(true);
        std::this_thread::sleep_for(std::chrono::duration<double>(held));
        key(false);
        EXPECT_TRUE(waitFor(kWait, [&] { return capture_.recorded().size() >= frames; })) << "recorded";
        const auto all = capture_.recorded();
        const auto onset = std::find_if(all.begin(), all.end(), [](float s) { return std::fabs(s) > 1e-3f; });
        take.samples.assign(onset, all.end());
        EXPECT_GT(take.samples.size(), std::size_t((held + 2.0) * take.rate)) << "the note sounds";
        return take;
    }

    // Opens the type list of `mode` (its row `selected` chosen), picks `row` and, unless `keepOpen`, closes
    // the list with its button again. Each click must be taken: the list opens, the button shows the
    // choice, the list closes.
    // Opens the type list with its button and clicks a row: the button shows the choice and the list closes
    // (a list left open would take the next pick's click on the button as a close, and its row click would
    // miss).
    void pick(int mode, int selected, int row) {
        ui::Rect list;
        const auto rows = mirror_->rows(mode, selected, &list);
        ASSERT_GT(rows.size(), std::size_t(row));
        const ui::Point button = mirror_->typeButton(mode);
        ASSERT_TRUE(click(button, list)) << "the list opens";
        ASSERT_TRUE(click(rows[std::size_t(row)], around(button, 10)))
            << "row " << row << " is taken: the button shows it";
    }

    std::map<int, EffectTakes> playEffects(const std::vector<int>& keys, int modulation, int ambience);

    std::optional<ProgramScreenMirror> mirror_;
    double scale_ = 1, height_ = 768;
    int clicks_ = 0;
    orvane::testing::JackMidiKeyboard keyboard_;
};

namespace {

// Our factory content: the first program's own effects (Compressor, Hall Reverb) and the choices used.
constexpr int kBypassChoice = 0, kCompressorChoice = 1, kDistortionChoice = 11, kDelayChoice = 1,
              kHallReverbChoice = 7;

// How much two takes of the held note differ: the energy of their difference against the first's, in dB.
double differenceDb(const Take& a, const Take& b) {
    double d = 0, e = 0;
    const std::size_t end = std::min({a.samples.size(), b.samples.size(), std::size_t(a.held * a.rate)});
    for (std::size_t i = 0; i < end; ++i) {
        d += double(a.samples[i] - b.samples[i]) * (a.samples[i] - b.samples[i]);
        e += double(a.samples[i]) * a.samples[i];
    }
    return 10 * std::log10((d + 1e-20) / (e + 1e-20));
}

double levelDb(const Take& t) {
    return 10 * std::log10(energyBetween(t, 0, t.held) / (t.held * t.rate) + 1e-20);
}

std::string describe(const EffectTakes& t) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "held level dry %.1f, again %.1f, Distortion %.1f dBFS; difference from dry: again %.1f, "
                  "Distortion %.1f dB; "
                  "share above 1 kHz dry %.1f, Distortion %.1f dB; tail 0.6-2.5 s after release: dry %.1f, "
                  "again %.1f, Delay %.1f, "
                  "Hall Reverb %.1f dB",
                  levelDb(t.dry), levelDb(t.again), levelDb(t.distorted), differenceDb(t.dry, t.again),
                  differenceDb(t.dry, t.distorted), upperShareDb(t.dry, 1000),
                  upperShareDb(t.distorted, 1000), tailDb(t.dry), tailDb(t.again), tailDb(t.delayed),
                  tailDb(t.hall));
    return text;
}

// Each effect is heard: Distortion changes the held note, Delay and Hall Reverb leave a tail where the dry
// note has died away.
void expectHeard(const EffectTakes& t, const std::string& what) {
    const std::string figures = what + ": " + describe(t);
    std::printf("%s\n", figures.c_str());
    EXPECT_LT(differenceDb(t.dry, t.again), -12.0) << "the same note plays alike; " << figures;
    EXPECT_GT(differenceDb(t.dry, t.distorted), -3.0) << "Distortion; " << figures;
    // The dry tail is all but silent (-75 dB at most, often nothing at all); the effects' tails measured
    // -49 to -68 dB.
    for (const auto& [take, name] : {std::pair{&t.delayed, "Delay"}, std::pair{&t.hall, "Hall Reverb"}}) {
        EXPECT_GT(tailDb(*take), -78.0) << name << "; " << figures;
        EXPECT_GT(tailDb(*take), std::max(tailDb(t.dry), tailDb(t.again)) + 6.0) << name << "; " << figures;
    }
}

// No effect is heard: every take is the dry note.
void expectUnchanged(const EffectTakes& t, const std::string& what) {
    const std::string figures = what + ": " + describe(t) + "; difference from dry: Delay " +
                                std::to_string(differenceDb(t.dry, t.delayed)) + ", Hall Reverb " +
                                std::to_string(differenceDb(t.dry, t.hall));
    std::printf("%s\n", figures.c_str());
    // (A layer's own effects vary a little from take to take: about -16 dB here, where an effect picked
    // for it gives 0 dB and more.)
    for (const Take* take : {&t.again, &t.delayed, &t.hall, &t.distorted}) {
        EXPECT_LT(differenceDb(t.dry, *take), -10.0) << figures;
        EXPECT_NEAR(tailDb(*take), tailDb(t.dry), 3.0) << figures;
    }
}

} // namespace

// Picks the effects on the program screen, each alone, and plays `keys` with each; the takes by key.
// The edited layer's program starts with its own effects, `modulation` and `ambience`.
std::map<int, EffectTakes> OrvaneProgramScreen::playEffects(const std::vector<int>& keys, int modulation,
                                                            int ambience) {
    std::map<int, EffectTakes> takes;
    auto playAll = [&](Take EffectTakes::*which) {
        for (int key : keys)
            takes[key].*which = play(key);
    };
    pick(0, modulation, kBypassChoice);
    pick(1, ambience, kBypassChoice);
    if (HasFatalFailure())
        return takes;
    playAll(&EffectTakes::dry);
    playAll(&EffectTakes::again);
    // The two dry takes are what the effects are measured against: on a loaded machine a late audio cycle
    // can spoil one, so they are played again (twice at most) until every key's two agree.
    for (int retake = 0; retake < 2; ++retake) {
        const bool alike = std::all_of(keys.begin(), keys.end(), [&](int key) {
            return differenceDb(takes[key].dry, takes[key].again) < -12.0;
        });
        if (alike)
            break;
        std::printf("the two dry takes differ: played again\n");
        playAll(&EffectTakes::dry);
        playAll(&EffectTakes::again);
    }
    // Two choices in a row: the list a choice closed opens again at once and takes the next.
    pick(1, kBypassChoice, kDelayChoice);
    if (HasFatalFailure())
        return takes;
    playAll(&EffectTakes::delayed);
    pick(1, kDelayChoice, kHallReverbChoice);
    if (HasFatalFailure())
        return takes;
    playAll(&EffectTakes::hall);
    pick(1, kHallReverbChoice, kBypassChoice);
    pick(0, kBypassChoice, kDistortionChoice);
    if (HasFatalFailure())
        return takes;
    playAll(&EffectTakes::distorted);
    return takes;
}

TEST_F(OrvaneProgramScreen, DistortionDelayAndHallReverbPickedOnTheScreenAreHeard) {
    open();
    if (HasFatalFailure())
        return;
    const auto takes = playEffects({60}, kCompressorChoice, kHallReverbChoice);
    if (HasFatalFailure())
        return;
    expectHeard(takes.at(60), "C4");
}

// In Split mode with layer 2 chosen by the layer button, the effects change layer 2's notes (from the
// split point, 59, up) and leave layer 1's alone.
TEST_F(OrvaneProgramScreen, InSplit2TheEffectsChangeLayerTwosNotesOnly) {
    // The current song in Split mode: a first run makes the set list, the song is then set to Split.
    {
        Orvane first(home_.path(), {"--headless", "--audio-api", "offline"});
        ASSERT_TRUE(waitFor(kWait, [&] {
            return first.log().find("Ctrl-C quits") != std::string::npos || !first.running();
        })) << first.log();
        first.signal(SIGTERM);
        ASSERT_EQ(first.wait(kWait), std::optional<int>(0)) << first.log();
    }
    {
        namespace foundation = orvane::platform::foundation;
        orvane::testing::ScopedEnvironment library(foundation::kEnvLibraryDir,
                                                   (home_.path() / "Library").string());
        orvane::testing::ScopedEnvironment documents(foundation::kEnvDocumentsDir,
                                                     (home_.path() / "Documents").string());
        foundation::UserDefaults defaults("org.orvane.Orvane",
                                          home_.path() / "config" / "org.orvane.Orvane.plist");
        foundation::NotificationCenter center([](std::function<void()> delivery) { delivery(); });
        vesk::bramel::BramelSetListDataManager setLists(defaults, center);
        setLists.setLayerSettingWithSongID(
            setLists.currentSongID(), 0,
            foundation::PropertyValue(std::int64_t(vesk::bramel::LayerModeSplit)));
        ASSERT_TRUE(setLists.saveRecordToBackup());
        ASSERT_TRUE(defaults.synchronize());
    }
    std::filesystem::remove(home_.path() / "orvane.log");
    open();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(click(mirror_->layerButton(), around(mirror_->layerButton(), 20)))
        << "the layer button shows \"Split 2\"";
    const std::string second = orvane_->log().substr(orvane_->log().rfind("orvane: layer 2: "));
    const auto takes = playEffects({48, 67}, kCompressorChoice, kHallReverbChoice);
    if (HasFatalFailure())
        return;
    expectHeard(takes.at(67), "G4 on layer 2 (" + second.substr(0, second.find('\n')) + ")");
    expectUnchanged(takes.at(48), "C3 on layer 1");
}
// The flat keyboard strip after a 3D -> 2D switch and after another instrument came in (a MIDI program
// change selects the next song, the electric piano's): its keys sound, the octave buttons move them an
// octave, the chord button makes them chords and a key chosen in the scale chooser moves them.
TEST_F(OrvaneProgramScreen, TheFlatKeyboardStripsButtonsChangeTheNotesHeard) {
    open();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(mirror_->strip(0).has_value())
        << "the acoustic piano's flat panel in a main window built here";
    ASSERT_TRUE(click(mirror_->flatButton(), mirror_->strip(0)->keyArea)) << "3D -> 2D";
    auto checkStrip = [&](int type, const std::string& what) {
        const auto at = *mirror_->strip(type);
        const HeardNotes base = heardNotes(playAt(at.keys));
        ASSERT_GE(base.lowest, 0) << what << ": the strip's keys sound";
        ASSERT_TRUE(click(at.octaveUp, at.keyArea)) << what << ": octave up";
        const HeardNotes up = heardNotes(playAt(at.keys));
        EXPECT_EQ(up.lowest, base.lowest + 12) << what << ": an octave up";
        ASSERT_TRUE(click(at.octaveDown, at.keyArea)) << what << ": octave down";
        EXPECT_EQ(heardNotes(playAt(at.keys)).lowest, base.lowest) << what << ": back down";
        const ui::Rect strip(at.chord.x - 40, at.keyArea.minY(), at.keyArea.maxX() - at.chord.x + 40,
                             at.keyArea.height());
        // The chord button switches between single notes and chords (the strip may start in either).
        ASSERT_TRUE(click(at.chord, strip)) << what << ": the chord button";
        const HeardNotes chord = heardNotes(playAt(at.keys));
        EXPECT_EQ(std::min(base.inOctave, chord.inOctave), 1)
            << what << ": single notes one way (" << base.inOctave << ", then " << chord.inOctave
            << " notes in the octave)";
        EXPECT_GE(std::max(base.inOctave, chord.inOctave), 2)
            << what << ": chords the other (" << base.inOctave << ", then " << chord.inOctave << ")";
        ASSERT_TRUE(click(at.chord, strip)) << what << ": the chord button again";
        ASSERT_TRUE(click(at.scale, at.chooser)) << what << ": the scale chooser opens";
        const int key = type == 0 ? 2 : 4; // D, then E
        ASSERT_TRUE(click(at.keyRows.at(std::size_t(key)), around(at.keyRows.at(std::size_t(key)), 10)))
            << what << ": a key is chosen";
        ASSERT_TRUE(click({600, 20}, at.chooser)) << what << ": the scale chooser closes";
        const HeardNotes keyed = heardNotes(playAt(at.keys));
        EXPECT_NE(keyed.lowest, base.lowest) << what << ": another key";
        std::printf("%s: strip's lowest note %d with %d in its octave, octave up %d, after the chord button "
                    "%d notes from %d, in another key %d\n",
                    what.c_str(), base.lowest, base.inOctave, up.lowest, chord.inOctave, chord.lowest,
                    keyed.lowest);
    };
    checkStrip(0, "acoustic piano");
    if (HasFatalFailure())
        return;
    const std::string before = layerOneProgram(orvane_->log());
    ASSERT_TRUE(keyboard_.send({0xC0, 1}));
    ASSERT_TRUE(waitFor(kWait, [&] { return layerOneProgram(orvane_->log()) != before; })) << orvane_->log();
    ASSERT_TRUE(atRest());
    checkStrip(1, "electric piano (" + layerOneProgram(orvane_->log()) + ")");
}
// A variation stepped on the piano's panel is heard and the panel names it; the program section goes on
// naming the program, whose variation it is (a variation load replaces only the variation).
TEST_F(OrvaneProgramScreen, AVariationSteppedOnThePanelIsHeardAndNamedThereWhileTheProgramKeepsItsName) {
    open();
    if (HasFatalFailure())
        return;
    const Take dry = play(60);
    const Take again = play(60);
    const auto programName = pixels(mirror_->programName());
    const std::string program = layerOneProgram(orvane_->log());
    ASSERT_TRUE(click(mirror_->variationPlus(), mirror_->variationName()))
        << "the panel shows the next variation";
    const Take stepped = play(60);
    std::printf("difference from the first take: again %.1f dB, next variation %.1f dB\n",
                differenceDb(dry, again), differenceDb(dry, stepped));
    EXPECT_LT(differenceDb(dry, again), -12.0) << "the same note plays alike";
    EXPECT_GT(differenceDb(dry, stepped), std::max(-15.0, differenceDb(dry, again) + 6.0))
        << "the next variation is heard";
    EXPECT_EQ(pixels(mirror_->programName()), programName) << "the program section still names " << program;
    EXPECT_EQ(layerOneProgram(orvane_->log()), program);
}
