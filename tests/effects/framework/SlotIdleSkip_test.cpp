// A slot stops running its unit once input and output have stayed silent long enough, and runs it again
// when sound comes back. For every effect type, a slot with the idle skip and one without get the same
// burst, a long silence and a second burst: their outputs are equal sample for sample until the skip
// starts, both stay silent while it lasts (so the unit's state held no sound still to come), and the
// second burst resumes at once, without a click, as loud as without the skip. A slot whose unit has heard
// nothing since its reset (just loaded) stops after the short wait, and its first burst sounds as without
// the skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects/framework/EffectConstants.h"
#include "effects/framework/OrvaneEffectTypeTable.h"
#include "effects/framework/OrvaneMultiEffect.h"

namespace {

using namespace vesk::bramel::effect;

constexpr MultiEffectMask kEveryType =
    MultiEffectMask(kMaskInstrumentEffects | kMaskModulationEffects | kMaskAmbienceEffects | kMaskTestTone |
                    kMaskAmpSimulatorAndDI);
constexpr unsigned kBlock = 256;
constexpr unsigned kBurstFrames = 22050;
// Long enough for the slowest tail (the tempo delay's echoes at these edits) to fall below the idle
// threshold and the idle wait to pass.
constexpr unsigned kSilenceFrames = 26 * 44100;
// The test tone sounds on silence: its slot never falls idle.
constexpr int kTestToneType = 45;
// Types whose units run a modulator (an LFO, a rotor, a sample-rate counter, tape wow) whether or not they
// hear anything: the EP and organ effects, the decimator, the chorus, phaser, tremolo, pan and ring types,
// the modulated delay and the tape echo.
constexpr int kFreeRunningTypes[] = {2, 3, 13, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31};

struct Take {
    std::vector<float> left, right;
    long idleFrom = -1; // the frame from which the slot skipped
};

std::vector<float> burst(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    std::vector<float> x(kBurstFrames);
    for (float& v : x) {
        v = noise(random);
    }
    return x;
}

// `leadIn` frames of silence come first; `silence` frames lie between the bursts.
Take play(int type, bool skip, unsigned leadIn = 0, unsigned silence = kSilenceFrames) {
    OrvaneMultiEffect::SetIdleSkipEnabled(skip);
    OrvaneMultiEffect slot{kEveryType};
    IParameter* param = slot.getParameterIF();
    int value = type;
    param->setParameter(kTypeParameter, value);
    for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i) {
        value = 64;
        param->setParameter(i, value);
    }
    slot.Reset();
    const std::vector<float> first = burst(1), second = burst(2);
    const unsigned total = leadIn + 2 * kBurstFrames + silence;
    Take run{std::vector<float>(total, 0.0f), std::vector<float>(total, 0.0f)};
    for (unsigned n = 0; n < kBurstFrames; ++n) {
        run.left[leadIn + n] = first[n];
        run.right[leadIn + n] = -first[n];
        run.left[leadIn + kBurstFrames + silence + n] = second[n];
        run.right[leadIn + kBurstFrames + silence + n] = 0.5f * second[n];
    }
    for (unsigned n = 0; n < total; n += kBlock) {
        const unsigned frames = std::min(kBlock, total - n);
        float* channels[2] = {run.left.data() + n, run.right.data() + n};
        slot.ProcessReplacing(channels, frames);
        if (slot.Idle() && run.idleFrom < 0 && slot.IdleSince() < leadIn + kBurstFrames + silence) {
            run.idleFrom = static_cast<long>(slot.IdleSince());
        }
    }
    OrvaneMultiEffect::SetIdleSkipEnabled(true);
    return run;
}

float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float p = 0.0f;
    for (std::size_t n = from; n < to; ++n) {
        p = std::max(p, std::fabs(x[n]));
    }
    return p;
}

float largestStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float s = 0.0f;
    for (std::size_t n = from; n < to; ++n) {
        s = std::max(s, std::fabs(x[n] - x[n - 1]));
    }
    return s;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t n = from; n < to; ++n) {
        s += static_cast<double>(x[n]) * x[n];
    }
    return std::sqrt(s / static_cast<double>(to - from));
}

