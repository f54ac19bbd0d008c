// The factory package written by our generator, read back through the package readers: layout, loops,
// pitch and level as a listener would check them, and that the generator is deterministic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/pcm/MasterParameterReader.h"
#include "core/pcm/OrvanePCMFileNames.h"
#include "core/pcm/ParameterReader.h"
#include "core/pcm/SampleDataScrambler.h"

namespace {

using vesk::bramel::MultiSoundInfo;
using vesk::bramel::SampleParameter;
using namespace vesk::bramel::PCM;
namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

std::string BundleDir() {
    const char* dir = std::getenv("ORVANE_BUNDLE_DIR");
    return dir != nullptr ? dir : ORVANE_DEFAULT_BUNDLE_DIR;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::error_code error;
    const auto size = fs::file_size(path, error);
    std::vector<std::uint8_t> bytes(error ? 0 : size);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

struct Package {
    std::vector<MultiSoundInfo> multiSounds;
    std::vector<std::vector<SampleParameter>> zones;
    std::vector<std::int16_t> samples; // unscrambled

    void Load(const std::string& folder, const std::string& stem) {
        MasterParameterReader::ReadFrom(folder + "/" + stem + "_mspara.bin.mod", multiSounds);
        for (const MultiSoundInfo& info : multiSounds) {
            zones.emplace_back();
            ParameterReader::ReadFrom(folder + "/" + stem + "_smplpara.bin.mod", info, zones.back());
        }
        std::vector<std::uint8_t> bytes = ReadAll(folder + "/" + stem + "_smpldata.bin.mod");
        SampleDataScrambler::Unscramble(bytes.data(), bytes.size(), 0);
        samples.resize(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    }
    const std::int16_t* At(std::uint32_t byteOffset) const { return samples.data() + byteOffset / 2; }
};

class FactoryPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new Package;
        package_->Load(BundleDir(), OrvanePCMFileNames::GetPCMName(0));
    }
    static void TearDownTestSuite() {
        delete package_;
        package_ = nullptr;
    }
    static Package* package_;
};
Package* FactoryPackageTest::package_ = nullptr;

TEST_F(FactoryPackageTest, LayoutIsValidWithinBudgetAndOnlyTheHardPianoStreams) {
    const Package& p = *package_;
    ASSERT_GE(p.multiSounds.size(), 18u);
    const std::string dataPath = BundleDir() + "/" + OrvanePCMFileNames::GetAllFileName(0)[2];
    EXPECT_LT(fs::file_size(dataPath), 40u * 1024u * 1024u);
    for (std::size_t m = 0; m < p.zones.size(); ++m) {
        const auto& zones = p.zones[m];
        ASSERT_FALSE(zones.empty()) << m;
        EXPECT_EQ(zones.back().topKey, 127) << m;
        for (std::size_t z = 0; z < zones.size(); ++z) {
            const SampleParameter& zone = zones[z];
            EXPECT_TRUE(ParameterReader::IsValidZone(zone, p.samples.size() * 2)) << m << "/" << z;
            EXPECT_GT(zone.end, zone.loopStart) << m << "/" << z;
            EXPECT_EQ(zone.level, 0xFFFF);
            if (z > 0) {
                EXPECT_GT(zone.topKey, zones[z - 1].topKey) << m << "/" << z;
            }
            EXPECT_LE(zone.rootKey, zone.topKey);
            // The stored guard slot already repeats the loop-start sample.
            EXPECT_EQ(*p.At(zone.end), *p.At(zone.loopStart)) << m << "/" << z;
        }
    }
    // The hard piano layer is large enough for the storage to stream it, with every zone within a
    // pitch ratio of 2.5 of its root; the other multisounds stay memory-resident.
    for (std::size_t m = 0; m < package_->zones.size(); ++m) {
        std::uint64_t positions = 0;
        double maxRatio = 1.0;
        for (const SampleParameter& zone : package_->zones[m]) {
            positions += (zone.end - zone.start) / 2 + 1;
            const double top = std::min(120, static_cast<int>(zone.topKey));
            maxRatio = std::max(maxRatio, std::pow(2.0, (top - (zone.rootKey + zone.fine * 0.01)) / 12.0));
        }
        if (m == 2) {
            EXPECT_GE(positions, 0x400000u);
            EXPECT_LE(maxRatio, 2.5);
        } else {
            EXPECT_LT(positions, 0x400000u) << m;
        }
    }
}

// Sum of the magnitudes of the first harmonics of f, over a window (Goertzel).
double HarmonicSum(const std::int16_t* x, std::size_t n, double f, int harmonics) {
    double total = 0.0;
    for (int k = 1; k <= harmonics; ++k) {
        const double w = 2.0 * kPi * f * k / 44100.0;
        if (w >= kPi) {
            break;
        }
        const double coeff = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n);
            const double s = x[i] * window + coeff * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        total += std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2));
    }
    return total;
}

