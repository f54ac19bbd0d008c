// Effect types whose inner loops were reorganised for speed keep their audio: each type in a slot, at
// several edit settings, processes a fixed input (noise and a swept tone, edits in blocks of several
// sizes) and the hash of every output sample must equal the one taken before the reorganisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneMultiEffect.h"
#include "tests/support/SampleHash.h"

namespace {

using namespace vesk::bramel::effect;
using orvane::testing::SampleHash;

// Renders a fixed signal through an OrvaneMultiEffect slot and compares a hash of the output with
// a stored value. A Case row names the effect type, the seed for its edits and the expected hash;
// process() turns the row into audio and returns the hash, and the one test body checks it for
// both tables. The mask is wide enough for the slot to take the types in those tables. The
// generators, their seeds and the order of their draws feed the hashes, so a change to the input
// or to the sequence of edits invalidates the stored values.
constexpr MultiEffectMask kExactEveryType =
    MultiEffectMask(kMaskInstrumentEffects | kMaskModulationEffects | kMaskAmbienceEffects | kMaskTestTone |
                    kMaskAmpSimulatorAndDI);

// One table row. Rows without a fifth value keep their edits fixed during the render.
struct Case {
    const char* name;
    int type;
    std::uint32_t editSeed; // 0: every edit at 64, else pseudo-random edits
    std::uint64_t hash;
    bool editsWhileRunning = false; // an edit changes every few blocks: glides start and settle again
};

// Sets type and edits, resets, builds three seconds of input, renders it in place in uneven blocks
// and hashes the result.
SampleHash process(const Case& c) {
    // The switch is static, so it affects slots beyond this one; it is turned on again after the
    // render loop, and an early return in between would leave it off for later tests.
    OrvaneMultiEffect::SetIdleSkipEnabled(false);
    OrvaneMultiEffect slot{kExactEveryType};
    IParameter* param = slot.getParameterIF();
    int value = c.type;
    param->setParameter(kTypeParameter, value);
    std::uint32_t r = c.editSeed;
    for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i) {
        // A linear congruential step; unsigned overflow wraps, which keeps the sequence the same
        // on each run.
        r = r * 1664525u + 1013904223u;
        // Takes higher bits of r, reduced to 0..127. Seed 11 gives r = 1032213998 on the first
        // step, r >> 16 = 15750, and so a first edit of 6.
        value = c.editSeed == 0 ? 64 : static_cast<int>((r >> 16) % 128);
        param->setParameter(i, value);
    }
    slot.Reset();
    constexpr unsigned kFrames = 3 * 44100;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    std::vector<float> left(kFrames), right(kFrames);
    double phase = 0.0;
    for (unsigned n = 0; n < kFrames; ++n) {
        // Adding frequency / sample rate to a running phase keeps the sweep continuous while it
        // climbs from 50 Hz to almost 4050 Hz, passing 2050 Hz half-way.
        phase += (50.0 + 4000.0 * n / kFrames) / 44100.0;
        const float tone = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * phase));
        left[n] = tone + noise(random);
        // The right channel is the inverted tone in the first half and noise alone in the second.
        // It draws from the generator just in the second half, after the left channel has drawn,
        // so swapping these two lines would change the input.
        right[n] = n < kFrames / 2 ? -tone : noise(random);
    }
    // One round of seven blocks is 1551 frames, with sizes from a single frame up to 1000 and both
    // sides of 64.
    const unsigned blocks[] = {1, 37, 64, 65, 256, 1000, 128};
    unsigned b = 0;
    for (unsigned n = 0; n < kFrames;) {
        // The first change comes before the first block. As 23 and 7 share no factor, later
        // changes meet different block sizes: block 23 has 64 frames, block 46 has 256.
        if (c.editsWhileRunning && b % 23 == 0) {
            r = r * 1664525u + 1013904223u;
            // The + 1 makes the last edit parameter reachable.
            const int edit = kFirstEditParameter +
                             static_cast<int>((r >> 8) % (kLastEditParameter - kFirstEditParameter + 1));
            r = r * 1664525u + 1013904223u;
            value = static_cast<int>((r >> 16) % 128);
            param->setParameter(edit, value);
        }
        // The last block is cut to the frames that remain, so the pointers stay inside the
        // buffers.
        const unsigned frames = std::min(blocks[b++ % 7], kFrames - n);
        float* channels[2] = {left.data() + n, right.data() + n};
        slot.ProcessReplacing(channels, frames);
        n += frames;
    }
    OrvaneMultiEffect::SetIdleSkipEnabled(true);
    SampleHash hash;
    for (unsigned n = 0; n < kFrames; ++n) {
        hash.Add(left[n]);
        hash.Add(right[n]);
    }
    return hash;
}

