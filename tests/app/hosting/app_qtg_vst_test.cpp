// The app's build of the sample-based tone generator: the smooth sound transition between its two
// timbres as a listener hears it, message routing, the host parameters' descriptions and texts, the
// program name, the all-data chunk it writes, and the reset to defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "app/hosting/AppQTGVst.h"
#include "core/param/CParameter.h"
#include "tests/app/hosting/AppToneTestSupport.h"
#include "tests/support/RenderThreadGuard.h"
#include "tests/tonegen/qtg/QTGTestSource.h"

namespace QTG = vesk::bramel::plugin::QTG;
using orvane::testsupport::keyHz;
using orvane::testsupport::noteMessage;
using orvane::testsupport::toneLevel;
using QTG::AppQTGVst;

namespace {

constexpr int kBlock = 256;
constexpr int kWaveSelect = 6;  // timbre A, multisound 1
constexpr int kAmpSustain = 39; // timbre A
constexpr int kAmpRelease = 40;
constexpr int kHoldKeyZone = 3;
constexpr int kMultisounds = 2; // multisound 0 at the key's pitch, 1 an octave above
constexpr int kOldKey = 60;
constexpr int kNewKey = 67;

std::unique_ptr<AppQTGVst> makeVst() {
    return std::make_unique<AppQTGVst>([] {
        auto source = std::make_unique<qtgtest::TestSampleSource>();
        source->multisoundCounts[0] = kMultisounds;
        source->library[{0, 0}] = qtgtest::sineMultiSound({48, 60, 72});
        source->library[{0, 1}] = qtgtest::sineMultiSound({48, 60, 72}, 2.0);
        return std::make_unique<QTG::QTGTG>(std::move(source));
    });
}

float waveValue(int multisound) {
    return CParameter::RegulateFromInt(multisound, kMultisounds + 1, -1);
}

class AppQTGVstTest : public ::testing::Test {
protected:
    void SetUp() override {
        vst = makeVst();
        loadProgram(0);
        vst->SetParameter(kAmpSustain, 1.0f);
        vst->SetParameter(kAmpRelease, 0.15f);
        vst->SetParameter(kHoldKeyZone, 0.0f); // off: keys release on their note-off
    }
    // A "program": which multisound timbre A plays.
    void loadProgram(int multisound) { vst->SetParameter(kWaveSelect, waveValue(multisound)); }
    void send(std::vector<vesk::morv::MidiMessage> messages) { vst->RouteMessages(messages); }
    // Renders `frames` frames, left channel.
    std::vector<float> render(int frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        for (int i = 0; i < frames; i += kBlock) {
            float* out[2] = {left.data() + i, right.data() + i};
            vst->ProcessReplacing(nullptr, out, std::min(kBlock, frames - i));
        }
        return left;
    }
    void setTransition(bool on) {
        vst->SetSmoothSoundTransition(on);
        render(kBlock); // the mode changes at the start of a render
        ASSERT_EQ(vst->TransitionApplied(), on);
    }
    double oldLevel(const std::vector<float>& x) { return toneLevel(x, keyHz(kOldKey)); }
    double newLevel(const std::vector<float>& x) { return toneLevel(x, 2.0 * keyHz(kNewKey)); }

