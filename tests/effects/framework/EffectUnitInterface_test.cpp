// The unit interface: timed-message consumption, the bypass unit, the delay-memory pool, shared curves.
#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/framework/EffectUnitFactoryTable.h"
#include "effects/framework/FxMemoryAllocator.h"
#include "effects/framework/OrvaneEffect.h"
#include "effects/framework/OrvaneEffectCommonTable.h"
#include "effects/framework/OrvaneFxBypass.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vesk::bramel::effect::DueMessageReader;
using vesk::bramel::effect::FxMemoryAllocator;
using vesk::bramel::effect::OrvaneEffect;
using vesk::bramel::effect::OrvaneEffectCommonTable;
using vesk::bramel::effect::OrvaneFxBypass;
using vesk::morv::MidiMessage;

// A unit whose state is a running sample counter; a reset sets it back to 0. Each output sample is the
// counter value before the sample, so the output shows exactly where resets happened.
class CountingUnit final : public OrvaneEffect {
public:
    void Process(float** channels, unsigned frames) override {
        DueMessageReader messages(midiMessages_);
        for (unsigned i = 0; i < frames; ++i) {
            // Asked before the sample is written, so a reset at time 3 already shows as 0 in
            // sample 3. One call can take several messages: with a note at time 5 ahead of a reset
            // at time 3, both go in the call for sample 5.
            if (messages.TakeDue(i)) {
                HandleEvent(vesk::bramel::effect::kEventReset);
            }
            channels[0][i] = static_cast<float>(count_);
            channels[1][i] = static_cast<float>(count_);
            ++count_;
        }
    }
    int SetParameter(int, int value) override { return value; }
    void Reset() override { count_ = 0; }
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int code) override {
        if (code == vesk::bramel::effect::kEventReset) {
            Reset();
        }
    }
    // Starting from a count such as 100 makes a reset at time 0 visible, since a fresh unit would
    // output 0, 1, 2 with or without it.
    void Prime(int count) { count_ = count; }

private:
    int count_ = 0;
};

std::vector<float> RunBlock(CountingUnit& unit, unsigned frames) {
    std::vector<float> left(frames), right(frames);
    float* channels[2] = {left.data(), right.data()};
    unit.Process(channels, frames);
    return left;
}

TEST(TimedMessages, ResetMessageActsAtItsSample) {
    struct Case {
        std::uint64_t time;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5}},       // reset before the first sample
        {3, {100, 101, 102, 0, 1, 2}}, // the first 3 samples keep the old state
    };
    for (const Case& c : cases) {
        CountingUnit unit;
        unit.Prime(100);
        unit.SetMidiMessages({MidiMessage(0xF4, 0x03, 0, c.time)});
        EXPECT_EQ(RunBlock(unit, 6), c.expected) << "time " << c.time;
        EXPECT_TRUE(unit.MidiMessages().empty());
    }
}

TEST(TimedMessages, OtherMessagesAreDroppedWithoutEffect) {
    CountingUnit unit;
    unit.Prime(100);
    // Each message has one half of the reset right: the first has status 0xF4 but data 4, the
    // second has data 3 but status 0x90. Neither resets the counter, yet both leave the list.
    unit.SetMidiMessages({MidiMessage(0xF4, 0x04, 0, 0), MidiMessage(0x90, 0x03, 0, 1)});
    EXPECT_EQ(RunBlock(unit, 3), (std::vector<float>{100, 101, 102}));
    EXPECT_TRUE(unit.MidiMessages().empty());
}

TEST(TimedMessages, OutOfOrderMessageWaitsForTheOneBeforeIt) {
    CountingUnit unit;
    unit.Prime(100);
    // The reset at time 3 sits behind a message at time 5: it is only taken at sample 5.
    unit.SetMidiMessages({MidiMessage(0x90, 60, 100, 5), MidiMessage(0xF4, 0x03, 0, 3)});
    EXPECT_EQ(RunBlock(unit, 7), (std::vector<float>{100, 101, 102, 103, 104, 0, 1}));
}