// Hashes taken from the loops before they were reorganised.
const Case kCases[] = {
    {"EPEffect_64", 2, 0, 0x896d89d6d5f9c34cull},
    {"EPEffect_a", 2, 11, 0xd56e54be2fb60b49ull},
    {"EPEffect_b", 2, 23, 0xd4fd824dd26db218ull},
    {"EPEffect_c", 2, 41, 0x4f9373c85da40998ull},
    {"OrganEffect_64", 3, 0, 0xbb5e0a4ef6a5084dull},
    {"OrganEffect_a", 3, 11, 0x6e953594cef11c45ull},
    {"AmpSimulator_64", 17, 0, 0xd2b84af56c23e2ddull},
    {"AmpSimulator_a", 17, 11, 0xfcf7bc33e5a5c60cull},
    {"MarquinEnsemble_64", 22, 0, 0x29f856eb913a9703ull},
    {"MarquinEnsemble_a", 22, 11, 0x2c0a8ef650a4da6cull},
    {"MarquinChorus_64", 20, 0, 0x82889d8cdaba3b5dull},
    {"MarquinChorus_a", 20, 11, 0x688a8760e3176fe1ull},
    {"MarquinPhase_64", 21, 0, 0x7a7b2f3e243d4740ull},
    {"MarquinPhase_a", 21, 11, 0x0f1d06cf8aa2238full},
    {"RoomReverb_64", 32, 0, 0xf50e9b3aa551a670ull},
    {"RoomReverb_a", 32, 11, 0x49398a610d51e8edull},
    {"ChamberReverb_64", 33, 0, 0x7935994969c8b81eull},
    {"ChamberReverb_a", 33, 11, 0x77c2a752811c769eull},
    {"HallReverb_64", 34, 0, 0x85ca8916cee11b09ull},
    {"HallReverb_a", 34, 11, 0x89808482c86209e4ull},
    {"DIDriver_64", 36, 0, 0x29a58c54880d92d8ull},
    {"DIDriver_a", 36, 11, 0x05d86865281b7509ull},
    {"Delay_64", 28, 0, 0x7a0441e93b701fd9ull},
    {"Delay_a", 28, 11, 0x2167bffa750ded8cull},
    {"PingPongDelay_64", 29, 0, 0x9bbc8074a6ba7d22ull},
    {"PingPongDelay_a", 29, 11, 0xc153015fb65a0421ull},
    {"ModDelay_64", 30, 0, 0x0f5ed27be18b3d14ull},
    {"ModDelay_a", 30, 11, 0x7a0e8b3633f82fa2ull},
};

class EffectRenderExact : public testing::TestWithParam<Case> {};

TEST_P(EffectRenderExact, AudioEqualsTheLockedRender) {
    const Case& c = GetParam();
    const SampleHash hash = process(c);
    // Silence would also hash to a repeatable value, so the render must have an audible peak as
    // well.
    EXPECT_GT(hash.Peak(), 0.01f) << c.name << " should be heard";
    // On a mismatch the message shows the hash that was computed, next to the row's name.
    EXPECT_EQ(hash.Value(), c.hash) << c.name << " processes to " << SampleHash::Literal(hash.Value());
}

// Edits while the audio runs, for the types whose coefficient glides skip their steps once settled.
const Case kEditedCases[] = {
    {"PianoEQ_edits", 1, 5, 0xdcec131c56348ec5ull, true},
    {"EPEffect_edits", 2, 5, 0xd2246aaf4ff9392eull, true},
    {"OrganEffect_edits", 3, 5, 0x01c1dc753a1a6417ull, true},
    {"ClavEQ_edits", 4, 5, 0xec2c6e1b5c2ba65cull, true},
    {"RoomReverb_edits", 32, 5, 0x96b187830eccf4dfull, true},
    {"HallReverb_edits", 34, 5, 0xbd06e97e9851edb2ull, true},
    {"DIDriver_edits", 36, 5, 0xb0c34710369c2648ull, true},
    {"MarquinChorus_edits", 20, 5, 0xd02acc6ee5f0459eull, true},
    {"MarquinPhase_edits", 21, 5, 0x54e557d4ba393283ull, true},
    {"MarquinEnsemble_edits", 22, 5, 0x767efb10027a5732ull, true},
    {"Delay_edits", 28, 5, 0xb3348bdafb83692eull, true},
    {"ModDelay_edits", 30, 5, 0x5514aef7fd93a7b6ull, true},
};

INSTANTIATE_TEST_SUITE_P(Edited, EffectRenderExact, testing::ValuesIn(kEditedCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // The name becomes part of the test name, so within a table it must
                             // be unique and hold just letters, digits and underscores.
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Types, EffectRenderExact, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