    std::unique_ptr<AppQTGVst> vst;
};

TEST_F(AppQTGVstTest, TransitionKeepsTheHeldNoteOnThePreviousTimbreWhileNewNotesUseTheNewProgram) {
    setTransition(true);
    send({noteMessage(true, kOldKey)});
    render(4096);

    vst->SwitchTimbre();
    loadProgram(1);
    EXPECT_EQ(vst->CurrentTimbre(), 1u);
    EXPECT_TRUE(vst->TransitionInProgress());
    send({noteMessage(true, kNewKey)});
    const std::vector<float> both = render(8192);
    EXPECT_GT(oldLevel(both), 0.05) << "the held note stopped at the program change";
    EXPECT_GT(newLevel(both), 0.05) << "the new note does not play the new program";
    EXPECT_LT(toneLevel(both, keyHz(kNewKey)), 0.01) << "the new note played the old program";

    // The old note's note-off reaches the previous timbre; the new note keeps sounding.
    send({noteMessage(false, kOldKey)});
    render(8192);
    const std::vector<float> after = render(8192);
    EXPECT_LT(oldLevel(after), 0.002);
    EXPECT_GT(newLevel(after), 0.05);
    EXPECT_FALSE(vst->TransitionInProgress()) << "the silent previous timbre is not released";
    EXPECT_FALSE(vst->TimbreActive(0));
}

TEST_F(AppQTGVstTest, WithoutTransitionAProgramChangeCutsEverySound) {
    send({noteMessage(true, kOldKey)});
    render(4096);
    vst->SwitchTimbre();
    loadProgram(1);
    EXPECT_EQ(vst->CurrentTimbre(), 0u);
    render(2048);
    EXPECT_LT(oldLevel(render(8192)), 0.002);
    send({noteMessage(true, kNewKey)});
    EXPECT_GT(newLevel(render(8192)), 0.05);
}

TEST_F(AppQTGVstTest, ASwitchLoadsOnlyTheSamplesTheNewTimbreDoesNotHold) {
    setTransition(true);
    auto loads = [this](std::size_t timbre) {
        return dynamic_cast<qtgtest::TestSampleSource&>(vst->TG(timbre)->Source()).loads.size();
    };
    // A first visit of each timbre loads what its construction asked for.
    for (int key : {kOldKey, kNewKey, kOldKey + 2}) {
        send({noteMessage(true, key)});
        render(2048);
        vst->SwitchTimbre();
    }
    ASSERT_EQ(vst->CurrentTimbre(), 1u);
    const std::size_t before = loads(1);
    send({noteMessage(true, kNewKey + 2)}); // the second timbre already holds the program's multisound
    render(2048);
    EXPECT_EQ(loads(1), before);
    loadProgram(1); // a program with another multisound loads it into the new timbre only
    const std::size_t first = loads(0);
    send({noteMessage(true, kNewKey + 1)});
    render(2048);
    EXPECT_GT(loads(1), before);
    EXPECT_EQ(loads(0), first);
}

TEST_F(AppQTGVstTest, SwitchWithNothingSoundingLoadsIntoTheSameTimbre) {
    setTransition(true);
    vst->SwitchTimbre();
    EXPECT_EQ(vst->CurrentTimbre(), 0u);
    EXPECT_FALSE(vst->TransitionInProgress());
}

TEST_F(AppQTGVstTest, SuccessiveSwitchesAlternateAndAModeChangeRestartsOnTimbreZero) {
    setTransition(true);
    const std::size_t expected[] = {1, 0, 1};
    for (std::size_t timbre : expected) {
        send({noteMessage(true, kOldKey)});
        render(1024);
        vst->SwitchTimbre();
        EXPECT_EQ(vst->CurrentTimbre(), timbre);
    }
    vst->SetSmoothSoundTransition(false);
    EXPECT_EQ(vst->CurrentTimbre(), 1u) << "the mode changes only at the start of a render";
    render(kBlock);
    EXPECT_FALSE(vst->TransitionApplied());
    EXPECT_EQ(vst->CurrentTimbre(), 0u);
    EXPECT_FALSE(vst->TransitionInProgress());
    render(2048);
    EXPECT_LT(oldLevel(render(8192)), 0.002) << "a mode change passes through a full suspend";
}

TEST_F(AppQTGVstTest, SuspendWithTransitionLetsTheCurrentTimbreRingOutWithNoteOffs) {
    setTransition(true);
    send({noteMessage(true, kOldKey)});
    render(2048);
    vst->Suspend();
    EXPECT_GT(oldLevel(render(4096)), 0.05) << "the held note stops at a suspension";
    send({noteMessage(true, kNewKey)});
    EXPECT_LT(toneLevel(render(4096), keyHz(kNewKey)), 0.002) << "a suspended processor starts notes";
    send({noteMessage(false, kOldKey)});
    render(44100 + 8192); // release, then the one-second fade of the master slots
    const std::vector<float> tail = render(4096);
    EXPECT_LT(oldLevel(tail), 1e-4);
    vst->Resume();
    send({noteMessage(true, kOldKey)});
    EXPECT_GT(oldLevel(render(8192)), 0.05);
}

TEST_F(AppQTGVstTest, TransitionRenderTakesNoLockAndTouchesNoFile) {
    setTransition(true);
    // Both timbres once hold the program (and its samples) before the guard.
    send({noteMessage(true, kOldKey)});
    render(2048);
    vst->SwitchTimbre();
    send({noteMessage(false, kOldKey)});
    render(4096);
    std::vector<vesk::morv::MidiMessage> on{noteMessage(true, kNewKey)}, off{noteMessage(false, kOldKey)};
    std::vector<vesk::morv::MidiMessage> reset{vesk::morv::MidiMessage::createInternalMessage(3, 0, 0, 5)};
    std::vector<float> left(2048), right(2048);
    float* out[2] = {left.data(), right.data()};

    orvane::testing::resetRenderThreadViolations();
    {
        orvane::testing::RenderThreadGuard guard;
        for (int change = 0; change < 4; ++change) {
            vst->RouteMessages(on);
            vst->ProcessReplacing(nullptr, out, 512);
            vst->SwitchTimbre();
            vst->SetParameter(21, 0.25f * static_cast<float>(change)); // the program's values
            vst->SetParameter(200, 0.9f);
            vst->RouteMessages(off);
            vst->RouteMessages(reset);
            vst->ProcessReplacing(nullptr, out, 2048);
            vst->ProcessReplacing(nullptr, out, 61);
        }
    }
    // The in-memory sample source keeps its voices in a map (it allocates per note, as test code);
    // the factory's instruments over the real storage show the render allocates nothing. (A mode
    // change and a switch without the transition refresh every parameter, which asks the tone
    // generators to load their multisounds again under their load lock.)
    const orvane::testing::RenderThreadViolations v = orvane::testing::renderThreadViolations();
    EXPECT_EQ(v.waitingLocks + v.fileAccesses, 0) << orvane::testing::lastRenderThreadViolation();
}

TEST_F(AppQTGVstTest, HostParameterEdges) {
    EXPECT_EQ(vst->GetParameter(294), 0.0f);
    EXPECT_EQ(vst->GetParameter(-1), 0.0f);
    vst->SetParameter(293, 0.25f);
    EXPECT_FLOAT_EQ(vst->GetParameter(293), 0.25f);

    vesk::morv::ParameterDescription d{};
    ASSERT_TRUE(vst->GetParameterDescription(300, d));
    EXPECT_STREQ(std::string(d.name, strnlen(d.name, sizeof d.name)).c_str(), "reserved");
    // A wave select's range follows the package's multisounds; its step follows the range.
    ASSERT_TRUE(vst->GetParameterDescription(kWaveSelect, d));
    EXPECT_EQ(d.minimum, -1.0f);
    EXPECT_EQ(d.maximum, kMultisounds - 1.0f);
    EXPECT_FLOAT_EQ(d.step, 1.0f / kMultisounds);
    // 0..10 rows step by hundredths; effect rows by whole values of the slot's own range.
    ASSERT_TRUE(vst->GetParameterDescription(21, d)); // Filter Cutoff
    EXPECT_FLOAT_EQ(d.step, 0.001f);
    ASSERT_TRUE(vst->GetParameterDescription(164, d)); // insert "Effect Type"
    EXPECT_EQ(d.minimum, 0.0f);
    EXPECT_FLOAT_EQ(d.step, 1.0f / (d.maximum - d.minimum));
}

TEST_F(AppQTGVstTest, DisplayTexts) {
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {kWaveSelect, waveValue(-1), "OFF"},
        {21, 0.5f, "5.00"},                                   // Filter Cutoff, 0..10
        {25, 0.75f, "+1.00"},                                 // Filter KeyTrk, -2..2
        {4, CParameter::RegulateFromInt(12, 25, 0), "12"},    // Bend Range, steps
        {0, 1.0f, "SINGLE"},                                  // Trigger Mode, a list
        {3, CParameter::RegulateFromInt(-1, 129, -1), "OFF"}, // Hold Key Zone, row 3 shows its list
        {200, 0.5f, "5.00"},                                  // Orvane Level
        {202, CParameter::RegulateFromInt(-1, 202, -1), "No Assign"},
        {202, CParameter::RegulateFromInt(21, 202, -1), "Filter Cutoff (22)"},
        {202, CParameter::RegulateFromInt(200, 202, -1), "Orvane Level (201)"},
        {201, CParameter::RegulateFromInt(5, 129, -1), "5"}, // Assign1 UI Src
    };
    for (const Case& c : cases) {
        vst->SetParameter(c.index, c.value);
        EXPECT_EQ(vst->GetParameterDisplay(c.index), c.text) << "index " << c.index;
    }
    vst->SetParameter(kWaveSelect, waveValue(1));
    EXPECT_EQ(vst->GetParameterDisplay(kWaveSelect).substr(0, 2), "1 ");
    // An effect row shows the slot's own text of its value; an assignment names the slot's parameter.
    vst->SetParameter(176, 0.0f);
    EXPECT_FALSE(vst->GetParameterDisplay(176).empty());
    EXPECT_EQ(vst->GetParameterDisplay(294), "");
}

