// orvane-demo: plays every factory program and variation of every instrument this build can render (a
// held middle C, then chords under a melody), writes one WAV per record and prints the integrated
// loudness of its phrase (LUFS), the true peak of the whole take (dBTP), the measured pitch of the held
// note and the real-time factor of the render.
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/program/ProgramDescriptor.h"
#include "tools/demo/AudioMeasure.h"
#include "tools/demo/DemoPhrase.h"
#include "tools/demo/DemoTake.h"
#include "tools/demo/InstrumentRig.h"
#include "tools/factory/FactoryDesign.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane::tools::demo;

constexpr double kPitchFromSeconds = 0.1;

// The held note's pitch from both channels (a stereo effect moves each channel's on its own), after its
// attack and before its release.
double heldPitch(const Take& take) {
    const auto held = static_cast<std::size_t>(kHeldNoteSeconds * kDemoSampleRate);
    std::vector<float> heldMid(held);
    for (std::size_t i = 0; i < held; ++i) {
        heldMid[i] = 0.5f * (take.left[i] + take.right[i]);
    }
    return MeasureHz(heldMid, static_cast<std::size_t>(kPitchFromSeconds * kDemoSampleRate), kMiddleCHz,
                     kDemoSampleRate);
}

std::string fileNameFor(const std::string& folder, std::size_t index, const std::string& name) {
    std::string clean;
    for (char c : name) {
        clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%02zu_", index + 1);
    return folder + "_" + prefix + clean + ".wav";
}

} // namespace

int main(int argc, char** argv) {
    const char* bundleEnv = std::getenv("ORVANE_BUNDLE_DIR");
    fs::path bundle = bundleEnv != nullptr ? fs::path(bundleEnv) : fs::path(ORVANE_DEFAULT_BUNDLE_DIR);
    fs::path out = fs::path(ORVANE_DEFAULT_BUNDLE_DIR).parent_path().parent_path() / "demo";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--bundle") == 0) {
            bundle = argv[i + 1];
        } else if (std::strcmp(argv[i], "--out") == 0) {
            out = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: orvane-demo [--bundle DIR] [--out DIR]\n");
            return 2;
        }
    }
    try {
        fs::create_directories(out);
        std::printf("Writing the demo into %s\n\n", fs::absolute(out).c_str());
        std::printf("%-44s %8s %8s %9s %7s %6s\n", "file", "LUFS", "dBTP", "C4 Hz", "cents", "RTF");
        double totalAudio = 0.0, totalRender = 0.0;
        for (const auto& instrument : orvane::tools::factory::FactoryInstruments()) {
            if (!InstrumentRig::CanRender(instrument.folder)) {
                std::printf("%-44s (no processor for this instrument in this build)\n",
                            instrument.folder.c_str());
                continue;
            }
            InstrumentRig rig(bundle, instrument.folder);
            for (std::size_t p = 0; p < rig.ProgramCount(); ++p) {
                const auto d = vesk::uilayer::ProgramDescriptor::DecodeName(rig.StoredName(p));
                const Take take = PlayDemoTake(rig, p, TransposeFor(rig.StoredName(p)));
                const double heldHz = heldPitch(take);
                const std::string name = fileNameFor(instrument.folder, p, d.ProgramName);
                WriteTake(out / name, take, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
                const Loudness phrase =
                    MeasureLoudness(take.left, take.right, kDemoSampleRate, take.phraseStart);
                const Loudness whole = MeasureLoudness(take.left, take.right, kDemoSampleRate);
                std::printf("%-44s %8.1f %8.1f %9.2f %+7.1f %6.3f\n", name.c_str(), phrase.lufs,
                            whole.truePeakDb, heldHz, Cents(heldHz, kMiddleCHz),
                            take.renderSeconds / take.seconds);
                totalAudio += take.seconds;
                totalRender += take.renderSeconds;
            }
        }
        std::printf("\n%.1f s of audio rendered in %.2f s (real-time factor %.3f)\n", totalAudio, totalRender,
                    totalAudio > 0.0 ? totalRender / totalAudio : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
