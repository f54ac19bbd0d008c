// The multi-effect slot: type changes with their cross-fade and time constants, the switch, parameter
// clamping and hand-over of edit values, tempo, and the app's per-block messages.
#include "effects/framework/OrvaneMultiEffect.h"
#include "tests/effects/framework/SpyUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace vesk::bramel::effect;
using orvane::tests::SpyFactoryFor;
using orvane::tests::SpyUnit;

struct Block {
    explicit Block(unsigned frames, float value = 0.0f) : left(frames, value), right(frames, value) {}
    // Filled in by Channels() right before use. Run returns blocks by value, and pointers stored
    // at construction could still point into another block's vectors.
    float* channels[2] = {nullptr, nullptr};
    float** Channels() {
        channels[0] = left.data();
        channels[1] = right.data();
        return channels;
    }
    std::vector<float> left, right;
};

class SlotTest : public ::testing::Test {
protected:
    void Set(int index, int value) { param->setParameter(index, value); }
    // The type must have its own unit: types the mask leaves out have a null entry here, which
    // must not be dereferenced.
    SpyUnit& Spy(int type) { return *SpyUnit::built[static_cast<std::size_t>(type)]; }
    Block Run(unsigned frames, float value = 0.0f) {
        Block block(frames, value);
        slot.ProcessReplacing(block.Channels(), frames);
        return block;
    }
    // Makes `type` current, lets its fade and time constants finish and settles the switch gain at 1.
    void Settle(int type) {
        Set(0, type);
        // 512 samples outlast the 352.8 of the fade, so the fade and the time constants both end
        // in this one block. Reset then puts the switch gain on its target, and since these steps
        // leave entries in the spies, the logs are cleared last.
        Run(512);
        slot.Reset();
        for (int t = 1; t < kEffectTypeCount; ++t) {
            if (SpyUnit::built[static_cast<std::size_t>(t)] != nullptr) {
                Spy(t).log.clear();
            }
        }
    }

    OrvaneMultiEffect slot{kModFxSlotMask, &SpyFactoryFor};
    IParameter* param = slot.getParameterIF();
};

TEST_F(SlotTest, MaskDecidesWhichTypesGetTheirUnit) {
    EXPECT_NE(SpyUnit::built[7], nullptr);
    EXPECT_EQ(SpyUnit::built[1], nullptr);
    EXPECT_EQ(SpyUnit::built[17], nullptr);
    EXPECT_EQ(SpyUnit::built[28], nullptr);
    EXPECT_TRUE(slot.IsBypassUnit(1));
    EXPECT_FALSE(slot.IsBypassUnit(7));
    EXPECT_EQ(slot.CurrentUnit(), slot.Unit(0));
}

TEST_F(SlotTest, NewUnitIsPreparedAtTheNextBlockAndTimeConstantsEndAfter8ms) {
    // The slot keeps edit values itself, so an edit made before type 7 is chosen still reaches
    // that unit, as Set 3=40 below.
    Set(3, 40);
    Set(0, 7);
    EXPECT_TRUE(Spy(7).log.empty()) << "nothing reaches the unit before the block";
    Run(64);
    // The order matters: Reset comes first so that it cannot undo the edits, then the ten edits by
    // rising index, the tempo, and the time constants right before the first samples.
    const std::vector<std::string> prepared = {
        "Reset",   "Set 2=0", "Set 3=40", "Set 4=0",  "Set 5=0",    "Set 6=0", "Set 7=0",
        "Set 8=0", "Set 9=0", "Set 10=0", "Set 11=0", "Tempo 1200", "TC on",   "Process 64 tc"};
    EXPECT_EQ(Spy(7).log, prepared);
    // 64-frame blocks: the fade covers 352.8 samples, so it ends with the sixth block, and the time
    // constants are switched off right after it (384 >= 352.8).
    for (int block = 2; block <= 6; ++block) {
        EXPECT_TRUE(slot.IsFading()) << block;
        EXPECT_EQ(Spy(7).Count("TC off"), 0) << block;
        Run(64);
    }
    EXPECT_FALSE(slot.IsFading());
    EXPECT_EQ(Spy(7).log.back(), "TC off");
    EXPECT_EQ(Spy(7).Count("Process 64 tc"), 6);
    Run(64);
    EXPECT_EQ(Spy(7).log.back(), "Process 64");
}

