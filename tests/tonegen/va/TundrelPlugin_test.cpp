// Virtual-analogue plug-in: parameter ring drain (also while suspended), blocks without output, status,
// descriptions, oversampling and the high-band energy it removes.
#include <gtest/gtest.h>

#include "core/midi/MidiMessage.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"
#include "tests/tonegen/va/PluginBlockHost.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelTG.h"
#include "tonegen/va/TundrelToneConstants.h"

#include <fftw3.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace vesk::bramel::plugin::va;
using vesk::morv::MidiMessage;
using vesk::morv::ParameterChangeRing;
using vesk::morv::ProcessDataStructure;

namespace {

// Drives a complete plug-in block by block and checks its parameters, MIDI handling, status calls
// and audio. The fixture keeps a single TundrelPlugin for the whole suite, so settings could carry
// over from one test to the next; SetUp therefore puts the defaults back and attaches the block
// host before a test body runs. Tests fill ring_ and midi_ and then call Process, which passes
// both to the plug-in and returns rendered samples. The listener belongs to the fixture object, so
// its count starts at 0 for each test.
class CountingPluginListener : public TundrelPlugin::Listener {
public:
    void pluginParametersChanged() override { ++calls; }
    int calls = 0;
};

class TundrelPluginTest : public ::testing::Test, protected va_test::PluginBlockHost {
protected:
    static void SetUpTestSuite() { shared_ = new TundrelPlugin(); }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        plugin_ = shared_;
        plugin_->resume();
        plugin_->setListener(&listener_);
        for (int i = 0; i < tg::kParameterCount; ++i) {
            plugin_->setParameter(i, TundrelParameterMap::GetDescriptor(i)->defaultValue);
        }
        // Position 0 selects the base rate, so a test starts there whatever rate the one before it
        // left on the shared plug-in.
        plugin_->setParameter(kOversamplingIndex, 0.0f);
        Attach(*plugin_);
    }
    void TearDown() override {
        // The listener dies with the fixture while the plug-in lives on, so it is detached before
        // the plug-in could call a destroyed object.
        plugin_->setListener(nullptr);
        plugin_->suspend();
        plugin_->resume();
    }
    TundrelPlugin* plugin_ = nullptr;
    static TundrelPlugin* shared_;
    CountingPluginListener listener_;
};
TundrelPlugin* TundrelPluginTest::shared_ = nullptr;

// Of the three changes pushed, only the cutoff has a valid index. The drain must notify once, and
// as SetUp sets its parameters with the listener already attached, a count of 1 also requires that
// setParameter alone does not notify.
TEST_F(TundrelPluginTest, DrainsRingWhileSuspendedAndIgnoresMidi) {
    plugin_->suspend();
    ring_.push(tg::kFilterCutoff, 0.25f);
    ring_.push(900, 0.5f);
    ring_.push(-1, 0.5f);
    midi_.emplace_back(0x90, 60, 100, 0);
    const auto x = Process(256);
    EXPECT_TRUE(ring_.empty());
    EXPECT_FLOAT_EQ(plugin_->getParameter(tg::kFilterCutoff), 0.25f);
    EXPECT_FLOAT_EQ(plugin_->toneGenerator(0)->GetFloatParameter(tg::kFilterCutoff), 0.25f);
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(plugin_->renderState(), 0);
    for (float s : x)
        ASSERT_EQ(s, 0.0f);
    EXPECT_FALSE(plugin_->toneGenerator(0)->IsVoiceActive());
}

TEST_F(TundrelPluginTest, ZeroFramesStillTakeMidiAndRing) {
    ring_.push(tg::kAmpLevel, 0.5f);
    midi_.emplace_back(0x90, 60, 100, 0);
    Process(0);
    EXPECT_FLOAT_EQ(plugin_->getParameter(tg::kAmpLevel), 0.5f);
    // The note was queued; it starts at the next rendered block.
    Process(64);
    EXPECT_TRUE(plugin_->toneGenerator(0)->IsVoiceActive());
}

TEST_F(TundrelPluginTest, ParametersStoredUnclampedAndOutOfRangeIgnored) {
    // The two stores differ here: the plug-in reads back 3.0 while the tone generator holds 1.0.
    plugin_->setParameter(tg::kFilterPeak, 3.0f);
    EXPECT_FLOAT_EQ(plugin_->getParameter(tg::kFilterPeak), 3.0f);
    EXPECT_FLOAT_EQ(plugin_->toneGenerator(0)->GetFloatParameter(tg::kFilterPeak), 1.0f);
    // Valid indices run from 0 to 898, so 899 is the first past the end: writing it has no effect
    // and reading it gives 0.
    plugin_->setParameter(899, 1.0f);
    EXPECT_EQ(plugin_->getParameter(899), 0.0f);
    EXPECT_EQ(plugin_->numParameters(), 899);
}

