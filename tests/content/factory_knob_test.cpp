// The effect knobs of the sample-based instruments, played through each instrument's macro controller:
// turning a knob from its minimum to its maximum changes the rendered sound measurably in the way the
// knob names (EQ bands move their band's level, key-off noise and damper resonance add level where they
// sound, drive and cabinet change the spectrum), and every position keeps the output finite, audible
// and below full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/pcm/SampleReaderQueue.h"
#include "tools/demo/AudioMeasure.h"
#include "tools/demo/InstrumentRig.h"
#include "tools/factory/FactoryDesign.h"

namespace {

namespace fs = std::filesystem;
using orvane::tools::demo::InstrumentRig;
using orvane::tools::demo::kDemoSampleRate;

constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kDamperPedal = 64;
constexpr std::uint8_t kVelocity = 100;
// Lowest acceptable RMS of a take: far above numerical noise, far below any playing level.
constexpr float kAudibleRms = 1e-3f;
constexpr float kFullScale = 1.0f;

fs::path bundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(ORVANE_DEFAULT_BUNDLE_DIR);
}

bool reporting() {
    return std::getenv("ORVANE_KNOB_REPORT") != nullptr;
}

double dB(double ratio) {
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

// x[0, to) through two band-pass sections in series (second order each, 0 dB at `hz`, quality `q`), so
// that a band is not swamped by louder partials an octave or two away.
std::vector<float> bandPass(const std::vector<float>& x, std::size_t to, double hz, double q) {
    const double w = 2.0 * M_PI * hz / kDemoSampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    double state[2][4] = {};
    std::vector<float> band(std::min(to, x.size()));
    for (std::size_t i = 0; i < band.size(); ++i) {
        double v = x[i];
        for (auto& s : state) {
            const double y = b0 * v + b2 * s[1] - a1 * s[2] - a2 * s[3];
            s[1] = s[0];
            s[0] = v;
            s[3] = s[2];
            s[2] = y;
            v = y;
        }
        band[i] = static_cast<float>(v);
    }
    return band;
}

// RMS of x[from, to) after `bandPass`.
float bandRms(const std::vector<float>& x, std::size_t from, std::size_t to, double hz, double q) {
    const std::vector<float> band = bandPass(x, to, hz, q);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < band.size(); ++i, ++n) {
        sum += static_cast<double>(band[i]) * band[i];
    }
    return n == 0 ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

float windowRms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i, ++n) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return n == 0 ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

// How a knob case plays the instrument.
enum class Stimulus {
    Chord,       // a low and a middle chord, held, then released
    DamperChord, // the same with the damper pedal down
    LowNote,     // one low note
};

// What a knob case compares between the knob's minimum and maximum.
enum class Measure {
    LowBand,      // level around 100 Hz while the notes are held (dB, signed change)
    MidBand,      // level around 1 kHz (dB, signed change)
    HighBand,     // level around 6 kHz (dB, signed change)
    LowOverMid,   // level around 100 Hz over the level around 1 kHz (dB, signed change): the balance, for a
                  // program whose compressor holds the overall level whatever the knob adds
    Level,        // whole-band level while the notes are held (dB, signed change)
    AfterRelease, // whole-band level from 10 to 60 ms after the release (dB, signed change)
    Spectrum,     // largest change of the spectrum's shape, third-octave bands 63 Hz..8 kHz (dB, unsigned)
    Wobble,       // fluctuation of the 2 kHz band's 10 ms levels around their trend (dB, signed)
    PitchWobble,  // fluctuation of the low note's period (dB of its relative deviation, signed)
};

struct Take {
    std::vector<float> left, right;
    std::size_t releaseFrame = 0;
};

constexpr std::size_t kHeldFrames = 17640; // 0.4 s
constexpr std::size_t kAfterFrames = 8820; // 0.2 s
constexpr std::size_t kSkipFrames = 2205;  // the first 50 ms (attack) are not measured
// The window after the release in which a key-off sound is measured: 10 ms to 60 ms.
constexpr std::size_t kAfterReleaseFrom = 441;
constexpr std::size_t kAfterReleaseTo = 2646;
constexpr std::uint8_t kChord[] = {36, 48, 60, 64, 67};
constexpr std::uint8_t kLowNote[] = {48};
// Third-octave band centres from 63 Hz to 8 kHz.
std::vector<double> bandCentres() {
    std::vector<double> centres;
    for (int i = -12; i <= 9; ++i) {
        centres.push_back(1000.0 * std::pow(2.0, i / 3.0));
    }
    return centres;
}

