// The amplifier simulator through every combination of its tone edits (amp type, mid select, bass,
// middle and treble cut or boost, amp switch, cabinet type), one short loud block each, so that every
// filter design and every change from one design to the next is run: the output stays finite and
// bounded.
#include "effects/units/BassAmpEffectDsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using vesk::bramel::effect::BassAmpEffectDsp;

// Runs one BassAmpEffectDsp per mode through nested loops over its edits. The amp is reset once,
// before the loops, so filter state left by one setting meets the coefficients of the next. Each
// innermost pass sets the tone edits, renders 32 frames in place and scans the result. Non-finite
// samples and the overall peak are gathered on the way and judged after the last block.
class AmpToneEdits : public ::testing::TestWithParam<int> {};

TEST_P(AmpToneEdits, EveryCombinationStaysFiniteAndBounded) {
    BassAmpEffectDsp amp(GetParam());
    amp.Reset();
    amp.SetParameter(BassAmpEffectDsp::kCabinetMix, 127);
    amp.SetParameter(BassAmpEffectDsp::kPresence, 127);
    amp.SetParameter(BassAmpEffectDsp::kVolume, 127);
    amp.SetParameter(BassAmpEffectDsp::kLevel, 127);
    constexpr unsigned kFrames = 32;
    std::vector<float> l(kFrames), r(kFrames);
    float* channels[2] = {l.data(), r.data()};
    long long t = 0;
    float peak = 0.0f;
    int failures = 0;
    const int edges[2] = {0, 127};
    for (int ampOn : edges) {
        amp.SetParameter(BassAmpEffectDsp::kAmpSwitch, ampOn);
        for (int type = 0; type < BassAmpEffectDsp::kAmpTypeCount; ++type) {
            // Rounds up to the smallest edit value v for which v * 7 / 127 reaches type: type 1
            // gives 133 / 7 = 19, type 7 gives 127.
            amp.SetParameter(BassAmpEffectDsp::kAmpType, (type * 127 + 6) / 7);
            for (int cabinet = 0; cabinet < BassAmpEffectDsp::kCabinetCount; ++cabinet) {
                amp.SetParameter(BassAmpEffectDsp::kCabinetType, (cabinet * 127 + 10) / 11);
                for (int mid = 0; mid < 5; ++mid) {
                    amp.SetParameter(BassAmpEffectDsp::kMidSelect, (mid * 127 + 3) / 4);
                    for (int tone = 0; tone < 8; ++tone) {
                        // The bits of tone pick cut or boost: tone 5 is binary 101, so bass 127,
                        // middle 0, treble 127.
                        amp.SetParameter(BassAmpEffectDsp::kBass, edges[tone & 1]);
                        amp.SetParameter(BassAmpEffectDsp::kMiddle, edges[(tone >> 1) & 1]);
                        amp.SetParameter(BassAmpEffectDsp::kTreble, edges[(tone >> 2) & 1]);
                        // t runs on across blocks, so the input sine has no jump where the
                        // settings change.
                        for (unsigned i = 0; i < kFrames; ++i, ++t) {
                            l[i] = 0.9f * std::sin(0.05f * static_cast<float>(t));
                            r[i] = -l[i];
                        }
                        amp.Process(channels, kFrames);
                        bool ok = true;
                        for (unsigned i = 0; i < kFrames; ++i) {
                            ok = ok && std::isfinite(l[i]) && std::isfinite(r[i]);
                            // A NaN cannot win this maximum, because peak comes first and
                            // comparisons with NaN are false; the isfinite test above has to catch
                            // it.
                            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
                        }
                        // Each bad block is counted, but just the first five are described.
                        if (!ok && ++failures <= 5) {
                            ADD_FAILURE()
                                << "non-finite output: amp on " << ampOn << ", type " << type << ", cabinet "
                                << cabinet << ", mid select " << mid << ", tone bits " << tone;
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_LT(peak, 100.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, AmpToneEdits, ::testing::Values(0, 1));

} // namespace
