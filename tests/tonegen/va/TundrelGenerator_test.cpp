// The virtual-analogue plug-in driven only through the framework's generator interface, as a host
// drives it: blocks with MIDI through the processing record, parameter changes through its ring, and
// tempo, sample rate, master tune, resume, suspend and status.
#include <gtest/gtest.h>

#include "core/midi/MidiMessage.h"
#include "core/plugin/Generator.h"
#include "core/plugin/ParameterChangeRing.h"
#include "core/plugin/ProcessDataStructure.h"
#include "tests/tonegen/va/ArpeggioMeasure.h"
#include "tests/tonegen/va/PluginBlockHost.h"
#include "tonegen/va/TundrelParameterMap.h"
#include "tonegen/va/TundrelPlugin.h"
#include "tonegen/va/TundrelToneConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace va = vesk::bramel::plugin::va;
namespace tg = vesk::bramel::plugin::va::tg;
using vesk::morv::Generator;
using vesk::morv::MidiMessage;
using vesk::morv::ParameterChangeRing;
using vesk::morv::ProcessDataStructure;

class CountingListener : public vesk::morv::PluginListener {
public:
    void pluginParametersChanged() override { ++calls; }
    int calls = 0;
};

using va_test::Cents;
using va_test::UpwardCrossingHz;

// One plug-in for the whole suite (its wavetables take a moment to build), reached only through a
// Generator<float>& and put back to a plain single-saw patch before each test.
class TundrelGeneratorTest : public ::testing::Test, protected va_test::PluginBlockHost {
protected:
    static void SetUpTestSuite() { shared_ = new va::TundrelPlugin(); }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }

    void SetUp() override {
        Generator<float>& g = gen();
        g.setListener(&listener_);
        g.suspend();
        g.setSampleRate(44100.0f);
        g.setMasterTune(440.0f);
        g.setTempo(120.0f);
        for (int i = 0; i < tg::kParameterCount; ++i)
            g.setParameter(i, 0.0f);
        g.setParameter(tg::kVoiceCountParam, 15.5f / 32);
        g.setParameter(tg::kTranspose, 0.5f);
        g.setParameter(tg::kFineTune, 0.5f);
        g.setParameter(tg::kVcoFirst, 1.0f);           // Vco1 on
        g.setParameter(tg::kVcoFirst + 1, 1.0f / 126); // Saw
        g.setParameter(tg::kVcoFirst + 2, 4.5f / 29);  // ratio 1
        g.setParameter(tg::kVcoFirst + 3, 0.5f);       // tune 0
        g.setParameter(tg::kVcoFirst + 4, 0.5f);       // coarse 0
        g.setParameter(tg::kVcoFirst + 5, 0.5f);
        g.setParameter(tg::kVcoFirst + 6, 0.5f);
        g.setParameter(tg::kVcoFirst + 7, 1.0f);     // level
        g.setParameter(tg::kFilterType, 2.5f / 127); // LPF12
        g.setParameter(tg::kFilterCutoff, 1.0f);
        g.setParameter(tg::kFilterEgInt, 0.5f);
        g.setParameter(tg::kFilterKeyTrack, 0.5f);
        g.setParameter(tg::kAmpLevel, 1.0f);
        g.setParameter(tg::kEgFirst + 4 + 2, 1.0f); // Amp EG sustain
        g.setParameter(tg::kMidiPitchbend, 0.5f);
        g.setParameter(tg::kArpGate, 1.0f);
        g.setParameter(tg::kArpActiveFirst, 1.0f);
        g.setParameter(va::kInstLevelIndex, 1.0f);
        g.setParameter(va::kOversamplingIndex, 0.0f);
        for (int slot = 0; slot < va::kEffectSlotCount; ++slot) {
            g.setParameter(va::kEffectSlotFirstIndex + slot * va::kEffectSlotParameterCount + 1, 0.0f); // off
        }
        g.resume();
        listener_.calls = 0;
        Attach(g);
    }
    void TearDown() override { gen().setListener(nullptr); }

    static Generator<float>& gen() { return *shared_; }

    static double Peak(const std::vector<float>& x) {
        double peak = 0.0;
        for (float s : x)
            peak = std::max(peak, static_cast<double>(std::fabs(s)));
        return peak;
    }

    static va::TundrelPlugin* shared_;
    CountingListener listener_;
};
va::TundrelPlugin* TundrelGeneratorTest::shared_ = nullptr;