void renderInto(InstrumentRig& rig, Take& take, std::size_t frames) {
    const std::size_t start = take.left.size();
    take.left.resize(start + frames);
    take.right.resize(start + frames);
    rig.Render(take.left.data() + start, take.right.data() + start, frames);
}

std::size_t controlIndex(const orvane::tools::factory::InstrumentSpec& spec, const std::string& name) {
    for (std::size_t i = 0; i < spec.controls.size(); ++i) {
        if (spec.controls[i].name == name) {
            return i;
        }
    }
    return spec.controls.size();
}

// Plays the stimulus on the program as it stands (after `settle` frames of silence for effects that
// glide, such as a rotor changing speed).
Take play(InstrumentRig& rig, Stimulus stimulus, std::size_t settle) {
    Take take;
    if (settle > 0) {
        renderInto(rig, take, settle);
        take.left.clear();
        take.right.clear();
    }
    if (stimulus == Stimulus::DamperChord) {
        rig.Midi(kControlChange, kDamperPedal, 127);
    }
    const std::vector<std::uint8_t> notes =
        stimulus == Stimulus::LowNote ? std::vector<std::uint8_t>(std::begin(kLowNote), std::end(kLowNote))
                                      : std::vector<std::uint8_t>(std::begin(kChord), std::end(kChord));
    for (std::uint8_t note : notes) {
        rig.Midi(kNoteOn, note, kVelocity);
    }
    renderInto(rig, take, kHeldFrames);
    take.releaseFrame = take.left.size();
    for (std::uint8_t note : notes) {
        rig.Midi(kNoteOff, note, 64);
    }
    renderInto(rig, take, kAfterFrames);
    rig.Midi(kControlChange, kDamperPedal, 0);
    return take;
}

std::vector<double> bandLevels(const Take& t) {
    std::vector<double> levels;
    for (double hz : bandCentres()) {
        levels.push_back(dB(bandRms(t.left, kSkipFrames, t.releaseFrame, hz, 4.0)));
    }
    return levels;
}

// The largest change of one band's level between two takes once their mean change is taken out: how
// much the spectrum's shape moved, not its overall level.
double shapeChange(const std::vector<double>& a, const std::vector<double>& b) {
    double mean = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        mean += b[i] - a[i];
    }
    mean /= static_cast<double>(a.size());
    double largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::fabs(b[i] - a[i] - mean));
    }
    return largest;
}

// Standard deviation of `v` around its least-squares line.
double detrendedDeviation(const std::vector<double>& v) {
    const double n = static_cast<double>(v.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += v[i];
        sxx += x * x;
        sxy += x * v[i];
    }
    const double slope = (n * sxy - sx * sy) / std::max(n * sxx - sx * sx, 1e-12);
    const double offset = (sy - slope * sx) / n;
    double sum = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double r = v[i] - (offset + slope * static_cast<double>(i));
        sum += r * r;
    }
    return std::sqrt(sum / n);
}

// How much the 10 ms levels (in dB) of the 2 kHz band move around their trend, as dB of that deviation.
double wobble(const Take& t) {
    constexpr std::size_t kFrame = 441;
    std::vector<double> levels;
    for (std::size_t i = kSkipFrames * 2; i + kFrame <= t.releaseFrame; i += kFrame) {
        levels.push_back(dB(bandRms(t.left, i - kSkipFrames, i + kFrame, 2000.0, 1.0)));
    }
    return dB(detrendedDeviation(levels));
}

// How much the period of the low note's fundamental moves (vibrato), from the upward zero crossings of
// its band, as dB of the periods' relative deviation around their trend.
double pitchWobble(const Take& t) {
    constexpr double kFundamentalHz = 130.8128;
    const std::vector<float> band = bandPass(t.left, t.left.size(), kFundamentalHz, 4.0);
    std::vector<double> crossings;
    for (std::size_t i = kSkipFrames * 2; i < t.releaseFrame; ++i) {
        if (band[i - 1] < 0.0f && band[i] >= 0.0f) {
            crossings.push_back(static_cast<double>(i - 1) + band[i - 1] / (band[i - 1] - band[i]));
        }
    }
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        periods.push_back(crossings[i] - crossings[i - 1]);
    }
    if (periods.size() < 8) {
        return -240.0;
    }
    double mean = 0;
    for (double p : periods) {
        mean += p;
    }
    mean /= static_cast<double>(periods.size());
    return dB(detrendedDeviation(periods) / mean);
}