TEST_F(SlotTest, FadeOfALongBlockEndsWithinIt) {
    Set(0, 7);
    Run(512);
    EXPECT_FALSE(slot.IsFading());
    EXPECT_EQ(Spy(7).log.back(), "TC off");
}

TEST_F(SlotTest, CrossFadeGainsSumAsSpecified) {
    Settle(7);
    Spy(7).gain = 1.0f;  // outgoing passes its (faded) input
    Spy(8).gain = 0.25f; // incoming scales its (faded-in) input
    Set(0, 8);
    const Block out = Run(512, 1.0f);
    const float step = kFadeStepPerSecond / 44100.0f;
    float g = 1.0f;
    for (unsigned k = 0; k < 512; ++k) {
        // The outgoing unit is faded twice, at its input and at its output, which gives g squared.
        // The incoming one is faded at its input alone. At g = 0.5 this makes 0.25 + 0.5 * 0.25 =
        // 0.375.
        const float expected = (1.0f * g) * g + (1.0f * (1.0f - g)) * 0.25f;
        ASSERT_FLOAT_EQ(out.left[k], expected) << k;
        ASSERT_FLOAT_EQ(out.right[k], expected) << k;
        // g steps after use, so sample 0 is still wholly the old unit; the clamp holds it at 0
        // from about sample 353 on.
        g = std::clamp(g - step, 0.0f, 1.0f);
    }
    EXPECT_FLOAT_EQ(out.left[0], 1.0f);
    EXPECT_FLOAT_EQ(out.left[400], 0.25f);
}

TEST_F(SlotTest, SameTypeStartsNoFadeButABackAndForthChangeDoes) {
    Settle(7);
    Set(0, 7);
    Run(64);
    EXPECT_EQ(Spy(7).Count("Reset"), 0);
    EXPECT_FALSE(slot.IsFading());

    // Two changes before one block collapse into the last one, so type 8 is not prepared. Ending
    // on the current type still counts as a change, though: type 7 is reset and runs twice in the
    // block, as outgoing and as incoming unit.
    Set(0, 8);
    Set(0, 7);
    Run(64);
    EXPECT_EQ(Spy(7).Count("Reset"), 1);
    EXPECT_EQ(Spy(8).Count("Reset"), 0);
    EXPECT_TRUE(slot.IsFading());
    EXPECT_EQ(Spy(7).Count("Process 64 tc"), 2) << "faded against itself";
}

TEST_F(SlotTest, EditsGoStraightToTheCurrentUnitUnlessAChangeIsPending) {
    Settle(7);
    Set(2, 90);
    EXPECT_EQ(Spy(7).log, (std::vector<std::string>{"Set 2=90"}));

    Set(0, 8);
    // While type 8 waits for its block, edits are held back from both units. The hand-over then
    // sends the stored values, so 98 arrives once, 99 never, and the earlier 90 comes along.
    Set(5, 99);
    Set(5, 98);
    EXPECT_EQ(Spy(7).Count("Set 5=99") + Spy(8).Count("Set 5=99"), 0);
    Run(64);
    const auto& log = Spy(8).log;
    EXPECT_EQ(Spy(8).Count("Set 5=98"), 1);
    EXPECT_EQ(Spy(8).Count("Set 5=99"), 0);
    EXPECT_EQ(Spy(8).Count("Set 2=90"), 1);
    const auto first = std::find(log.begin(), log.end(), "Set 2=90");
    const auto fifth = std::find(log.begin(), log.end(), "Set 5=98");
    EXPECT_LT(first, fifth);
}

TEST_F(SlotTest, ValuesAreClampedInPlace) {
    struct Case {
        int index;
        int value;
        int stored;
    };
    // Index 0 is held to 0..45, index 1 to 0..1 and the edits to 0..127; the caller's variable
    // takes the stored value too.
    const Case cases[] = {{0, 50, 45}, {0, -4, 0},     {1, 7, 1},  {1, -1, 0},
                          {5, -3, 0},  {11, 300, 127}, {2, 64, 64}};
    for (const Case& c : cases) {
        int value = c.value;
        param->setParameter(c.index, value);
        EXPECT_EQ(value, c.stored);
        EXPECT_EQ(param->getParameter(c.index), c.stored);
    }
    int outside = 500;
    param->setParameter(12, outside);
    EXPECT_EQ(outside, 500);
    EXPECT_EQ(param->getParameter(12), 0);
    EXPECT_EQ(param->getNumParameter(), 12);
}