// Within 10 dB in the first block (a unit's modulator resumes at the phase where it stopped) and within
// 1 dB over the whole burst of `frames` from `from`, with no larger step at its start than without the skip.
void expectBurstAsWithout(const Take& with, const Take& without, std::size_t from, std::size_t frames) {
    const std::size_t end = from + frames;
    for (const auto channel : {&Take::left, &Take::right}) {
        const std::vector<float>& a = with.*channel;
        const std::vector<float>& b = without.*channel;
        EXPECT_LE(largestStep(a, from, from + 512), 1.5f * largestStep(b, from, end) + 1e-6f);
        const auto decibels = [&](std::size_t to) {
            return 20.0 * std::log10((rms(a, from, to) + 1e-12) / (rms(b, from, to) + 1e-12));
        };
        EXPECT_NEAR(decibels(from + kBlock), 0.0, 10.0) << "in the first block of the burst";
        EXPECT_NEAR(decibels(end), 0.0, 1.0) << "over the burst";
    }
}

class SlotIdleSkip : public ::testing::TestWithParam<int> {};

TEST_P(SlotIdleSkip, SkipsSilenceAndResumesAsWithout) {
    const int type = GetParam();
    const Take with = play(type, true);
    const Take without = play(type, false);
    EXPECT_EQ(without.idleFrom, -1);
    if (type == kTestToneType) {
        EXPECT_EQ(with.idleFrom, -1) << "a unit that sounds on silence keeps running";
        EXPECT_EQ(with.left, without.left);
        EXPECT_EQ(with.right, without.right);
        return;
    }
    ASSERT_GE(with.idleFrom, static_cast<long>(kBurstFrames + OrvaneMultiEffect::kIdleFrames))
        << "the slot fell idle too early or never";
    const auto idle = static_cast<std::size_t>(with.idleFrom);
    const std::size_t resume = kBurstFrames + kSilenceFrames;
    const std::size_t end = with.left.size();

    // Equal up to the skip.
    EXPECT_EQ(std::memcmp(with.left.data(), without.left.data(), idle * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(with.right.data(), without.right.data(), idle * sizeof(float)), 0);
    // Silent while skipped, also where the unit kept running.
    for (const Take* r : {&with, &without}) {
        EXPECT_LE(peak(r->left, idle, resume), OrvaneMultiEffect::kIdleThreshold);
        EXPECT_LE(peak(r->right, idle, resume), OrvaneMultiEffect::kIdleThreshold);
    }
    // The second burst: no click at the resume, the same level.
    expectBurstAsWithout(with, without, resume, end - resume);
}

TEST_P(SlotIdleSkip, FreshSlotStopsSoonAndItsFirstSoundIsAsWithout) {
    const int type = GetParam();
    constexpr unsigned kLeadIn = 44100;
    const Take with = play(type, true, kLeadIn, kBurstFrames);
    const Take without = play(type, false, kLeadIn, kBurstFrames);
    if (type == kTestToneType) {
        EXPECT_EQ(with.idleFrom, -1) << "a unit that sounds on silence keeps running";
        return;
    }
    const bool modulated = std::find(std::begin(kFreeRunningTypes), std::end(kFreeRunningTypes), type) !=
                           std::end(kFreeRunningTypes);
    if (modulated) {
        // A unit that moves on silence waits the full time: the burst finds it where it would be anyway.
        EXPECT_EQ(with.idleFrom, -1) << "the burst comes before the full wait ends";
    } else {
        ASSERT_GE(with.idleFrom, static_cast<long>(OrvaneMultiEffect::kFreshIdleFrames));
        // The wait starts once the type's fade-in (8 ms) has ended, at a block's end.
        ASSERT_LE(with.idleFrom, static_cast<long>(OrvaneMultiEffect::kFreshIdleFrames + 4 * kBlock))
            << "a slot that heard nothing since its reset stops after the short wait";
    }
    // Silent before the burst with the unit running as well, and the same samples throughout: the unit's
    // state was clear either way.
    EXPECT_LE(peak(without.left, 0, kLeadIn), OrvaneMultiEffect::kIdleThreshold);
    EXPECT_LE(peak(without.right, 0, kLeadIn), OrvaneMultiEffect::kIdleThreshold);
    EXPECT_EQ(with.left, without.left);
    EXPECT_EQ(with.right, without.right);
}

// Where the slot falls idle and wakes are frames of the signal: a fresh slot waits out its short
// silence, then a sound comes that begins below the idle threshold, at a frame inside every block size's
// blocks. Played in blocks of 1, 37 and 256 frames, the output is that of blocks of 4096 within -90 dB,
// and so is its faint beginning on its own (within -60 dB of its level), which a slot waking at a block's
// start instead would skip or not depending on where the blocks fall.
TEST_P(SlotIdleSkip, FallsIdleAndWakesAtTheSameFramesWhateverTheBlockSize) {
    constexpr unsigned kWake = OrvaneMultiEffect::kFreshIdleFrames + 1357;
    constexpr unsigned kFaint = 300, kLoud = 3000, kTotal = kWake + kFaint + kLoud + 12000;
    std::vector<float> input(kTotal, 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (unsigned n = 0; n < kFaint + kLoud; ++n) {
        input[kWake + n] = noise(random) * (n < kFaint ? 0.5f * OrvaneMultiEffect::kIdleThreshold : 0.25f);
    }
    std::vector<std::array<std::vector<float>, 2>> outputs;
    for (const unsigned block : {4096u, 1u, 37u, 256u}) {
        OrvaneMultiEffect slot{kEveryType};
        IParameter* param = slot.getParameterIF();
        int value = GetParam();
        param->setParameter(kTypeParameter, value);
        for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i) {
            value = 64;
            param->setParameter(i, value);
        }
        slot.Reset();
        std::array<std::vector<float>, 2> out{input, input};
        std::transform(input.begin(), input.end(), out[1].begin(), [](float v) { return 0.5f * v; });
        for (unsigned n = 0; n < kTotal; n += block) {
            float* channels[2] = {out[0].data() + n, out[1].data() + n};
            slot.ProcessReplacing(channels, std::min(block, kTotal - n));
        }
        outputs.push_back(std::move(out));
    }
    // The energy of the difference from the first take over frames [from, to), relative to it, in dB.
    const auto differenceDb = [&](std::size_t k, unsigned from, unsigned to) {
        double signal = 1e-300, error = 0.0;
        for (std::size_t c = 0; c < 2; ++c) {
            for (unsigned n = from; n < to; ++n) {
                const double x = outputs[0][c][n], d = x - outputs[k][c][n];
                signal += x * x;
                error += d * d;
            }
        }
        return 10.0 * std::log10(error / signal + 1e-300);
    };
    for (std::size_t k = 1; k < outputs.size(); ++k) {
        EXPECT_LT(differenceDb(k, 0, kTotal), -90.0) << "blocks number " << k;
        EXPECT_LT(differenceDb(k, kWake, kWake + kFaint), -60.0)
            << "blocks number " << k << ", the faint start";
    }
}

// An edit may start a short glide: the slot counts the short wait again from the edit.
TEST(SlotIdleSkipEdits, AnEditStartsTheShortWaitAgain) {
    OrvaneMultiEffect slot{kEveryType};
    IParameter* param = slot.getParameterIF();
    int value = 8; // a resonant low-pass
    param->setParameter(kTypeParameter, value);
    slot.Reset();
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
    float* channels[2] = {left.data(), right.data()};
    unsigned rendered = 0;
    for (; rendered < OrvaneMultiEffect::kFreshIdleFrames - 4 * kBlock; rendered += kBlock) {
        slot.ProcessReplacing(channels, kBlock);
    }
    value = 100;
    param->setParameter(kFirstEditParameter, value);
    for (unsigned n = 0; n + kBlock < OrvaneMultiEffect::kFreshIdleFrames; n += kBlock) {
        slot.ProcessReplacing(channels, kBlock);
        EXPECT_FALSE(slot.Idle()) << n << " frames after the edit";
    }
    for (unsigned n = 0; n < 4 * kBlock; n += kBlock) {
        slot.ProcessReplacing(channels, kBlock);
    }
    EXPECT_TRUE(slot.Idle());
}

// The EP and organ effects move on silence; while their state and input are all +0 the slot only advances
// their modulators. Bursts (of both polarities, some ending in -0 samples) between silences shorter and
// longer than the rotary's lines, edits among them, in blocks of several sizes: the same bits as a slot
// that runs the unit throughout, and the silent pass does happen.
struct SilentPassCase {
    int type;
    std::uint32_t editSeed; // 0: the edits at 64
};

class SlotSilentPass : public ::testing::TestWithParam<SilentPassCase> {};

TEST_P(SlotSilentPass, SameBitsAsRunningTheUnit) {
    const SilentPassCase c = GetParam();
    // The long silences outlast the slowest filter's decay to +0 (the cabinet's DC blocker).
    constexpr unsigned kShort = 3000, kLong = 120000, kNote = 6000;
    const unsigned total = 6 * (kNote + kLong) + kShort;
    std::vector<float> input(total, 0.0f);
    std::mt19937 random(c.editSeed + 11);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (unsigned start = kShort, k = 0; start + kNote < total;
         start += kNote + (k % 2 == 0 ? kShort : kLong), ++k) {
        for (unsigned n = 0; n < kNote; ++n)
            input[start + n] = noise(random) * static_cast<float>(kNote - n) / kNote;
        input[start + kNote - 1] = -0.0f;
    }
    std::array<std::vector<float>, 2> out[2];
    bool passedAtEnd = false;
    for (const bool pass : {true, false}) {
        OrvaneMultiEffect::SetIdleSkipEnabled(pass);
        OrvaneMultiEffect slot{kEveryType};
        IParameter* param = slot.getParameterIF();
        int value = c.type;
        param->setParameter(kTypeParameter, value);
        std::uint32_t r = c.editSeed;
        const auto edit = [&](int index) {
            r = r * 1664525u + 1013904223u;
            value = c.editSeed == 0 ? 64 : static_cast<int>((r >> 16) % 128);
            param->setParameter(index, value);
        };
        for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i)
            edit(i);
        slot.Reset();
        std::vector<float>& left = out[pass][0];
        std::vector<float>& right = out[pass][1];
        left = input;
        right.resize(total);
        std::transform(input.begin(), input.end(), right.begin(), [](float v) { return 0.0f - 0.5f * v; });
        const unsigned blocks[] = {256, 64, 1000, 37, 512};
        for (unsigned n = 0, b = 0; n < total; ++b) {
            if (c.editSeed != 0 && b % 97 == 40)
                edit(kFirstEditParameter +
                     static_cast<int>(b % (kLastEditParameter - kFirstEditParameter + 1)));
            const unsigned frames = std::min(blocks[b % 5], total - n);
            float* channels[2] = {left.data() + n, right.data() + n};
            slot.ProcessReplacing(channels, frames);
            n += frames;
        }
        if (pass)
            passedAtEnd = slot.CurrentUnit()->PassSilence(0);
    }
    OrvaneMultiEffect::SetIdleSkipEnabled(true);
    EXPECT_TRUE(passedAtEnd) << "the unit ends the long silence holding it";
    for (int ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(out[0][ch].size(), out[1][ch].size());
        EXPECT_EQ(std::memcmp(out[0][ch].data(), out[1][ch].data(), total * sizeof(float)), 0)
            << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(EPAndOrgan, SlotSilentPass,
                         ::testing::Values(SilentPassCase{2, 0}, SilentPassCase{2, 5}, SilentPassCase{2, 77},
                                           SilentPassCase{2, 1234}, SilentPassCase{3, 0},
                                           SilentPassCase{3, 5}, SilentPassCase{3, 77},
                                           SilentPassCase{3, 1234}, SilentPassCase{3, 4242}),
                         [](const ::testing::TestParamInfo<SilentPassCase>& info) {
                             return "Type" + std::to_string(info.param.type) + "Edits" +
                                    std::to_string(info.param.editSeed);
                         });

// A caller that knows its block is all +0 hands it over unread (ProcessPositiveZero); one that does not
// lets the slot look (ProcessReplacing), which also tells when its output is all +0. For every type, over
// bursts, +0 silences long enough for the slot to fall idle, silences holding -0 and denormal samples, and
// the switch turned off and on: both slots give the same bits, say the same, and are idle and have seen
// a signal at the same blocks; a block said to be +0 is +0 throughout.
class SlotPositiveZero : public ::testing::TestWithParam<int> {};

TEST_P(SlotPositiveZero, KnownZeroBlocksGiveTheSameBitsAsScannedOnes) {
    constexpr unsigned kBlocks[] = {256, 64, 1000, 37};
    std::vector<float> input;
    const auto silence = [&](unsigned frames, float odd) {
        const std::size_t start = input.size();
        input.resize(start + frames, 0.0f);
        if (odd != 0.0f || std::signbit(odd)) {
            input[start + frames / 2] = odd;
        }
    };
    const std::vector<float> noise = burst(3);
    const auto sound = [&](unsigned frames) {
        input.insert(input.end(), noise.begin(), noise.begin() + frames);
    };
    silence(3000, 0.0f);
    sound(5000);
    silence(40000, 0.0f);
    silence(3000, -0.0f);
    silence(3000, 1e-41f);
    sound(700);
    silence(kSilenceFrames, 0.0f);
    sound(2000);
    silence(9000, 0.0f);
    const unsigned switchOffAt = static_cast<unsigned>(input.size());
    silence(30000, 0.0f);
    sound(3000);
    silence(30000, 0.0f);
    const unsigned switchOnAt = static_cast<unsigned>(input.size());
    silence(30000, 0.0f);
    const auto total = static_cast<unsigned>(input.size());

    OrvaneMultiEffect::SetIdleSkipEnabled(true);
    OrvaneMultiEffect scanned{kEveryType}, told{kEveryType};
    for (OrvaneMultiEffect* slot : {&scanned, &told}) {
        int value = GetParam();
        slot->getParameterIF()->setParameter(kTypeParameter, value);
        for (int i = kFirstEditParameter; i <= kLastEditParameter; ++i) {
            value = 64;
            slot->getParameterIF()->setParameter(i, value);
        }
        slot->Reset();
    }
    std::vector<float> out[2][2];
    for (auto& take : out) {
        take[0] = input;
        take[1].resize(total);
        std::transform(input.begin(), input.end(), take[1].begin(), [](float v) { return v * 0.5f; });
    }
    unsigned zeroBlocks = 0;
    for (unsigned n = 0, b = 0; n < total; ++b) {
        const unsigned frames = std::min(kBlocks[b % 4], total - n);
        for (OrvaneMultiEffect* slot : {&scanned, &told}) {
            int value = -1;
            if (n <= switchOffAt && switchOffAt < n + frames) {
                value = 0;
            } else if (n <= switchOnAt && switchOnAt < n + frames) {
                value = 1;
            }
            if (value >= 0) {
                slot->getParameterIF()->setParameter(kSwitchParameter, value);
            }
        }
        float* a[2] = {out[0][0].data() + n, out[0][1].data() + n};
        float* t[2] = {out[1][0].data() + n, out[1][1].data() + n};
        const bool inputZero =
            OrvaneEffect::AllPositiveZero(t[0], frames) && OrvaneEffect::AllPositiveZero(t[1], frames);
        const bool saidA = scanned.ProcessReplacing(a, frames);
        const bool saidT = inputZero ? told.ProcessPositiveZero(t, frames) : told.ProcessReplacing(t, frames);
        ASSERT_EQ(saidA, saidT) << "block at frame " << n;
        ASSERT_EQ(scanned.Idle(), told.Idle()) << "block at frame " << n;
        ASSERT_EQ(scanned.SignalSeen(), told.SignalSeen()) << "block at frame " << n;
        if (saidA) {
            ++zeroBlocks;
            ASSERT_TRUE(inputZero) << "block at frame " << n;
            ASSERT_TRUE(OrvaneEffect::AllPositiveZero(a[0], frames) &&
                        OrvaneEffect::AllPositiveZero(a[1], frames))
                << "a block said to be +0 is not, at frame " << n;
        }
        n += frames;
    }
    if (GetParam() != kTestToneType) {
        EXPECT_GT(zeroBlocks, 0u) << "the slot never said a block was +0";
    }
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(std::memcmp(out[0][ch].data(), out[1][ch].data(), total * sizeof(float)), 0)
            << "channel " << ch;
    }
}

std::vector<int> everyType() {
    std::vector<int> types;
    const OrvaneMultiEffect slot{kEveryType};
    for (int type = 1; type < kEffectTypeCount; ++type) {
        if (!slot.IsBypassUnit(type)) {
            types.push_back(type);
        }
    }
    return types;
}

std::string typeName(const ::testing::TestParamInfo<int>& info) {
    std::string name = OrvaneEffectTypeTable::DisplayName(info.param);
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
               name.end());
    return "Type" + std::to_string(info.param) + name;
}