double measure(const Take& t, Measure m) {
    const std::vector<float>& x = t.left;
    const std::size_t from = kSkipFrames, to = t.releaseFrame;
    switch (m) {
    case Measure::LowBand:
        return dB(bandRms(x, from, to, 100.0, 1.0));
    case Measure::MidBand:
        return dB(bandRms(x, from, to, 1000.0, 1.0));
    case Measure::HighBand:
        return dB(bandRms(x, from, to, 6000.0, 1.0));
    case Measure::LowOverMid:
        return dB(bandRms(x, from, to, 100.0, 1.0)) - dB(bandRms(x, from, to, 1000.0, 1.0));
    case Measure::Level:
        return dB(windowRms(x, from, to));
    case Measure::AfterRelease:
        return dB(windowRms(x, t.releaseFrame + kAfterReleaseFrom, t.releaseFrame + kAfterReleaseTo));
    case Measure::Wobble:
        return wobble(t);
    case Measure::PitchWobble:
        return pitchWobble(t);
    case Measure::Spectrum:
        return 0.0; // compared band by band
    }
    return 0.0;
}

// Multisounds load on worker threads after a program load (and stream in for some instruments): plays
// short chords until the program sounds, so that no take below is rendered before its samples arrived.
bool waitUntilAudible(InstrumentRig& rig, std::size_t program) {
    constexpr int kAttempts = 200;
    constexpr std::size_t kProbeFrames = 4096;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        rig.LoadProgram(program);
        Take probe;
        for (std::uint8_t note : kChord) {
            rig.Midi(kNoteOn, note, kVelocity);
        }
        renderInto(rig, probe, kProbeFrames);
        for (std::uint8_t note : kChord) {
            rig.Midi(kNoteOff, note, 64);
        }
        renderInto(rig, probe, kAfterFrames);
        if (windowRms(probe.left, 0, kProbeFrames) > kAudibleRms) {
            return true;
        }
    }
    return false;
}

struct KnobCase {
    const char* folder;
    const char* control;
    std::size_t program;
    Stimulus stimulus;
    Measure measure;
    double minimumChangeDb; // least rise from the minimum to the maximum (any change for Spectrum)
    std::vector<std::pair<const char*, float>> preset = {}; // other controls turned first
    std::size_t settle = 0;
};