TEST_F(SlotTest, AfterResetWithTheSwitchOffTheOutputIsTheInput) {
    Settle(7);
    Spy(7).gain = 2.0f;
    Set(1, 0);
    // Reset puts the switch gain straight on its target of 0. Without it the gain would glide down
    // and the block would still carry some of the doubled signal.
    slot.Reset();
    Block block(300);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (unsigned k = 0; k < 300; ++k) {
        block.left[k] = noise(random);
        block.right[k] = noise(random);
    }
    const auto left = block.left, right = block.right;
    slot.ProcessReplacing(block.Channels(), 300);
    EXPECT_EQ(block.left, left);
    EXPECT_EQ(block.right, right);

    // Switching on glides the wet share from 0 toward 1.
    Set(1, 1);
    const Block on = Run(400, 1.0f);
    float g = 0.0f;
    for (unsigned k = 0; k < 400; ++k) {
        // The gain moves before it is used, so the first sample already holds a little of the
        // unit. With a unit gain of 2 the output is 2g + (1 - g) = 1 + g, which after one time
        // constant is about 1.632.
        g = g * kSwitchGlideKeep + 1.0f * kSwitchGlideTake;
        ASSERT_FLOAT_EQ(on.left[k], 2.0f * g + 1.0f * (1.0f - g)) << k;
    }
    EXPECT_NEAR(on.left[320], 1.0f + (1.0f - 0.3679f), 0.01f); // one time constant
}

// The switch glide ends on its target: once it has run its course, a switched-off slot passes its input
// bit for bit and a switched-on slot gives the unit's output alone (no gain left at 1.4e-45 or 0.99999).
TEST_F(SlotTest, SwitchGlidesEndExactlyOnTheirTargets) {
    Settle(7);
    Spy(7).gain = 2.0f;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The order covers a glide down from 1, one up from 0, and a second one down that starts where
    // the upward glide ended.
    for (const int on : {0, 1, 0}) {
        SCOPED_TRACE(on);
        Set(1, on);
        Run(8192, 0.5f); // about 26 time constants
        Block block(256);
        for (unsigned k = 0; k < 256; ++k) {
            block.left[k] = noise(random);
            block.right[k] = noise(random);
        }
        const auto left = block.left, right = block.right;
        slot.ProcessReplacing(block.Channels(), 256);
        for (unsigned k = 0; k < 256; ++k) {
            ASSERT_EQ(block.left[k], on ? 2.0f * left[k] : left[k]) << k;
            ASSERT_EQ(block.right[k], on ? 2.0f * right[k] : right[k]) << k;
        }
    }
}

// A caller that hands one buffer for both channels gets what two copies of it would give the right
// channel: the unit sees each channel once, never the same samples twice.
TEST_F(SlotTest, OneBufferForBothChannelsIsProcessedAsTwoCopies) {
    Settle(7);
    Spy(7).gain = 2.0f;
    std::vector<float> samples(256, 0.5f);
    float* channels[2] = {samples.data(), samples.data()};
    slot.ProcessReplacing(channels, 256);
    // One pass doubles 0.5 to 1.0; a second pass over the same samples would give 2.0.
    for (float v : samples) {
        ASSERT_EQ(v, 1.0f);
    }
}

TEST_F(SlotTest, NewSlotPassesDryUntilResetOrSwitchCommand) {
    Set(0, 7);
    Spy(7).gain = 3.0f;
    const Block out = Run(64, 0.5f);
    for (float v : out.left) {
        ASSERT_EQ(v, 0.5f);
    }
    EXPECT_TRUE(slot.SignalSeen());
}

TEST_F(SlotTest, TempoReachesTheCurrentUnitAtTheNextBlock) {
    Settle(7);
    slot.SetTempo(1455);
    EXPECT_EQ(Spy(7).Count("Tempo 1455"), 0);
    Run(16);
    EXPECT_EQ(Spy(7).Count("Tempo 1455"), 1);
    // The slot keeps the tempo, so a unit prepared later gets it as part of its hand-over.
    Set(0, 8);
    Run(16);
    EXPECT_EQ(Spy(8).Count("Tempo 1455"), 1);
}