TEST_F(TundrelGeneratorTest, AnswersAsAStatelessInstrument) {
    Generator<float>& g = gen();
    EXPECT_EQ(g.numOutputs(), 2);
    EXPECT_EQ(g.numInputs(), 0);
    EXPECT_EQ(g.kind(), vesk::morv::kGeneratorKindInstrument);
    EXPECT_EQ(g.numParameters(), 899);
    for (int query : {g.reservedQuery1(), g.reservedQuery2(), g.reservedQuery3(), g.reservedQuery4(),
                      g.reservedQuery6()}) {
        EXPECT_EQ(query, 0);
    }
    EXPECT_EQ(g.getSampleLibrary(), nullptr);
    EXPECT_EQ(g.reservedText1(0), "");
    EXPECT_EQ(g.getProgramName(), "");

    vesk::morv::ParameterDescription d{};
    EXPECT_FALSE(g.getParameterDescription(0, d));
    EXPECT_STREQ(d.name, "Arp Switch");
    EXPECT_TRUE(g.getParameterDescription(va::kEffectSlotFirstIndex + 1, d));
    EXPECT_FALSE(g.getParameterDescription(899, d));
    EXPECT_EQ(g.getParameterDisplay(899), va::kNoDisplayText);

    // The chunk carries no state: setting any chunk changes no parameter.
    void* chunk = nullptr;
    std::uint32_t size = 0;
    g.getChunk(&chunk, &size);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(size, 4u);
    std::vector<unsigned char> junk(64, 0xFF);
    g.setChunk(junk.data(), static_cast<std::uint32_t>(junk.size()));
    g.setChunk(nullptr, 0);
    std::free(chunk);
    EXPECT_FLOAT_EQ(g.getParameter(tg::kAmpLevel), 1.0f);
}

// MIDI in the processing record plays a note at the sample rate and master tune given to the generator:
// note 69 sounds at the master tune's frequency; rates of 0, below 0 or not finite leave the rate alone.
TEST_F(TundrelGeneratorTest, NoteFromTheRecordSoundsAtMasterTuneAndSampleRate) {
    struct Case {
        float rate;
        float tune;
    };
    for (const Case c : {Case{44100.0f, 440.0f}, Case{48000.0f, 442.0f}, Case{96000.0f, 415.0f}}) {
        SCOPED_TRACE(c.rate);
        gen().setSampleRate(c.rate);
        // A host's nonsense rate is ignored: the note still sounds at the last good one.
        for (const float bad : {0.0f, -44100.0f, std::nanf(""), HUGE_VALF})
            gen().setSampleRate(bad);
        gen().setMasterTune(c.tune);
        midi_.emplace_back(0x90, 69, 100, 0);
        const auto x = Render(static_cast<std::size_t>(c.rate));
        const double f = UpwardCrossingHz(x, c.rate, static_cast<std::size_t>(c.rate / 10), x.size());
        EXPECT_NEAR(Cents(f, c.tune), 0.0, 1.0) << f;
        midi_.emplace_back(0x80, 69, 0, 0);
        Render(8192);
    }
}

// Parameter changes travel through the record's ring: the output level falls to silence and comes back,
// the stored values follow, and the listener hears once per drained block.
TEST_F(TundrelGeneratorTest, RingChangesReachTheSoundAndTheListener) {
    midi_.emplace_back(0x90, 57, 100, 0);
    const double loud = Peak(Render(4096));
    ASSERT_GT(loud, 0.05);
    EXPECT_EQ(listener_.calls, 0);

    ASSERT_TRUE(ring_.push(va::kInstLevelIndex, 0.0f));
    ASSERT_TRUE(ring_.push(-1, 1.0f));
    ASSERT_TRUE(ring_.push(900, 1.0f));
    Process(256);
    EXPECT_TRUE(ring_.empty());
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(gen().getParameter(va::kInstLevelIndex), 0.0f);
    Render(8192);
    EXPECT_LT(Peak(Render(2048)), 1e-4);

    ASSERT_TRUE(ring_.push(va::kInstLevelIndex, 1.0f));
    ASSERT_TRUE(ring_.push(tg::kVcoFirst + 4, 0.75f)); // coarse +12 semitones
    Render(8192);
    EXPECT_EQ(listener_.calls, 2);
    const auto x = Render(22050);
    EXPECT_GT(Peak(x), 0.5 * loud);
    EXPECT_NEAR(Cents(UpwardCrossingHz(x, 44100.0, 0, x.size()), 440.0), 0.0, 1.0);
    EXPECT_EQ(gen().getParameterDisplay(tg::kVcoFirst + 4), "+12.00");
}

// While suspended the block is silent and its MIDI is dropped, yet the ring is still drained; status
// reports the tone generator's controller state; resume brings sound back for new notes.
TEST_F(TundrelGeneratorTest, SuspendSilencesDropsMidiAndStillDrainsTheRing) {
    midi_.emplace_back(0xE0, 0x7F, 0x7F, 0); // pitch bend fully up
    midi_.emplace_back(0xB0, 1, 127, 0);     // modulation wheel
    midi_.emplace_back(0x90, 60, 100, 0);
    ASSERT_GT(Peak(Render(2048)), 0.05);
    EXPECT_FLOAT_EQ(gen().getStatus(3), 1.0f);
    EXPECT_FLOAT_EQ(gen().getStatus(4), 1.0f);
    EXPECT_EQ(gen().getStatus(6), 0.0f);
    EXPECT_EQ(gen().getStatus(-1), 0.0f);

    gen().suspend();
    midi_.emplace_back(0xE0, 0, 0, 0);
    midi_.emplace_back(0x90, 64, 100, 0);
    ASSERT_TRUE(ring_.push(tg::kFilterCutoff, 0.25f));
    const auto silent = Render(2048);
    for (float s : silent)
        ASSERT_EQ(s, 0.0f);
    EXPECT_NEAR(gen().getStatus(3), 0.5f, 0.001f); // suspend centred the bend; the bend down was not taken
    EXPECT_TRUE(ring_.empty());
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_FLOAT_EQ(gen().getParameter(tg::kFilterCutoff), 0.25f);

    gen().resume();
    EXPECT_EQ(Peak(Render(2048)), 0.0); // suspending ended every note
    midi_.emplace_back(0x90, 64, 100, 0);
    EXPECT_GT(Peak(Render(2048)), 0.01);
}