std::string caseName(const KnobCase& c) {
    std::string name = std::string(c.folder) + "_" + c.control;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

void PrintTo(const KnobCase& c, std::ostream* os) {
    *os << caseName(c);
}

const orvane::tools::factory::InstrumentSpec* designOf(const std::string& folder) {
    static const auto instruments = orvane::tools::factory::FactoryInstruments();
    for (const auto& i : instruments) {
        if (i.folder == folder) {
            return &i;
        }
    }
    return nullptr;
}

class EffectKnobTest : public ::testing::TestWithParam<KnobCase> {};

TEST_P(EffectKnobTest, TurningTheKnobChangesTheSoundAndKeepsItInRange) {
    const KnobCase& c = GetParam();
    const orvane::tools::factory::InstrumentSpec* spec = designOf(c.folder);
    ASSERT_NE(spec, nullptr);
    if (!InstrumentRig::CanRender(c.folder)) {
        GTEST_SKIP() << "no processor for " << c.folder;
    }
    const std::size_t control = controlIndex(*spec, c.control);
    ASSERT_LT(control, spec->controls.size()) << c.control;
    InstrumentRig rig(bundleDir(), c.folder);
    ASSERT_LT(c.program, rig.ProgramCount());
    ASSERT_TRUE(waitUntilAudible(rig, c.program)) << "the program's samples never arrived";

    const float positions[] = {0.0f, 0.5f, 1.0f};
    std::vector<double> measured;
    std::vector<std::vector<double>> bands;
    for (float position : positions) {
        SCOPED_TRACE(std::string(c.control) + " at " + std::to_string(position));
        rig.LoadProgram(c.program);
        for (const auto& [name, value] : c.preset) {
            const std::size_t other = controlIndex(*spec, name);
            ASSERT_LT(other, spec->controls.size()) << name;
            rig.Controller().getControl(other).applyValue(value);
        }
        rig.Controller().getControl(control).applyValue(position);
        // A knob may bring in samples of its own (the key-off noise): let the processor ask for them
        // and the loader threads read them before the notes, however busy the machine is.
        {
            std::vector<float> left(InstrumentRig::kBlockFrames), right(InstrumentRig::kBlockFrames);
            for (int block = 0; block < 4; ++block) {
                rig.Render(left.data(), right.data(), left.size());
            }
            vesk::bramel::PCM::SampleReaderQueue::Shared().WaitUntilIdle();
        }
        const Take take = play(rig, c.stimulus, c.settle);
        ASSERT_TRUE(orvane::tools::demo::AllFinite(take.left) && orvane::tools::demo::AllFinite(take.right));
        const float peak =
            std::max(orvane::tools::demo::Peak(take.left), orvane::tools::demo::Peak(take.right));
        const float rms = windowRms(take.left, kSkipFrames, take.releaseFrame);
        EXPECT_LT(peak, kFullScale);
        EXPECT_GT(rms, kAudibleRms);
        measured.push_back(measure(take, c.measure));
        bands.push_back(bandLevels(take));
        if (reporting()) {
            std::printf("%-13s %-14s %.2f peak %.3f rms %.4f measure %7.2f dB  bands", c.folder, c.control,
                        static_cast<double>(position), static_cast<double>(peak), static_cast<double>(rms),
                        measured.back());
            for (double b : bands.back()) {
                std::printf(" %6.1f", b);
            }
            std::printf("\n");
        }
    }
    if (c.measure == Measure::Spectrum) {
        const double change = shapeChange(bands.front(), bands.back());
        if (reporting()) {
            std::printf("%-13s %-14s spectrum shape change %.2f dB\n", c.folder, c.control, change);
        }
        EXPECT_GE(change, c.minimumChangeDb);
        return;
    }
    EXPECT_GE(measured.back() - measured.front(), c.minimumChangeDb);
}

const std::vector<KnobCase>& cases() {
    static const std::vector<KnobCase> all = {
        // The piano's programs run through a compressor (their hammer transients stand far above the
        // string's body), which holds the overall level: what the low band and the damper resonance add
        // is heard in the balance of the bands, not in the level. The mid and high bands are measured
        // alone: they carry too little of the level to move the compressor.
        {"BramelAPiano", "EQ Low", 0, Stimulus::Chord, Measure::LowOverMid, 6.0},
        {"BramelAPiano", "EQ Mid", 0, Stimulus::Chord, Measure::MidBand, 6.0},
        {"BramelAPiano", "EQ High", 0, Stimulus::Chord, Measure::HighBand, 6.0},
        {"BramelAPiano", "Damper Level", 0, Stimulus::DamperChord, Measure::Spectrum, 3.0},
        // The notes themselves stop at once, so that what sounds after the release is the key-off layer.
        {"BramelEPiano",
         "Keyoff Noise",
         0,
         Stimulus::Chord,
         Measure::AfterRelease,
         6.0,
         {{"Release Time", 0.0f}}},
        {"BramelEPiano", "EQ High", 0, Stimulus::Chord, Measure::HighBand, 6.0},
        {"BramelEPiano", "EQ Low", 0, Stimulus::Chord, Measure::LowBand, 6.0},
        {"BramelEPiano", "Tremolo SW", 0, Stimulus::Chord, Measure::Wobble, 6.0, {{"Tremolo Depth", 0.8f}}},
        {"BramelEPiano", "Tremolo Depth", 0, Stimulus::Chord, Measure::Wobble, 6.0, {{"Tremolo SW", 0.5f}}},
        {"BramelEPiano", "Amp SW", 0, Stimulus::Chord, Measure::Spectrum, 3.0},
        {"BramelEPiano", "Amp Drive", 0, Stimulus::Chord, Measure::Level, 6.0, {{"Amp SW", 1.0f}}},
        {"BramelClav", "Presence", 0, Stimulus::Chord, Measure::Spectrum, 3.0},
        {"BramelClav", "Treble", 0, Stimulus::Chord, Measure::Spectrum, 3.0},
        {"BramelClav", "Medium", 0, Stimulus::Chord, Measure::Spectrum, 3.0},
        {"BramelClav", "Bass", 0, Stimulus::Chord, Measure::Spectrum, 3.0},
        {"BramelClav", "Keyoff Noise", 0, Stimulus::Chord, Measure::AfterRelease, 4.0, {{"Release", 0.0f}}},
        {"BramelOrgan", "Rotation", 0, Stimulus::Chord, Measure::Wobble, 3.0, {}, 88200},
        {"BramelOrgan",
         "Vibrato SW",
         0,
         Stimulus::LowNote,
         Measure::PitchWobble,
         6.0,
         {{"Rotation", 0.0f}, {"Vibrato Preset", 0.8f}},
         88200},
        {"BramelOrgan", "Drive", 0, Stimulus::Chord, Measure::Spectrum, 3.0},
    };
    return all;
}

INSTANTIATE_TEST_SUITE_P(SampleInstruments, EffectKnobTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return caseName(info.param); });

} // namespace