TEST_F(AppQTGVstTest, ProgramNameKeepsSeventeenCharacters) {
    vst->SetProgramName("Twenty characters!!!");
    EXPECT_EQ(vst->GetProgramName(), "Twenty characters");
    vst->SetProgramName("Short");
    EXPECT_EQ(vst->GetProgramName(), "Short") << "the old name's tail is cleared";
    const char* field =
        reinterpret_cast<const char*>(vst->AllParam().bytes.data() + QTG::AppVst::kProgramNameOffset);
    EXPECT_EQ(std::string(field, QTG::AppVst::kProgramNameField),
              std::string("Short") + std::string(27, '\0'));
}

std::uint32_t word(const void* data, std::size_t index) {
    std::uint32_t w;
    std::memcpy(&w, static_cast<const std::uint8_t*>(data) + 4 * index, 4);
    return w;
}

TEST_F(AppQTGVstTest, AllDataChunkHasItsHeaderInflatesAndReloadsIdentically) {
    vst->SetParameter(21, 0.3f);
    vst->SetParameter(200, 0.6f);
    vst->SetProgramName("Warm Keys");
    const void* data = nullptr;
    std::size_t size = 0;
    vst->GetChunk(data, size);
    ASSERT_NE(data, nullptr);
    ASSERT_GT(size, 32u);
    const std::vector<std::uint8_t> chunk(static_cast<const std::uint8_t*>(data),
                                          static_cast<const std::uint8_t*>(data) + size);
    EXPECT_EQ(word(data, 0), 0x66786220u);
    EXPECT_EQ(word(data, 1), size - 8);
    EXPECT_EQ(word(data, 2), 1u);
    EXPECT_EQ(word(data, 3), 1u); // compressed
    EXPECT_EQ(word(data, 4), 0x51544720u);
    EXPECT_EQ(word(data, 5), 1u);
    EXPECT_EQ(word(data, 6), 0x0701u);
    EXPECT_EQ(word(data, 7), 0u);

    std::vector<std::uint8_t> body(12292 + 16);
    uLongf bodySize = body.size();
    ASSERT_EQ(uncompress(body.data(), &bodySize, chunk.data() + 32, chunk.size() - 32), Z_OK);
    EXPECT_EQ(bodySize, 12292u);
    std::uint32_t bodyVersion;
    std::memcpy(&bodyVersion, body.data() + 12292 - 32, 4);
    EXPECT_EQ(bodyVersion, 0x0701u);

    auto other = makeVst();
    ASSERT_EQ(other->SetChunkAllData(chunk.data(), chunk.size()), QTG::AllDataChunk::Result::kLoaded);
    EXPECT_EQ(other->GetProgramName(), "Warm Keys");
    for (int i = 0; i < AppQTGVst::kNumParameters; ++i) {
        EXPECT_EQ(other->GetParameter(i), vst->GetParameter(i)) << "parameter " << i;
    }
    const void* again = nullptr;
    std::size_t againSize = 0;
    other->GetChunk(again, againSize);
    EXPECT_EQ(std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(again),
                                        static_cast<const std::uint8_t*>(again) + againSize),
              chunk);
}

TEST_F(AppQTGVstTest, ResetToDefaultsRestoresTheDescriptorDefaults) {
    const auto fresh = makeVst();
    for (int i : {kWaveSelect, 21, 82 + 21, 170, 200, 290}) {
        vst->SetParameter(i, 0.123f);
    }
    vst->SetProgramName("Edited");
    vst->ResetToDefaults();
    for (int i = 0; i < AppQTGVst::kNumParameters; ++i) {
        if (i < 164 || i >= 200) {
            EXPECT_EQ(vst->GetParameter(i), fresh->GetParameter(i)) << "parameter " << i;
        }
    }
    EXPECT_EQ(vst->GetProgramName(), "");
}

TEST_F(AppQTGVstTest, StatusGivesTheCurrentTimbresModulationOutputs) {
    EXPECT_EQ(vst->GetStatus(2), 0.0f);
    EXPECT_EQ(vst->GetStatus(-1), 0.0f);
    EXPECT_EQ(vst->GetStatus(0), vst->TG(0)->CommonMgOutput(0));
    EXPECT_EQ(vst->GetStatus(1), vst->TG(0)->CommonMgOutput(1));
}

} // namespace