TEST_F(SlotTest, InternalResetMessageEndsTheFadeAndReachesEveryUnit) {
    Settle(7);
    Set(0, 8);
    Run(32);
    ASSERT_TRUE(slot.IsFading());
    Set(1, 0);
    // The slot acts on this message at once, before a block is run and whatever its time of 5. The
    // switch gain jumps to 0, and type 27, which is not current, is passed the message too.
    slot.SetMidiMessages({vesk::morv::MidiMessage(0xF4, 0x03, 0, 5)});
    EXPECT_FALSE(slot.IsFading());
    EXPECT_EQ(slot.SwitchGain(), 0.0f);
    EXPECT_EQ(Spy(7).Count("Messages 1"), 1);
    EXPECT_EQ(Spy(27).Count("Messages 1"), 1);
    EXPECT_EQ(Spy(7).Count("Reset"), 0) << "units are not reset";
}

TEST_F(SlotTest, BlockLengthsFromZeroToBeyondThePreparedBuffers) {
    Set(0, 7);
    // An empty block still takes the type change over, but the fade makes no progress.
    Run(0);
    EXPECT_TRUE(slot.IsFading());
    slot.Reset();
    const Block big = Run(5000, 0.25f);
    EXPECT_EQ(big.left[4999], 0.25f);
    EXPECT_EQ(Spy(7).Count("Process 5000 tc"), 1);
}

TEST(SlotMemory, UnitsThatReserveNothingNeverAllocateThePool) {
    // The modulation slot without its one pool unit, "EP Chorus" (19).
    OrvaneMultiEffect slot{kModFxSlotMask, [](int type) {
                               return type == 19 ? nullptr : EffectUnitFactoryTable::FactoryFor(type);
                           }};
    slot.Reset();
    float left[8] = {}, right[8] = {};
    float* channels[2] = {left, right};
    slot.ProcessReplacing(channels, 8);
    EXPECT_FALSE(slot.Allocator().IsAllocated());
}

// A delay-based unit: reserves its block size when built and takes the next pool block at every Reset.
class PoolUnit final : public OrvaneEffect {
public:
    PoolUnit(FxMemoryAllocator& pool, int) : pool_(pool) { pool.Reserve(8192); }
    int SetParameter(int, int value) override { return value; }
    void Reset() override { block = pool_.TakeBlock(); }
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int) override {}
    std::uint8_t* block = nullptr;

private:
    FxMemoryAllocator& pool_;
};

EffectUnitFactory PoolFactory(int) {
    return &BuildUnit<PoolUnit>;
}

TEST(SlotMemory, PoolIsReadyAfterConstructionAndBlocksGoOutInTableOrder) {
    OrvaneMultiEffect slot{kAmbiFxSlotMask, &PoolFactory};
    // Building the units makes the reservations, so the block size is known by the end of
    // construction and the pool can be allocated there, ahead of the first TakeBlock in a Reset.
    ASSERT_TRUE(slot.Allocator().IsAllocated()) << "allocated before the first render";
    EXPECT_EQ(slot.Allocator().BlockSize(), 8192u);
    slot.Reset();
    const std::uint8_t* base = slot.Allocator().Memory();
    for (int type = 28; type <= 35; ++type) {
        const auto* unit = static_cast<PoolUnit*>(slot.Unit(type));
        // Two blocks serve eight units, so they alternate: type 28 gets offset 0, type 29 gets
        // 8192 and type 30 is back at 0. This holds as long as Reset visits the units by rising
        // type and starts with the first block.
        EXPECT_EQ(unit->block, base + 8192 * ((type - 28) % 2)) << type;
    }
}

TEST(SlotSampleRate, RateReachesEveryUnitAndScalesTheFade) {
    OrvaneMultiEffect slot{kModFxSlotMask, &SpyFactoryFor};
    slot.SetSampleRate(22050.0f);
    EXPECT_EQ(SpyUnit::built[7]->SampleRate(), 22050.0f);
    int type = 7;
    slot.getParameterIF()->setParameter(0, type);
    std::vector<float> l(64), r(64);
    float* channels[2] = {l.data(), r.data()};
    for (int block = 0; block < 3; ++block) {
        // After two blocks 128 samples have passed, short of 176.4, so the time constants are
        // still on before the third; 192 samples end them.
        EXPECT_EQ(SpyUnit::built[7]->Count("TC off"), 0);
        slot.ProcessReplacing(channels, 64); // 176.4 samples at 22,050 Hz: three blocks
    }
    EXPECT_FALSE(slot.IsFading());
    EXPECT_EQ(SpyUnit::built[7]->Count("TC off"), 1);
}

} // namespace
