// Saving and restoring the full state on the real instruments: save -> restore -> save gives the same
// bytes, and bad documents leave the unit playing its current program.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/extension/audiounit/PluginRig.h"

namespace {

// Gives 0 for an empty buffer, so a render without output counts as silence.
float statePeak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples) {
        p = std::max(p, std::fabs(s));
    }
    return p;
}

// The content container is set up once for the suite, before any rig exists. Each test then gets a
// new rig, so changed controls and loaded programs do not carry over.
class ProgramLayerStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugintest::useContentContainer(); }
    void SetUp() override {
        rig = std::make_unique<plugintest::Rig>(
            std::vector<BramelInstrumentType>{BramelInstrumentAPiano, BramelInstrumentEPiano});
    }
    // A held note sounds through the layer.
    bool plays() {
        // Settling comes first, so the note is not played into a program change that is still
        // pending.
        rig->settle();
        std::vector<float> l, r;
        rig->layer->handleNoteOnEvent(60, 100);
        // The note is held for all 8192 frames and released only afterwards. Only the left channel
        // is measured, against a peak of 0.01.
        rig->render(l, r, 8192);
        rig->layer->handleNoteOffEvent(60, 0);
        return statePeak(l) > 0.01f;
    }
    std::vector<std::uint8_t> fullState() const {
        std::vector<std::uint8_t> out;
        rig->layer->getFullState(out);
        return out;
    }
    std::unique_ptr<plugintest::Rig> rig;
};

TEST_F(ProgramLayerStateTest, SaveRestoreSaveGivesTheSameBytes) {
    const auto first = fullState();
    ASSERT_FALSE(first.empty());
    const auto& controller = *rig->controllers[BramelInstrumentAPiano];
    const std::string text(first.begin(), first.end());
    // The closing quote is left out of the search text, so this checks that the saved name begins
    // with the current program's name.
    EXPECT_NE(
        text.find("\"programName\": \"" + rig->layer->GetCurrentProgramDescriptor().Program.ProgramName),
        std::string::npos);
    // Move every control, then restore: the values come back.
    for (std::size_t i = 0; i < controller.getNumControls(); ++i) {
        // Without this step a restore that wrote no values at all would still pass the byte
        // comparison below.
        rig->controllers[BramelInstrumentAPiano]->getControl(i).applyValue(0.0f);
    }
    ASSERT_TRUE(rig->layer->setFullState(first));
    EXPECT_EQ(fullState(), first);
    EXPECT_TRUE(plays());
}

TEST_F(ProgramLayerStateTest, RestoreSwitchesInstrumentAndAppliesTheGivenValuesOnly) {
    const auto piano = fullState();
    std::string text(piano.begin(), piano.end());
    auto doc = orvane::extension::ReadFullState(text);
    ASSERT_TRUE(doc);
    doc->descriptor.Macro.Instrument = BramelInstrumentEPiano;
    doc->descriptor.Program.ProgramName = "Not In Any List";
    // Three values for an instrument with more controls, so the fourth shows what happens to those
    // the document does not mention.
    doc->parameters = {0.25f, 0.5f, 0.75f};
    auto& ep = *rig->controllers[BramelInstrumentEPiano];
    // Read before the restore, for comparison: a short list must leave the remaining controls as
    // they are, not reset them.
    const float fourth = ep.getMacroValue(3);
    text = orvane::extension::WriteFullState(*doc);
    ASSERT_TRUE(rig->layer->setFullState(std::vector<std::uint8_t>(text.begin(), text.end())));
    EXPECT_EQ(rig->layer->GetCurrentInstrument(), BramelInstrumentEPiano);
    // The name comes from the document itself, so a program found in no list can still be
    // restored.
    EXPECT_EQ(rig->layer->GetCurrentProgramDescriptor().Program.ProgramName, "Not In Any List");
    // Exact comparison works because 0.25 and 0.75 have exact binary forms and lose nothing on the
    // way through text.
    EXPECT_EQ(ep.getMacroValue(0), 0.25f);
    EXPECT_EQ(ep.getMacroValue(2), 0.75f);
    EXPECT_EQ(ep.getMacroValue(3), fourth);
    EXPECT_TRUE(plays());
}

TEST_F(ProgramLayerStateTest, BadDocumentsLeaveTheCurrentProgramPlaying) {
    const auto good = fullState();
    const std::string text(good.begin(), good.end());
    const auto before = rig->layer->GetCurrentProgramDescriptor();
    // In order: no text, no root, a root that is not an object, a document cut three characters
    // short, and an instrument type out of range.
    std::vector<std::string> bad = {"", "{}", "{\"root\": 5}", text.substr(0, text.size() - 3),
                                    "{\"root\": {\"cereal_class_version\": 0, \"macroInstrumentType\": 9}}"};
    std::string fraction = text;
    // The search text is 15 characters long, so the offset lands on the first digit of the number,
    // which becomes "2.0". An integer written with a fraction is refused.
    fraction.replace(fraction.find("\"macroNumber\": ") + 15, 1, "2.0");
    bad.push_back(fraction);
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string t = text;
        // The literal has 12 characters, so the modulus never picks its terminating null.
        t[random() % t.size()] = "{}[]\",:0.-9x"[random() % 12];
        bad.push_back(t);
    }
    for (const std::string& doc : bad) {
        if (rig->layer->setFullState(std::vector<std::uint8_t>(doc.begin(), doc.end()))) {
            // A harmless mutation (a letter of the name, a digit of a value) is a readable document.
            ASSERT_TRUE(rig->layer->setFullState(good));
            continue;
        }
        // A refused document must not have changed the current program on its way to failing.
        ASSERT_EQ(rig->layer->GetCurrentProgramDescriptor().Program.ProgramName, before.Program.ProgramName);
    }
    // The last readable mutation may have changed values; restore the original and play.
    ASSERT_TRUE(rig->layer->setFullState(good));
    EXPECT_TRUE(plays());
    EXPECT_FALSE(rig->layer->setFullState(std::vector<std::uint8_t>{'{'}));
    EXPECT_TRUE(plays());
}

} // namespace