// Plays each zone's loop several times over (as a voice would) and checks: the tone sits at the pitch
// that root key and fine tuning declare (not a quarter tone off), the wrap makes no click, the loop is
// not silent; attacks start softly and multisounds are levelled.
TEST_F(FactoryPackageTest, SoundsAreInTuneClickFreeAndLevelled) {
    const Package& p = *package_;
    for (std::size_t m = 0; m < p.zones.size(); ++m) {
        for (std::size_t z = 0; z < p.zones[m].size(); ++z) {
            const SampleParameter& zone = p.zones[m][z];
            const std::int16_t* loop = p.At(zone.loopStart);
            const std::size_t length = (zone.end - zone.loopStart) / 2;
            std::vector<std::int16_t> played;
            while (played.size() < 8192) {
                played.insert(played.end(), loop, loop + length);
            }
            const double f = 440.0 * std::pow(2.0, (zone.rootKey + zone.fine / 256.0 - 69.0) / 12.0);
            const double at = HarmonicSum(played.data(), 8192, f, 4);
            const double sharp = HarmonicSum(played.data(), 8192, f * std::pow(2.0, 0.5 / 12.0), 4);
            const double flat = HarmonicSum(played.data(), 8192, f * std::pow(2.0, -0.5 / 12.0), 4);
            EXPECT_GT(at, sharp) << m << "/" << z;
            EXPECT_GT(at, flat) << m << "/" << z;

            // Click: the wrap's deviation from a straight continuation, against the loop's own worst one.
            double worst = 0.0, sumSquares = 0.0;
            for (std::size_t i = 2; i < length; ++i) {
                worst = std::max(worst, std::fabs(2.0 * loop[i - 1] - loop[i - 2] - loop[i]));
            }
            for (std::size_t i = 0; i < length; ++i) {
                sumSquares += static_cast<double>(loop[i]) * loop[i];
            }
            const double wrap = std::fabs(2.0 * loop[length - 1] - loop[length - 2] - loop[0]);
            EXPECT_LE(wrap, 1.5 * worst + 8.0) << m << "/" << z;
            EXPECT_GT(std::sqrt(sumSquares / length), 30.0) << m << "/" << z;
        }
    }
    // Every multisound starts without a click and has about the same loudness over its attack.
    std::vector<double> levels;
    for (const auto& zones : p.zones) {
        double sum = 0.0;
        for (const SampleParameter& zone : zones) {
            const std::int16_t* x = p.At(zone.start);
            EXPECT_LE(std::abs(x[0]), 64);
            const std::size_t n = std::min<std::size_t>((zone.end - zone.start) / 2, 22050);
            double squares = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                squares += static_cast<double>(x[i]) * x[i];
            }
            sum += 10.0 * std::log10(squares / n / (32768.0 * 32768.0));
        }
        levels.push_back(sum / zones.size());
    }
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*high - *low, 4.0);
    EXPECT_GT(*low, -24.0);
}

// Harder velocity layers sound brighter: over the attack, the energy of the first difference relative to
// the signal's energy (the mean squared frequency) rises from layer to layer.
TEST_F(FactoryPackageTest, HarderLayersAreBrighter) {
    const Package& p = *package_;
    auto brightness = [&](std::size_t multisound) {
        const auto& zones = p.zones[multisound];
        const SampleParameter* zone = &zones.front();
        for (const SampleParameter& z : zones) {
            if (std::abs(z.rootKey - 60) < std::abs(zone->rootKey - 60)) {
                zone = &z;
            }
        }
        const std::int16_t* x = p.At(zone->start);
        const std::size_t n = std::min<std::size_t>((zone->end - zone->start) / 2, 4410);
        double signal = 0.0, slope = 0.0;
        for (std::size_t i = 1; i < n; ++i) {
            signal += static_cast<double>(x[i]) * x[i];
            slope += static_cast<double>(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        }
        return slope / signal;
    };
    EXPECT_LT(brightness(0), brightness(1)); // piano soft < medium
    EXPECT_LT(brightness(1), brightness(2)); // medium < hard
    EXPECT_LT(brightness(3), brightness(4)); // tine soft < hard
    EXPECT_LT(brightness(5), brightness(6)); // reed soft < hard
    EXPECT_GT(brightness(7), brightness(8)); // open clavinet brighter than muted
}

// Two runs of the generator give the same bytes, and a multisound renders the same alone as in the
// full package the build wrote.
TEST(FactoryPackageGeneratorTest, IsDeterministic) {
    const fs::path tool = fs::current_path() / "tools/pkggen/orvane-pkggen";
    if (!fs::exists(tool)) {
        GTEST_SKIP() << "generator not found at " << tool;
    }
    const fs::path dir = fs::temp_directory_path() / ("orvane-pkggen-" + std::to_string(::getpid()));
    for (const char* run : {"a", "b"}) {
        const std::string command = tool.string() + " --stem trial --only 9,15 --threads 2 --bundle " +
                                    (dir / run).string() + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    for (const char* suffix : {"_mspara.bin.mod", "_smplpara.bin.mod", "_smpldata.bin.mod"}) {
        EXPECT_EQ(ReadAll((dir / "a" / ("trial" + std::string(suffix))).string()),
                  ReadAll((dir / "b" / ("trial" + std::string(suffix))).string()))
            << suffix;
    }
    Package alone, full;
    alone.Load((dir / "a").string(), "trial");
    full.Load(BundleDir(), OrvanePCMFileNames::GetPCMName(0));
    fs::remove_all(dir);
    ASSERT_EQ(alone.zones.size(), 2u);
    const std::size_t numbers[2] = {9, 15};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& a = alone.zones[i];
        const auto& b = full.zones[numbers[i]];
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t z = 0; z < a.size(); ++z) {
            EXPECT_EQ(a[z].rootKey, b[z].rootKey);
            EXPECT_EQ(a[z].fine, b[z].fine);
            EXPECT_EQ(a[z].loopStart - a[z].start, b[z].loopStart - b[z].start);
            ASSERT_EQ(a[z].end - a[z].start, b[z].end - b[z].start);
            EXPECT_TRUE(std::equal(alone.At(a[z].start), alone.At(a[z].end), full.At(b[z].start)));
        }
    }
}

} // namespace