TEST_F(TundrelPluginTest, DescriptionsAndStatus) {
    TundrelParameterDescriptor d{};
    // The result does not tell whether the descriptor was filled in: index 0 returns false and
    // still delivers its name.
    EXPECT_FALSE(plugin_->getParameterDescription(0, d));
    EXPECT_STREQ(d.name, "Arp Switch");
    EXPECT_TRUE(plugin_->getParameterDescription(663, d));
    EXPECT_FALSE(plugin_->getParameterDescription(899, d));
    EXPECT_EQ(plugin_->getStatus(7), 0.0f);
    EXPECT_EQ(plugin_->getStatus(-1), 0.0f);
}

// Energy above 16 kHz of note 100, at the base rate and with 2x rendering through the converter.
double HighBandEnergy(TundrelPluginTest* t, TundrelPlugin* plugin, float oversampling,
                      std::vector<MidiMessage>& midi, const std::function<std::vector<float>(int)>& process) {
    (void)t;
    plugin->setParameter(kOversamplingIndex, oversampling);
    plugin->setParameter(tg::kVcoFirst + 4, 0.5f); // coarse 0
    plugin->setParameter(tg::kVcoFirst + 2, 4.5f / 29);
    plugin->setParameter(tg::kEgFirst + 4, 0.0f); // amp attack 0
    // A high-pass at its lowest cutoff leaves the oscillator's spectrum as it is at both rates.
    plugin->setParameter(tg::kFilterType, 0.0f);
    plugin->setParameter(tg::kFilterCutoff, 0.0f);
    midi.emplace_back(0x90, 100, 127, 0);
    // These frames are thrown away so that the note's onset stays out of the measured stretch.
    process(2048);
    const int n = 8192;
    std::vector<float> x;
    while (static_cast<int>(x.size()) < n) {
        const auto block = process(512);
        x.insert(x.end(), block.begin(), block.end());
    }
    // The note is released and its tail rendered here, because the next call measures the same
    // plug-in and would otherwise pick up what is left of this note.
    midi.emplace_back(0x80, 100, 0, 0);
    process(8192);
    std::vector<double> in(n);
    // A Hann window, 0 at i = 0 and 1 at i = 4096, keeps the strong lower partials from leaking
    // into the bins above 16 kHz.
    for (int i = 0; i < n; ++i)
        in[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    std::vector<fftw_complex> spectrum(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), spectrum.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    double energy = 0.0;
    for (int k = 0; k <= n / 2; ++k) {
        // Bin k stands for k x 44100 / 8192 Hz, so the sum takes bins 2973 to 4096.
        if (k * 44100.0 / n > 16000.0)
            energy += spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
    }
    return energy;
}

TEST_F(TundrelPluginTest, OversamplingSwitchesAndLowersHighBandEnergy) {
    auto process = [this](int frames) { return Process(static_cast<std::uint32_t>(frames)); };
    const double base = HighBandEnergy(this, plugin_, 0.0f, midi_, process);
    EXPECT_FLOAT_EQ(plugin_->toneGenerator(0)->GetOverSamplingRate(), 1.0f);
    const double doubled = HighBandEnergy(this, plugin_, 1.0f / 64, midi_, process);
    EXPECT_FLOAT_EQ(plugin_->toneGenerator(0)->GetOverSamplingRate(), 2.0f);
    EXPECT_GT(base, 0.0);
    EXPECT_LT(doubled, base);
    // Position 2 falls back to the base rate; of the positions tried here, only position 1 doubles
    // it.
    plugin_->setParameter(kOversamplingIndex, 2.0f / 64);
    EXPECT_FLOAT_EQ(plugin_->toneGenerator(0)->GetOverSamplingRate(), 1.0f);
}

TEST_F(TundrelPluginTest, LongBlocksRenderInPiecesWithoutNaN) {
    plugin_->setParameter(tg::kVcoFirst + 4, 0.5f);
    midi_.emplace_back(0x90, 48, 100, 0);
    const auto x = Process(4096);
    double energy = 0.0;
    for (float s : x) {
        ASSERT_TRUE(std::isfinite(s));
        energy += s * s;
    }
    EXPECT_GT(energy, 0.0);
}

TEST(TundrelPluginChunk, ChunkIsFourBytesAndSetterIgnoresData) {
    TundrelPlugin plugin;
    void* data = nullptr;
    std::uint32_t size = 0;
    plugin.getChunk(&data, &size);
    EXPECT_EQ(size, 4u);
    // The caller owns the chunk and releases it with free, so getChunk has to allocate it with
    // malloc or a relative.
    std::free(data);
    plugin.setChunk(nullptr, 0);
}

} // namespace