// The tempo given to the generator drives the arpeggiator: in the output every sixteenth step, the first
// included, starts on the tempo's grid whatever the host's block size, and with gate 0.5 each note
// falls after half its step.
struct ArpeggioBlocks {
    float bpm;
    std::uint32_t block;
};

// Each case plays on a plug-in of its own, as a host creates it, so the key press falls in the first
// 1.5 ms of the tone generator's clock.
class TundrelGeneratorArpeggioTest : public TundrelGeneratorTest,
                                     public ::testing::WithParamInterface<ArpeggioBlocks> {
protected:
    void SetUp() override {
        suiteGenerator_ = shared_;
        shared_ = new va::TundrelPlugin();
        TundrelGeneratorTest::SetUp();
    }
    void TearDown() override {
        TundrelGeneratorTest::TearDown();
        delete shared_;
        shared_ = suiteGenerator_;
    }

private:
    va::TundrelPlugin* suiteGenerator_ = nullptr;
};

TEST_P(TundrelGeneratorArpeggioTest, TempoDrivesTheArpeggiator) {
    const ArpeggioBlocks c = GetParam();
    Generator<float>& g = gen();
    g.setTempo(c.bpm);
    g.setParameter(tg::kEgFirst + 4 + 3, 0.0f); // Amp EG release 0
    g.setParameter(tg::kArpSwitch, 1.0f);
    g.setParameter(tg::kArpSpeed, 8.5f / 11); // 1/16
    g.setParameter(tg::kArpGate, 0.5f);
    midi_.emplace_back(0x90, 93, 100, 0);
    const int steps = 8;
    const double stepMs = 240000.0 / c.bpm / 16.0;
    const auto x = Render(static_cast<std::size_t>((steps + 0.9) * stepMs * 44.1), c.block);
    midi_.emplace_back(0x80, 93, 0, 0);
    Render(4096);

    const auto ms = [](double samples) { return samples / 44.1; };
    const auto notes = arpeggio_measure::FindNotes(x, 220, 27);
    ASSERT_GE(notes.size(), static_cast<std::size_t>(steps));
    EXPECT_LT(ms(notes[0].onset), 2.0); // the first step sounds at the key press
    for (int n = 1; n < steps; ++n) {
        EXPECT_NEAR(ms(notes[n].onset - notes[n - 1].onset), stepMs, 1.0) << "interval " << n;
        EXPECT_NEAR(ms(notes[n].onset - notes[0].onset), n * stepMs, 1.0) << "step " << n;
    }
    for (int n = 0; n < steps; ++n) {
        ASSERT_GE(notes[n].fall, 0.0) << "note " << n;
        EXPECT_NEAR(ms(notes[n].fall - notes[n].onset), 0.5 * stepMs, 1.5) << "note " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(TempiAndBlocks, TundrelGeneratorArpeggioTest,
                         ::testing::Values(ArpeggioBlocks{120.0f, 64}, ArpeggioBlocks{120.0f, 480},
                                           ArpeggioBlocks{240.0f, 64}, ArpeggioBlocks{240.0f, 480}),
                         [](const auto& info) {
                             return "bpm" + std::to_string(static_cast<int>(info.param.bpm)) + "_block" +
                                    std::to_string(info.param.block);
                         });

// A note-on's time stamp is an offset in output samples, also while the tone generator renders at
// twice the rate: the note sounds that many output samples later.
class TundrelGeneratorOffsetTest : public TundrelGeneratorTest,
                                   public ::testing::WithParamInterface<float> {};

TEST_P(TundrelGeneratorOffsetTest, NoteOnOffsetCountsOutputSamples) {
    Generator<float>& g = gen();
    g.setParameter(va::kOversamplingIndex, GetParam());
    auto onsetAt = [&](std::uint64_t offset) {
        midi_.emplace_back(0x90, 93, 100, offset);
        const auto x = Render(2048, 512);
        midi_.emplace_back(0x80, 93, 0, 0);
        Render(8192);
        const auto notes = arpeggio_measure::FindNotes(x, 220, 27);
        return notes.empty() ? -1.0 : notes[0].onset;
    };
    const double early = onsetAt(0);
    const double late = onsetAt(300);
    ASSERT_GE(early, 0.0);
    EXPECT_NEAR(late - early, 300.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, TundrelGeneratorOffsetTest, ::testing::Values(0.0f, 1.0f / 64),
                         [](const auto& info) { return info.param == 0.0f ? "Base" : "Doubled"; });

} // namespace
