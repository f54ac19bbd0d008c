// The voice rendering's arithmetic is locked: a passage over both timbres (looped and one-shot zones, a
// hold key zone, filter envelopes with resonance, the modulation generator on the cutoff, pedal, pitch
// bend and parameter edits, note-offs, blocks of 1 to 2048 frames) renders to exactly the audio it
// rendered before the renderer was reorganised for speed. The fingerprint is a hash of every output
// sample's bits; a change to the sound that is meant must update it (the failure prints the new value).
// The hashes were last renewed when each frame came to sum the groups of lanes in group order (before,
// the order followed where control updates and the ends of blocks cut the groups' spans): the renders
// moved only in the rounding of frames where three or more groups sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/plugin/OrvaneSharedVoiceCounter.h"
#include "tests/tonegen/qtg/QTGTestFixture.h"

namespace qtgtest {
namespace {

class QTGRenderExact : public QTGFixture {
protected:
    // Both timbres sound: timbre A a resonant filter with its envelope and the modulation generator on
    // the cutoff and a loop tuned apart from the attack, timbre B one-shot zones (with a hold key zone from
    // key 70 when `holdZone`).
    void setUpPassage(bool holdZone) {
        src->library[{0, 9}] = sineMultiSound({48, 60, 72}, 1.01, false); // one-shot zones
        for (auto& zone : src->library[{0, 2}].zones) {
            zone.loopTune = 40; // the loop plays at another increment than the attack
        }
        enableControllers();
        for (int layer = 0; layer < kLayerCount; ++layer) {
            setWave(0, layer, 2);
            setWave(1, layer, 9);
        }
        setReal(0, TimbreParam::FilterCutoff, 0.55f);
        setReal(0, TimbreParam::FilterResonance, 0.6f);
        setReal(0, TimbreParam::FilterEgInt, 0.5f, -1.0f, 1.0f);
        setReal(0, TimbreParam::FilterEgSustain, 0.3f);
        setReal(0, TimbreParam::FilterEgDecay, 0.4f);
        setReal(0, TimbreParam::AmpEgSustain, 0.7f);
        setReal(0, TimbreParam::AmpEgRelease, 0.4f);
        setReal(0, TimbreParam::MgDepth, 0.3f);
        setReal(0, TimbreParam::MgFrequency, 0.4f);
        setReal(1, TimbreParam::FilterCutoff, 0.8f);
        setReal(1, TimbreParam::AmpEgRelease, 0.2f);
        setReal(1, TimbreParam::OutputVolume, 0.6f);
        if (holdZone) {
            setInt(1, TimbreParam::HoldKeyZone, 70, 129, -1);
        }
    }

    // Timbre B's modulation generator moves its voices across the stereo field, so the left and right
    // outputs differ.
    void panTimbreB() {
        setInt(1, TimbreParam::MgDest, kMgDestPan, 4, 0);
        setReal(1, TimbreParam::MgDepth, 0.8f);
        setReal(1, TimbreParam::MgFrequency, 0.5f);
    }

    // Three seconds of random notes over `hands` note slots (up to `maxEvents` - 1 per block), pedal,
    // pitch bend and cutoff edits at random offsets, rendered in blocks of 1 to 2048 frames; left then
    // right. The most lanes that sounded at a block's end go to `mostSounding`.
    std::vector<float> playPassage(int hands = 8, std::uint32_t maxEvents = 3, int* mostSounding = nullptr) {
        constexpr int kBlocks[] = {1, 7, 64, 300, 2048, 33};
        constexpr int kFrames = 44100 * 3;
        std::vector<float> out(2 * kFrames);
        float* left = out.data();
        float* right = out.data() + kFrames;
        std::uint32_t random = 12345;
        const auto next = [&random](std::uint32_t range) {
            random = random * 1664525u + 1013904223u;
            return (random >> 8) % range;
        };
        std::vector<int> held(static_cast<std::size_t>(hands), 0);
        int blockIndex = 0;
        for (int frame = 0; frame < kFrames; ++blockIndex) {
            const int n = std::min(kBlocks[blockIndex % 6], kFrames - frame);
            const int events = static_cast<int>(next(maxEvents));
            for (int e = 0; e < events; ++e) {
                const int offset = static_cast<int>(next(static_cast<std::uint32_t>(n)));
                const auto voice = static_cast<std::size_t>(next(static_cast<std::uint32_t>(hands)));
                if (held[voice] != 0) {
                    noteOff(held[voice], offset);
                    held[voice] = 0;
                } else {
                    held[voice] = 40 + static_cast<int>(next(48));
                    noteOn(held[voice], 20 + static_cast<int>(next(108)), offset);
                }
            }
            if (next(40) == 0) {
                cc(64, next(2) == 0 ? 0 : 127, 0);
            }
            if (next(60) == 0) {
                tg->MidiEvents(0xE0, 0, static_cast<int>(next(128)), 0);
            }
            if (next(80) == 0) {
                setReal(0, TimbreParam::FilterCutoff, 0.3f + 0.05f * static_cast<float>(next(12)));
            }
            tg->Process(left + frame, right + frame, n);
            frame += n;
            if (mostSounding != nullptr)
                *mostSounding = std::max(*mostSounding, tg->SoundingLaneCount());
        }
        return out;
    }

