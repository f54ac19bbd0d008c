// Writes the virtual-analogue sub oscillator's sample sets: numbered folders of numbered 16-bit mono
// 44.1 kHz WAVE files inside "<container>/Expansion/TundrelSamples", as the sample file manager finds
// them. Every sound is synthesised here, deterministically.
//   usage: orvane-vasub --container build/content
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

struct Sound {
    const char* file;
    double seconds;
    std::function<double(double t, std::mt19937& rng)> shape;
};
struct Folder {
    const char* name;
    std::vector<Sound> sounds;
};

// A band-limited saw from its harmonics below 18 kHz.
double saw(double f, double t) {
    double sum = 0.0;
    for (int k = 1; k * f < 18000.0; ++k) sum += std::sin(2 * kPi * k * f * t) / k;
    return sum * (2.0 / kPi);
}
double fadeIn(double t) { return std::min(1.0, t / 0.004); }

void put16(std::ofstream& out, std::uint16_t v) { out.put(static_cast<char>(v & 0xFF)); out.put(static_cast<char>(v >> 8)); }
void put32(std::ofstream& out, std::uint32_t v) { put16(out, v & 0xFFFF); put16(out, v >> 16); }

// Writes a temporary file and renames it into place; a failed write leaves no file behind.
bool writeWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
    const auto temporary = path.string() + ".tmp";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
            out.write("RIFF", 4); put32(out, 36 + dataBytes); out.write("WAVE", 4);
            out.write("fmt ", 4); put32(out, 16); put16(out, 1); put16(out, 1); put32(out, kRate);
            put32(out, kRate * 2); put16(out, 2); put16(out, 16);
            out.write("data", 4); put32(out, dataBytes);
            for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
            out.close();  // a failed flush on close sets the fail bit
            written = !out.fail();
        }
    }
    std::error_code error;
    if (written) {
        std::filesystem::rename(temporary, path, error);
        if (!error) return true;
    }
    std::filesystem::remove(temporary, error);
    return false;
}

std::vector<std::int16_t> render(const Sound& sound) {
    std::mt19937 rng(5489);
    const int frames = static_cast<int>(sound.seconds * kRate);
    std::vector<double> x(frames);
    double peak = 1e-9;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        x[i] = sound.shape(t, rng) * fadeIn(t);
        peak = std::max(peak, std::fabs(x[i]));
    }
    std::vector<std::int16_t> out(frames);
    for (int i = 0; i < frames; ++i) out[i] = static_cast<std::int16_t>(std::lround(x[i] / peak * 0.891 * 32767.0));
    return out;
}

std::vector<Folder> folders() {
    // Pitched sounds sit at middle C (261.63 Hz), the pitch the sub oscillator plays untransposed.
    const double c4 = 261.6255653;
    return {
        {"000 Basic",
         {{"0_saw.wav", 1.0, [=](double t, std::mt19937&) { return saw(c4, t); }},
          {"1_sine.wav", 1.0, [=](double t, std::mt19937&) { return std::sin(2 * kPi * c4 * t); }},
          {"2_square.wav", 1.0,
           [=](double t, std::mt19937&) { return saw(c4, t) - saw(c4, t + 0.5 / c4); }}}},
        {"001 Bass",
         {{"0_pluck_bass.wav", 1.5,
           [=](double t, std::mt19937&) { return saw(c4 / 4, t) * std::exp(-3.0 * t) + 0.3 * std::sin(2 * kPi * c4 / 4 * t); }},
          {"1_sub_sine.wav", 1.0, [=](double t, std::mt19937&) { return std::sin(2 * kPi * c4 / 2 * t); }}}},
        {"002 Textures",
         {{"0_breath.wav", 1.5,
           [](double, std::mt19937& rng) { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }},
          {"1_bell.wav", 2.0,
           [=](double t, std::mt19937&) {
               return std::sin(2 * kPi * c4 * t + 2.0 * std::exp(-4.0 * t) * std::sin(2 * kPi * 3.5 * c4 * t)) *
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
        if (std::string(argv[i]) == "--container") container = argv[i + 1];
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
            std::cerr << "orvane-vasub: cannot create " << (root / folder.name) << ": " << error.message() << "\n";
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