TEST(TimedMessages, MessagesBeyondTheBlockStayInOrder) {
    CountingUnit unit;
    unit.SetMidiMessages(
        {MidiMessage(0x90, 1, 1, 2), MidiMessage(0x90, 2, 2, 8), MidiMessage(0xF4, 3, 0, 9)});
    // Four frames cover samples 0 to 3, so just the message at time 2 is taken. The other two keep
    // their times of 8 and 9; they are not moved back by the block length.
    RunBlock(unit, 4);
    ASSERT_EQ(unit.MidiMessages().size(), 2u);
    EXPECT_EQ(unit.MidiMessages()[0].timeStamp, 8u);
    EXPECT_EQ(unit.MidiMessages()[1].timeStamp, 9u);
}

TEST(TimedMessages, SetMidiMessagesKeepsReservedRoomAndIgnoresOwnList) {
    CountingUnit unit;
    const std::size_t capacity = unit.MidiMessages().capacity();
    EXPECT_GE(capacity, vesk::bramel::effect::kMessageCapacity);
    std::vector<MidiMessage> list(vesk::bramel::effect::kMessageCapacity, MidiMessage(0x90, 1, 1, 0));
    unit.SetMidiMessages(list);
    EXPECT_EQ(unit.MidiMessages().size(), list.size());
    EXPECT_EQ(unit.MidiMessages().capacity(), capacity);
    unit.SetMidiMessages(unit.MidiMessages());
    EXPECT_EQ(unit.MidiMessages().size(), list.size());
}

TEST(Bypass, PassesTheBlockAndAnswersOnlyEditOneAndTwo) {
    OrvaneFxBypass bypass;
    // The first argument is the slot's parameter index, so edits one and two are indexes 2 and 3,
    // and the other indexes tried here answer 0. The 228 comes back 128 lower, as 100.
    EXPECT_EQ(bypass.SetParameter(3, 228), 100);
    EXPECT_EQ(bypass.SetParameter(2, 127), 127);
    EXPECT_EQ(bypass.SetParameter(4, 50), 0);
    EXPECT_EQ(bypass.SetParameter(0, 5), 0);

    std::vector<float> left = {0.5f, -1.0f, 2.0f}, right = {1.0f, 0.0f, -3.0f};
    const auto leftIn = left, rightIn = right;
    float* channels[2] = {left.data(), right.data()};
    // A pending reset message and an event code come before the block, to show that neither
    // touches the audio.
    bypass.SetMidiMessages({MidiMessage(0xF4, 3, 0, 0)});
    bypass.HandleEvent(5);
    bypass.Process(channels, 3);
    EXPECT_EQ(left, leftIn);
    EXPECT_EQ(right, rightIn);
    EXPECT_FLOAT_EQ(bypass.SampleRate(), 44100.0f);
}

TEST(FxMemoryAllocator, BlocksAreHandedOutInTurn) {
    FxMemoryAllocator pool;
    EXPECT_FALSE(pool.IsAllocated());
    EXPECT_EQ(pool.BlockCount(), 2u);
    pool.Reserve(2097152);
    pool.Reserve(8192); // smaller: no change
    EXPECT_EQ(pool.BlockSize(), 2097152u);

    // The first take allocates the pool, two blocks of 2097152 bytes in one piece, which is why
    // the second block starts right after the first. The third take finds no further block and
    // returns to the first, so its owner shares memory with the first taker.
    std::uint8_t* first = pool.TakeBlock();
    std::uint8_t* second = pool.TakeBlock();
    std::uint8_t* third = pool.TakeBlock();
    ASSERT_TRUE(pool.IsAllocated());
    EXPECT_EQ(first, pool.Memory());
    EXPECT_EQ(second, first + 2097152);
    EXPECT_EQ(third, first);
    EXPECT_EQ(first[0], 0);
    // Index 2097151 is the last byte of the second block, so this reads the pool at its very end.
    EXPECT_EQ(second[2097151], 0);

    // Blocks already handed out depend on the size, so it is fixed once the pool is allocated.
    pool.Reserve(4194304); // after allocation: ignored
    EXPECT_EQ(pool.BlockSize(), 2097152u);
}