INSTANTIATE_TEST_SUITE_P(EveryType, SlotIdleSkip, ::testing::ValuesIn(everyType()), typeName);
INSTANTIATE_TEST_SUITE_P(EveryType, SlotPositiveZero, ::testing::ValuesIn(everyType()), typeName);

// The scan for sound: the first frame with a sample of either channel above the threshold in magnitude,
// wherever it lies (before, within and after the blocks of eight), at any alignment; a NaN and a sample
// at the threshold are silent.
TEST(SlotIdleScan, FindsTheFirstLoudFrameOfEitherChannel) {
    constexpr float kThreshold = OrvaneMultiEffect::kIdleThreshold;
    struct Sample {
        float value;
        bool loud;
    };
    const Sample samples[] = {{2.0f * kThreshold, true},
                              {-2.0f * kThreshold, true},
                              {std::nextafter(kThreshold, 1.0f), true},
                              {-INFINITY, true},
                              {kThreshold, false},
                              {-kThreshold, false},
                              {std::nanf(""), false},
                              {1e-40f, false}};
    std::vector<float> left(300, 0.0f), right(300, 0.0f);
    for (const unsigned frames : {0u, 1u, 7u, 8u, 9u, 16u, 37u, 256u}) {
        for (const unsigned offset : {0u, 1u, 3u}) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            const float* l = left.data() + offset;
            const float* r = right.data() + offset;
            EXPECT_EQ(OrvaneMultiEffect::FirstLoudFrame(l, r, frames), frames);
            EXPECT_TRUE(OrvaneMultiEffect::BlockSilent(l, r, frames));
            for (unsigned at = 0; at < frames; ++at) {
                for (const Sample& sample : samples) {
                    for (std::vector<float>* channel : {&left, &right}) {
                        SCOPED_TRACE(testing::Message()
                                     << frames << " frames from " << offset << ", " << sample.value << " at "
                                     << at << (channel == &left ? " left" : " right"));
                        (*channel)[offset + at] = sample.value;
                        // A later loud frame of the other channel does not hide this one.
                        std::vector<float>* other = channel == &left ? &right : &left;
                        const bool later = at + 1 < frames;
                        if (later)
                            (*other)[offset + frames - 1] = 1.0f;
                        const unsigned expected = sample.loud ? at : later ? frames - 1 : frames;
                        EXPECT_EQ(OrvaneMultiEffect::FirstLoudFrame(l, r, frames), expected);
                        EXPECT_EQ(OrvaneMultiEffect::BlockSilent(l, r, frames), expected == frames);
                        (*channel)[offset + at] = 0.0f;
                        if (later)
                            (*other)[offset + frames - 1] = 0.0f;
                    }
                }
            }
        }
    }
}

} // namespace
