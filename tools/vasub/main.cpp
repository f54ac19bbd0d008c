// Writes the virtual-analogue sub oscillator's sample sets: numbered folders of numbered 16-bit mono
// 44.1 kHz WAVE files inside "<container>/Expansion/TundrelSamples", as the sample file manager finds
// them. Every sound is synthesised here, deterministically.
//   usage: orvane-vasub --container build/content
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace orvane::tools::vasub {
namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A sound's loop is the whole file: the sub oscillator wraps from the last sample to the first. A
// pitched sound is rendered at a fundamental nudged (by hundredths of a cent) so that the file holds a
// whole number of its cycles, and of every partial's cycles, which keeps value and slope continuous
// across the seam. `cycleStep` is the number of fundamental cycles whose multiple the length must be
// for every partial to fit (2 when a partial sits at 3.5 times the fundamental). A sound without a
// fundamental (noise) is made periodic by crossfading its tail into the audio that precedes its start.
struct Sound {
    const char* file;
    double seconds;
    double fundamental; // Hz, or 0 for an unpitched sound
    int cycleStep;
    std::function<double(double t, double f, std::mt19937& rng)> shape;
};
struct Folder {
    const char* name;
    std::vector<Sound> sounds;
};

// A band-limited saw from its harmonics below 18 kHz, starting mid-ramp (value 0, gentle slope) so that
// a note starts without a step. The square (two saws half a cycle apart) starts mid-plateau instead, so
// that its loop seam is not one of its edges.
double saw(double f, double t) {
    double sum = 0.0;
    for (int k = 1; k * f < 18000.0; ++k)
        sum += std::sin(2 * kPi * k * f * t + k * kPi) / k;
    return sum * (2.0 / kPi);
}

void put16(std::ofstream& out, std::uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
}
void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Writes a temporary file and renames it into place; a failed write leaves no file behind.
bool writeWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
    const auto temporary = path.string() + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
            out.write("RIFF", 4);
            put32(out, 36 + dataBytes);
            out.write("WAVE", 4);
            out.write("fmt ", 4);
            put32(out, 16);
            put16(out, 1);
            put16(out, 1);
            put32(out, kRate);
            put32(out, kRate * 2);
            put16(out, 2);
            put16(out, 16);
            out.write("data", 4);
            put32(out, dataBytes);
            for (std::int16_t s : samples)
                put16(out, static_cast<std::uint16_t>(s));
            out.close(); // a failed flush on close sets the fail bit
            written = !out.fail();
        }
    }
    std::error_code error;
    if (written) {
        std::filesystem::rename(temporary, path, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(temporary, error);
    return false;
}

// Frames and exact fundamental for a pitched sound: a whole number of `cycleStep` cycles, as close to
// the asked length and pitch as whole frames allow.
struct LoopFit {
    int frames;
    double fundamental;
};
LoopFit fitLoop(const Sound& sound) {
    if (sound.fundamental <= 0.0)
        return {static_cast<int>(sound.seconds * kRate), 0.0};
    const double step = sound.cycleStep;
    const double cycles = std::max(step, step * std::round(sound.fundamental * sound.seconds / step));
    const int frames = static_cast<int>(std::lround(cycles * kRate / sound.fundamental));
    return {frames, cycles * kRate / frames};
}

std::vector<std::int16_t> render(const Sound& sound) {
    std::mt19937 rng(5489);
    const LoopFit fit = fitLoop(sound);
    const int frames = fit.frames;
    std::vector<double> x(frames);
    if (fit.fundamental > 0.0) {
        for (int i = 0; i < frames; ++i)
            x[i] = sound.shape(static_cast<double>(i) / kRate, fit.fundamental, rng);
    } else {
        // Render a pre-roll too and crossfade (equal power) the last `fade` frames into the pre-roll,
        // so that the last frame leads into the first as the pre-roll's last frame did.
        const int fade = std::min(frames / 4, kRate / 20);
        std::vector<double> y(static_cast<std::size_t>(frames + fade));
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = sound.shape(static_cast<double>(i) / kRate, 0.0, rng);
        for (int i = 0; i < frames; ++i)
            x[i] = y[static_cast<std::size_t>(fade + i)];
        for (int j = 0; j < fade; ++j) {
            const double w = (j + 1.0) / fade * (kPi / 2);
            const int i = frames - fade + j;
            x[i] = x[i] * std::cos(w) + y[static_cast<std::size_t>(j)] * std::sin(w);
        }
        // Start the loop at its quietest, smoothest point, so a note starts without a click.
        int best = 0;
        double bestScore = 1e9;
        for (int i = 0; i < frames; ++i) {
            const double score = std::fabs(x[i]) + std::fabs(x[i] - x[(i + frames - 1) % frames]);
            if (score < bestScore)
                bestScore = score, best = i;
        }
        std::rotate(x.begin(), x.begin() + best, x.end());
    }
    double peak = 1e-9;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    std::vector<std::int16_t> out(frames);
    for (int i = 0; i < frames; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(x[i] / peak * 0.891 * 32767.0));
    return out;
}

std::vector<Folder> folders() {
    // Pitched sounds sit at middle C (261.63 Hz), the pitch the sub oscillator plays untransposed.
    const double c4 = 261.6255653;
    return {
        {"000 Basic",
         {{"0_saw.wav", 1.0, c4, 1, [](double t, double f, std::mt19937&) { return saw(f, t); }},
          {"1_sine.wav", 1.0, c4, 1,
           [](double t, double f, std::mt19937&) { return std::sin(2 * kPi * f * t); }},
          {"2_square.wav", 1.0, c4, 1,
           [](double t, double f, std::mt19937&) { return saw(f, t + 0.25 / f) - saw(f, t + 0.75 / f); }}}},
        {"001 Bass",
         {{"0_pluck_bass.wav", 1.5, c4 / 4, 1,
           [](double t, double f, std::mt19937&) {
               return saw(f, t) * std::exp(-3.0 * t) + 0.3 * std::sin(2 * kPi * f * t);
           }},
          {"1_sub_sine.wav", 1.0, c4 / 2, 1,
           [](double t, double f, std::mt19937&) { return std::sin(2 * kPi * f * t); }}}},
        {"002 Textures",
         {{"0_breath.wav", 1.5, 0.0, 1,
           [](double, double, std::mt19937& rng) {
               return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
           }},
          {"1_bell.wav", 2.0, c4, 2,
           [](double t, double f, std::mt19937&) {
               return std::sin(2 * kPi * f * t + 2.0 * std::exp(-4.0 * t) * std::sin(2 * kPi * 3.5 * f * t)) *
                      std::exp(-1.5 * t);
           }}}},
    };
}

} // namespace
} // namespace orvane::tools::vasub

int main(int argc, char** argv) {
    using namespace orvane::tools::vasub;
    std::string container;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--container")
            container = argv[i + 1];
    }
    if (container.empty()) {
        std::cerr << "usage: orvane-vasub --container <folder>\n";
        return 2;
    }
    const std::filesystem::path root = std::filesystem::path(container) / "Expansion" / "TundrelSamples";
    for (const Folder& folder : folders()) {
        std::error_code error;
        std::filesystem::create_directories(root / folder.name, error);
        if (error) {
            std::cerr << "orvane-vasub: cannot create " << (root / folder.name) << ": " << error.message()
                      << "\n";
            return 1;
        }
        for (const Sound& sound : folder.sounds) {
            if (!writeWave(root / folder.name / sound.file, render(sound))) {
                std::cerr << "orvane-vasub: cannot write " << (root / folder.name / sound.file) << "\n";
                return 1;
            }
        }
    }
    return 0;
}
