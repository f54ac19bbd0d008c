// An oscillator at level 0 adds nothing to a voice: with no cross-modulation its table is not even read,
// so what it would read must not matter. A second oscillator at level 0 leaves the voice's samples
// identical bit for bit whatever its wave, while at a level above 0 its wave is heard.
#include <gtest/gtest.h>

#include <vector>

#include "tonegen/va/TundrelTG.h"

using namespace vesk::bramel::plugin::va;

namespace {

// One chord through an open low-pass on a new tone generator: Vco1 a saw at full level, Vco2 switched on
// with `wave` (a table index) at `level`, changed to `laterLevel` half way through.
std::vector<float> renderChord(float wave, float level, float laterLevel) {
    TundrelTG g;
    auto set = [&g](int index, float value) { g.SetFloatParameter(index, value); };
    g.Suspend();
    g.SetOverSamplingRate(1.0f);
    for (int i = 0; i < tg::kParameterCount; ++i)
        set(i, 0.0f);
    set(tg::kVoiceCountParam, 15.5f / 32);
    set(tg::kTranspose, 0.5f);
    set(tg::kFineTune, 0.5f);
    for (int o = 0; o < 2; ++o) {
        const int row = tg::kVcoFirst + o * tg::kVcoRows;
        set(row, 1.0f);                                 // on
        set(row + 1, o == 0 ? 1.0f / 126 : wave / 126); // wave
        set(row + 2, 4.5f / 29);                        // ratio 1
        set(row + 3, 0.5f);
        set(row + 4, 0.5f);
        set(row + 5, 0.5f);
        set(row + 6, 0.5f);
        set(row + 7, o == 0 ? 1.0f : level);
    }
    set(tg::kFilterType, 2.5f / 127);
    set(tg::kFilterCutoff, 0.8f);
    set(tg::kFilterEgInt, 0.5f);
    set(tg::kFilterKeyTrack, 0.5f);
    set(tg::kAmpLevel, 1.0f);
    set(tg::kEgFirst + 4 + 2, 1.0f);
    set(tg::kEgFirst + 4 + 3, 0.1f);
    set(tg::kMidiPitchbend, 0.5f);
    g.Resume();
    for (int key : {48, 55, 64}) {
        g.ProcessMidiMessage(0x90, key, 100, 0);
    }
    std::vector<float> l(8192), r(8192);
    float* first[2] = {l.data(), r.data()};
    g.ProcessReplacing(nullptr, first, 4096);
    set(tg::kVcoFirst + tg::kVcoRows + 7, laterLevel);
    float* second[2] = {l.data() + 4096, r.data() + 4096};
    g.ProcessReplacing(nullptr, second, 4096);
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

TEST(TundrelSilentOscillator, LevelZeroOscillatorLeavesTheVoiceUnchanged) {
    // Level 0 throughout: the wave does not matter.
    EXPECT_EQ(renderChord(1.0f, 0.0f, 0.0f), renderChord(3.0f, 0.0f, 0.0f));
    // Heard at a level above 0, also when it rises from 0 half way through.
    EXPECT_NE(renderChord(1.0f, 0.5f, 0.5f), renderChord(3.0f, 0.5f, 0.5f));
    EXPECT_NE(renderChord(1.0f, 0.0f, 0.5f), renderChord(3.0f, 0.0f, 0.5f));
}

} // namespace