TEST(FxMemoryAllocator, NothingIsAllocatedWithoutATake) {
    FxMemoryAllocator pool;
    pool.Reserve(524288);
    EXPECT_FALSE(pool.IsAllocated());
    EXPECT_EQ(pool.Memory(), nullptr);
}

// Units of every constructor shape the factory table accepts.
struct ShapedUnit final : OrvaneEffect {
    int SetParameter(int, int v) override { return v; }
    void Reset() override {}
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int) override {}
};
// Keeps what it was given, so the test can check which pool and argument arrived. The four unit
// types here differ in their constructors, and BuildUnit has to compile for each of them.
struct ByReference final : OrvaneEffect {
    ByReference(FxMemoryAllocator& pool, int argument) : pool(&pool), argument(argument) {}
    int SetParameter(int, int v) override { return v; }
    void Reset() override {}
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int) override {}
    FxMemoryAllocator* pool;
    int argument;
};
struct ByPointer final : OrvaneEffect {
    explicit ByPointer(FxMemoryAllocator* pool) : pool(pool) {}
    int SetParameter(int, int v) override { return v; }
    void Reset() override {}
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int) override {}
    FxMemoryAllocator* pool;
};
struct ByArgument final : OrvaneEffect {
    explicit ByArgument(int argument) : argument(argument) {}
    int SetParameter(int, int v) override { return v; }
    void Reset() override {}
    void UpdateTimeConstants(bool) override {}
    void HandleEvent(int) override {}
    int argument;
};

TEST(FactoryTable, BuildUnitCallsTheConstructorTheUnitHas) {
    using vesk::bramel::effect::BuildUnit;
    using vesk::bramel::effect::EffectUnitBuild;
    FxMemoryAllocator pool;
    const EffectUnitBuild build{pool, 3};
    std::unique_ptr<OrvaneEffect> a(BuildUnit<ByReference>(build));
    std::unique_ptr<OrvaneEffect> b(BuildUnit<ByPointer>(build));
    std::unique_ptr<OrvaneEffect> c(BuildUnit<ByArgument>(build));
    std::unique_ptr<OrvaneEffect> d(BuildUnit<ShapedUnit>(build));
    // The casts down are valid because each pointer was built as exactly that type above.
    // ShapedUnit keeps nothing, so for it the test can only ask that a unit exists.
    EXPECT_EQ(static_cast<ByReference&>(*a).pool, &pool);
    EXPECT_EQ(static_cast<ByReference&>(*a).argument, 3);
    EXPECT_EQ(static_cast<ByPointer&>(*b).pool, &pool);
    EXPECT_EQ(static_cast<ByArgument&>(*c).argument, 3);
    EXPECT_NE(d, nullptr);
}

TEST(CommonTable, CurvesMatchTheirFormulas) {
    for (int v = 0; v <= 127; ++v) {
        const auto index = static_cast<std::size_t>(v);
        // 258 * 127 is 32766, one short of full scale, so the last entry is set apart at 32767.
        EXPECT_EQ(OrvaneEffectCommonTable::CurveB[index], v == 127 ? 32767 : 258 * v);
        const double c = 32767.0 * (1.0 - (1.0 - v / 127.0) * (1.0 - v / 127.0));
        // Together the two checks demand rounding down: the entry may lie up to 1 below the
        // formula but not above it. For 64 the formula gives about 24703.75 and the table holds
        // 24703. The 1e-6 allows for floating-point error where the formula lands on a whole
        // number, as at 127.
        EXPECT_NEAR(OrvaneEffectCommonTable::CurveC[index], c, 1.0) << v;
        EXPECT_LE(OrvaneEffectCommonTable::CurveC[index], c + 1e-6) << v;
        // 16129 is 127 squared, so the curve ends at 32767. The largest product, 32767 * 127 * 127
        // = 528498943, still fits a 32-bit int.
        EXPECT_EQ(OrvaneEffectCommonTable::SquareCurve(v), (32767 * v * v) / 16129);
    }
    EXPECT_EQ(OrvaneEffectCommonTable::CurveC[64], 24703);
}

} // namespace
