// The virtual-analogue processor under values no sensible host sends: NaN, infinities, 0, negatives and
// huge numbers for the master tune, tempo, sample rate and every host parameter (through the processing
// record's ring as a host sends them), and frame counts of 0 and above the largest block. The output
// stays finite and bounded, and the sanitizer builds see no undefined behaviour or out-of-bounds access.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/midi/MidiMessage.h"
#include "core/plugin/Generator.h"
#include "core/plugin/ProcessDataStructure.h"
#include "tests/tonegen/va/PluginBlockHost.h"
#include "tonegen/va/TundrelParameterTable.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelToneConstants.h"

namespace {

namespace va = vesk::bramel::plugin::va;
using vesk::morv::Generator;

constexpr float kHostileInf = std::numeric_limits<float>::infinity();
const float kHostileNaN = std::numeric_limits<float>::quiet_NaN();
const std::vector<float> kTundrelHostileValues = {0.0f,         -1.0f, kHostileNaN, kHostileInf,
                                                  -kHostileInf, 1e30f, FLT_MAX,     3e38f};
constexpr float kHostileOutputBound = 64.0f;

::testing::AssertionResult HostileFiniteAndBounded(const std::vector<float>& x) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > kHostileOutputBound) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << x[i];
        }
    }
    return ::testing::AssertionSuccess();
}

class TundrelHostileValues : public ::testing::Test, protected va_test::PluginBlockHost {
protected:
    void SetUp() override {
        plugin = std::make_unique<va::TundrelPlugin>();
        plugin->resume();
        Attach(*plugin);
    }
    void Chord(bool on) {
        for (int key : {36, 48, 55, 60, 64, 67, 72, 84}) {
            midi_.emplace_back(on ? 0x90 : 0x80, key, 100, 0);
        }
    }
    std::unique_ptr<va::TundrelPlugin> plugin;
};

TEST_F(TundrelHostileValues, HostSettersKeepOutputFinite) {
    using Setter = void (Generator<float>::*)(float);
    struct Case {
        const char* name;
        Setter set;
    };
    Generator<float>& g = *plugin;
    for (const Case c :
         {Case{"master tune", &Generator<float>::setMasterTune}, Case{"tempo", &Generator<float>::setTempo},
          Case{"sample rate", &Generator<float>::setSampleRate}}) {
        for (const float v : kTundrelHostileValues) {
            SCOPED_TRACE(::testing::Message() << c.name << " " << v);
            (g.*c.set)(v);
            Chord(true);
            EXPECT_TRUE(HostileFiniteAndBounded(Render(4096)));
            Chord(false);
        }
    }
    // The arpeggiator runs on the tempo: switched on, it keeps the last good tempo.
    g.setParameter(va::tg::kArpSwitch, 1.0f);
    Chord(true);
    EXPECT_TRUE(HostileFiniteAndBounded(Render(8192)));
}

// Every host parameter (effect types and the sub oscillator's sample included) takes every hostile value
// through the ring while a chord sounds; the stored value stays finite.
TEST_F(TundrelHostileValues, EveryHostParameterKeepsOutputFinite) {
    Chord(true);
    Render(512);
    for (int index = 0; index < va::kTundrelParameterCount; ++index) {
        SCOPED_TRACE(index);
        for (const float v : kTundrelHostileValues) {
            ring_.push(index, v);
        }
        ASSERT_TRUE(HostileFiniteAndBounded(Process(64)));
        // Finite values are stored as the host sent them; others never replace the stored one.
        ASSERT_TRUE(std::isfinite(plugin->getParameter(index))) << plugin->getParameter(index);
    }
    Chord(true);
    EXPECT_TRUE(HostileFiniteAndBounded(Render(4096)));
}

TEST_F(TundrelHostileValues, OddFrameCounts) {
    Chord(true);
    for (const std::uint32_t frames :
         {0u, 1u, vesk::morv::ProcessDataStructure::kMaxFrames + 1, 8192u, 65536u}) {
        SCOPED_TRACE(frames);
        EXPECT_TRUE(HostileFiniteAndBounded(Process(frames)));
    }
}

} // namespace