    // A chord over every lane struck across a block and held through blocks of 2048 frames without an
    // event, then released until every voice has ended; left then right.
    std::vector<float> playHeldChord() {
        setUpPassage(false);
        for (int t = 0; t < kTimbreCount; ++t) {
            setReal(t, TimbreParam::AmpEgRelease, 0.1f);
        }
        constexpr int kBlock = 2048;
        constexpr int kBlocks = 24;
        std::vector<float> out(2 * kBlock * kBlocks);
        const int notes = tg->Capacity() / 2;
        for (int k = 0; k < notes; ++k) {
            noteOn(30 + k % 96, 40 + k % 80, (13 * k) % kBlock);
        }
        for (int block = 0; block < kBlocks; ++block) {
            if (block == 10) {
                for (int k = 0; k < notes; ++k) {
                    noteOff(30 + k % 96, (17 * k) % kBlock);
                }
            }
            tg->Process(out.data() + block * kBlock, out.data() + (kBlocks + block) * kBlock, kBlock);
        }
        return out;
    }
};

std::uint64_t fnv1a(const std::vector<float>& x, std::uint64_t h) {
    for (float v : x) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 4; ++k) {
            h ^= (bits >> (8 * k)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
    }
    return h;
}

TEST_F(QTGRenderExact, PassageRendersToTheLockedAudio) {
    setUpPassage(true);
    const std::vector<float> out = playPassage();
    const std::size_t half = out.size() / 2;
    EXPECT_GT(rms(out, 0, half), 1e-3f);
    EXPECT_GT(rms(out, half), 1e-3f);
    const std::uint64_t hash = fnv1a(out, 0xCBF29CE484222325ull);
    EXPECT_EQ(hash, 0x5feba3498d66e305ull) << std::hex << "the rendered audio's hash is 0x" << hash;
}

// A dense passage with more notes than lanes: voices are stolen, and the audio is locked as well (the
// hash is that of the renderer before the oscillator counted its unchecked frames).
TEST_F(QTGRenderExact, DensePassageWithStolenVoicesRendersToTheLockedAudio) {
    setUpPassage(true);
    int mostSounding = 0;
    const std::vector<float> out = playPassage(96, 12, &mostSounding);
    EXPECT_EQ(mostSounding, tg->Capacity()) << "every lane should sound at some point";
    EXPECT_GT(rms(out), 1e-3f);
    const std::uint64_t hash = fnv1a(out, 0xCBF29CE484222325ull);
    EXPECT_EQ(hash, 0xa2fd12afafc5c695ull) << std::hex << "the rendered audio's hash is 0x" << hash;
}

// The same arithmetic at other sample rates and densities, where a lane's control updates come further
// apart than at 44.1 kHz (at 192 kHz every 278 frames) and groups hold one, two or four sounding lanes:
// each case renders to the audio it rendered before the filters of several groups ran side by side.
TEST_F(QTGRenderExact, SparseAndDensePassagesAtOtherRatesRenderToTheLockedAudio) {
    struct Case {
        float rate;
        int hands;
        std::uint32_t maxEvents;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {192000.0f, 3, 3, 0xf30b553c08c32391ull},
        {192000.0f, 40, 12, 0x03cb88caa01b3d89ull},
        {96000.0f, 10, 6, 0x83c344d2f3373c2dull},
        {22050.0f, 96, 12, 0x927098af299900c5ull},
    };
    for (const Case& c : cases) {
        SetUp();
        tg->SetSampleRate(c.rate);
        setUpPassage(true);
        const std::vector<float> out = playPassage(c.hands, c.maxEvents);
        EXPECT_GT(rms(out), 1e-3f) << c.rate << " Hz, " << c.hands << " hands";
        const std::uint64_t hash = fnv1a(out, 0xCBF29CE484222325ull);
        EXPECT_EQ(hash, c.hash) << c.rate << " Hz, " << c.hands << " hands: the rendered audio's hash is 0x"
                                << std::hex << hash;
    }
}

// A chord over every lane (budgets of 80 and 320 lanes) struck across a block and held through blocks of
// 2048 frames without an event, then released until every voice has ended and its group fallen silent:
// the audio is locked to what it rendered before the filters of several groups ran side by side.
TEST_F(QTGRenderExact, HeldChordInLongBlocksThenSilenceRendersToTheLockedAudio) {
    struct Case {
        int budget;
        std::uint64_t hash;
    };
    const std::int32_t savedBudget = vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetMaxVoice();
    for (const Case c : {Case{80, 0x40440aa58b7b1925ull}, Case{320, 0xea447aacdada16b5ull}}) {
        vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(c.budget);
        SetUp();
        const std::vector<float> out = playHeldChord();
        EXPECT_EQ(tg->SoundingLaneCount(), 0) << c.budget << ": every voice should have ended";
        EXPECT_GT(rms(out), 1e-3f);
        const std::uint64_t hash = fnv1a(out, 0xCBF29CE484222325ull);
        EXPECT_EQ(hash, c.hash) << c.budget << " lanes: the rendered audio's hash is 0x" << std::hex << hash;
    }
    vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(savedBudget);
}

// Without a hold key zone every group runs its oscillators lane by lane (all four side by side where no
// lane leaves its run); the frame-by-frame reference must give the same samples, with runs as long as
// the sample data and with short runs that end inside most spans (a new read every 37 or 5 samples).
TEST_F(QTGRenderExact, LaneByLaneOscillatorsEqualFrameByFrame) {
    for (const std::uint32_t maxRun : {0u, 37u, 5u}) {
        SetUp();
        src->maxRun = maxRun;
        setUpPassage(false);
        const std::vector<float> fast = playPassage();
        SetUp();
        src->maxRun = maxRun;
        setUpPassage(false);
        tg->SetReferenceRender(true);
        const std::vector<float> reference = playPassage();
        EXPECT_GT(rms(fast), 1e-3f) << maxRun;
        ASSERT_EQ(fast.size(), reference.size());
        EXPECT_EQ(std::memcmp(fast.data(), reference.data(), fast.size() * sizeof(float)), 0)
            << "runs of at most " << maxRun << " samples";
    }
}

// With voices panned the two outputs differ, and the audio is locked as well: a left and right swapped
// anywhere on the way from a lane's gains to the mix changes it.
TEST_F(QTGRenderExact, PannedPassageRendersToTheLockedAudio) {
    setUpPassage(true);
    panTimbreB();
    const std::vector<float> out = playPassage(40, 12);
    const std::size_t half = out.size() / 2;
    std::vector<float> difference(half);
    for (std::size_t k = 0; k < half; ++k) {
        difference[k] = out[k] - out[half + k];
    }
    EXPECT_GT(rms(difference), 1e-3f) << "the channels should differ";
    const std::uint64_t hash = fnv1a(out, 0xCBF29CE484222325ull);
    EXPECT_EQ(hash, 0x5ab457016472dc73ull) << std::hex << "the rendered audio's hash is 0x" << hash;
}

// Where the processor has AVX2 the ramps and filters run in 256-bit registers (the locked renders above
// take that path); the 128-bit path must give the same samples on the same passages: dense and sparse,
// at other rates, panned, and a held chord over 80 and 320 lanes (up to 80 groups, so every count of
// filters side by side runs).
TEST_F(QTGRenderExact, The128BitPathRendersTheSameSamplesAsThe256BitPath) {
    if (!QTGTG::WideVectorsAvailable()) {
        GTEST_SKIP() << "this processor has no AVX2: only the 128-bit path exists";
    }
    struct Case {
        const char* name;
        float rate;
        int hands; // passage hands, or 0 for the held chord
        std::uint32_t maxEvents;
        int budget;
        bool panned;
    };
    const Case cases[] = {
        {"passage", 44100.0f, 8, 3, 0, false},
        {"dense passage", 44100.0f, 96, 12, 0, false},
        {"panned passage", 44100.0f, 40, 12, 0, true},
        {"sparse, 192 kHz", 192000.0f, 3, 3, 0, false},
        {"dense, 22.05 kHz", 22050.0f, 96, 12, 0, false},
        {"held chord, 80 lanes", 44100.0f, 0, 0, 80, false},
        {"held chord, 320 lanes", 44100.0f, 0, 0, 320, false},
    };
    const std::int32_t savedBudget = vesk::bramel::plugin::OrvaneSharedVoiceCounter::GetMaxVoice();
    for (const Case& c : cases) {
        std::vector<float> outputs[2];
        for (const bool wide : {true, false}) {
            if (c.budget != 0) {
                vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(c.budget);
            }
            SetUp();
            tg->SetSampleRate(c.rate);
            tg->SetWideVectors(wide);
            ASSERT_EQ(tg->WideVectors(), wide) << c.name;
            if (c.hands != 0) {
                setUpPassage(true);
                if (c.panned) {
                    panTimbreB();
                }
                outputs[wide ? 1 : 0] = playPassage(c.hands, c.maxEvents);
            } else {
                outputs[wide ? 1 : 0] = playHeldChord();
            }
            vesk::bramel::plugin::OrvaneSharedVoiceCounter::SetMaxVoice(savedBudget);
        }
        EXPECT_GT(rms(outputs[1]), 1e-3f) << c.name;
        ASSERT_EQ(outputs[0].size(), outputs[1].size()) << c.name;
        EXPECT_EQ(std::memcmp(outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof(float)), 0)
            << c.name;
    }
}

} // namespace
} // namespace qtgtest
