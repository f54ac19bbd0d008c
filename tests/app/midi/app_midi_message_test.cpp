// The app's additions to the timed MIDI message: construction from bytes, SysEx, program changes,
// internal messages, velocity and sample positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/midi/MidiMessage.h"

using vesk::morv::MidiMessage;

namespace {

// Copies exactly `size` bytes starting at `data`, so one comparison checks length and content
// together. It reads through the pointer and therefore works for inline and heap storage alike.
std::vector<std::uint8_t> bytesOf(const MidiMessage& m) {
    return {m.data, m.data + m.size};
}

} // namespace

TEST(AppMidiMessage, DefaultIsTheEmptySysEx) {
    const MidiMessage m;
    // An empty SysEx is just the start byte and the end byte. `getSysExData` points behind the
    // start byte, so here it lands on 0xF7 and not on null.
    EXPECT_EQ(bytesOf(m), (std::vector<std::uint8_t>{0xF0, 0xF7}));
    EXPECT_EQ(m.timeStamp, 0u);
    ASSERT_NE(m.getSysExData(), nullptr);
    EXPECT_EQ(*m.getSysExData(), 0xF7);
}

TEST(AppMidiMessage, BuildsFromBytesInlineOrOnTheHeap) {
    const std::uint8_t note[] = {0x90, 60, 100};
    const MidiMessage a(note, 3, 77);
    EXPECT_EQ(bytesOf(a), (std::vector<std::uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(a.timeStamp, 77u);
    // Three bytes fit inside the object, so `data` points at the message's own `inlineData`.
    EXPECT_EQ(a.data, a.inlineData);

    const std::uint8_t sysex[] = {0xF0, 1, 2, 3, 4, 0xF7};
    const MidiMessage b(sysex, 6, 0);
    // Six bytes go to separate storage.
    EXPECT_NE(b.data, b.inlineData);
    EXPECT_EQ(bytesOf(b), std::vector<std::uint8_t>(sysex, sysex + 6));
    const MidiMessage copy(b);
    EXPECT_EQ(bytesOf(copy), bytesOf(b));
    // A copy needs a buffer of its own: equal bytes at a different address show that the pointer
    // was not simply taken over.
    EXPECT_NE(copy.data, b.data);

    // This constructor takes status, one data byte and the time, so the 9 never shows up among the
    // bytes.
    const MidiMessage two(0xC3, 5, 9);
    EXPECT_EQ(bytesOf(two), (std::vector<std::uint8_t>{0xC3, 5}));
    const MidiMessage clock(0xF8, 0, 0); // system messages are not checked
    // The length table gives 1 for 0xF8, yet this constructor keeps both bytes it was given.
    EXPECT_EQ(clock.size, 2);
}

TEST(AppMidiMessage, LengthByStatusByte) {
    // Channel messages are tried at both ends of their ranges, because the low four bits are the
    // channel and must not alter the length. From 0xF0 up each status has its own length, so those
    // are listed singly.
    const struct {
        std::uint8_t status;
        int length;
    } cases[] = {{0x80, 3}, {0x9F, 3}, {0xB0, 3}, {0xBF, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                 {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF4, 1}, {0xF6, 1}, {0xF8, 1}, {0xFE, 1}, {0xFF, 1}};
    for (const auto& c : cases) {
        // The cast makes a failure print the status as a number; a `uint8_t` would be streamed as
        // a character.
        EXPECT_EQ(MidiMessage::getMessageLengthFromFirstByte(c.status), c.length) << int(c.status);
    }
}

TEST(AppMidiMessage, SysExWrapsAndUnwraps) {
    const std::uint8_t body[] = {0x7E, 0x7F, 0x0D};
    const MidiMessage m = MidiMessage::createSysExMessage(body, 3);
    EXPECT_EQ(bytesOf(m), (std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x0D, 0xF7}));
    EXPECT_EQ(m.timeStamp, 0u);
    ASSERT_NE(m.getSysExData(), nullptr);
    EXPECT_EQ(m.getSysExData()[0], 0x7E);
    // A channel message has no SysEx body and answers null, which callers have to check for.
    EXPECT_EQ(MidiMessage(0x90, 1, 2, 0).getSysExData(), nullptr);
    EXPECT_EQ(bytesOf(MidiMessage::createSysExMessage(nullptr, 0)), (std::vector<std::uint8_t>{0xF0, 0xF7}));
}

TEST(AppMidiMessage, ProgramChangeCarriesBankAndFullProgram) {
    const MidiMessage m = MidiMessage::programChange(1, 1, 40);
    // Channels count from 1, so channel 1 gives the low bits 0. The second byte is the bank;
    // program 40 is in none of the three bytes and is read back through its getter.
    EXPECT_EQ(bytesOf(m), (std::vector<std::uint8_t>{0xC0, 0x01, 0x00}));
    EXPECT_TRUE(m.isProgramChange());
    EXPECT_EQ(m.getProgramBankNumber(), 1);
    EXPECT_EQ(m.getProgramChangeNumber(), 40);
    const MidiMessage high = MidiMessage::programChange(16, 0x85, 300);
    // Channel 16 becomes 15 in the status byte: 0xC0 + 15 = 0xCF. Bank 0x85 keeps its low seven
    // bits, 0x05, while program 300 comes back whole although a data byte ends at 127.
    EXPECT_EQ(high.data[0], 0xCF);
    EXPECT_EQ(high.getProgramBankNumber(), 0x05);
    EXPECT_EQ(high.getProgramChangeNumber(), 300);
    EXPECT_FALSE(MidiMessage(0xB0, 7, 100, 0).isProgramChange());
}

TEST(AppMidiMessage, ControllerAndInternalMessages) {
    const MidiMessage cc(0xB2, 64, 127, 0);
    EXPECT_TRUE(cc.isController());
    EXPECT_EQ(cc.getControllerNumber(), 64);
    EXPECT_EQ(cc.getControllerValue(), 127);

    // The last two arguments are the extra value and the time; the message is told apart by its
    // status byte 0xF4.
    const MidiMessage reset = MidiMessage::createInternalMessage(MidiMessage::kInternalKindReset, 0, 12, 99);
    EXPECT_TRUE(reset.isInternalMessage());
    EXPECT_EQ(reset.getInternalMessageKind(), 3);
    EXPECT_EQ(reset.extraValue, 12);
    EXPECT_EQ(reset.timeStamp, 99u);
    EXPECT_EQ(reset.data[0], 0xF4);
    EXPECT_FALSE(cc.isInternalMessage());
}

TEST(AppMidiMessage, VelocityAsFloat) {
    MidiMessage on(0x90, 60, 127, 0);
    EXPECT_FLOAT_EQ(on.getFloatVelocity(), 1.0f);
    // The value is clamped to 0..1, then scaled by 127 and rounded: 0.5 gives 63.5 and so 64,
    // while -0.2 gives 0 and 2.0 gives 127.
    const struct {
        float v;
        int expected;
    } cases[] = {{1.0f, 127}, {0.5f, 64}, {-0.2f, 0}, {2.0f, 127}, {0.0f, 0}, {3.0f / 127.0f, 3}};
    for (const auto& c : cases) {
        on.setVelocity(c.v);
        EXPECT_EQ(on.data[2], c.expected) << c.v;
    }
    MidiMessage off(0x80, 60, 0, 0);
    off.setVelocity(0.25f); // 31.75 -> 32
    EXPECT_EQ(off.data[2], 32);
    // A control change has no velocity: setting one must leave its value byte at 100, and reading
    // one answers 0.
    MidiMessage cc(0xB0, 7, 100, 0);
    cc.setVelocity(0.5f);
    EXPECT_EQ(cc.data[2], 100);
    EXPECT_EQ(cc.getFloatVelocity(), 0.0f);
}

TEST(AppMidiMessage, SamplePositionInsideABlock) {
    const MidiMessage::Timebase ns{1, 1};
    MidiMessage m(0x90, 60, 100, 1'000'000'000ull + 1'000'000ull); // 1 ms after the block start
    // 1 ms at 44100 Hz is 44.1 samples, cut to 44.
    EXPECT_EQ(m.getSamplePosition(1'000'000'000ull, ns, 0, 44100.0f), 44);
    // The third argument is a delay in nanoseconds: 1 ms more makes 2 ms, 88.2 samples, so 88.
    EXPECT_EQ(m.getSamplePosition(1'000'000'000ull, ns, 1'000'000, 44100.0f), 88);
    // Stamped before the block: sample 0.
    EXPECT_EQ(m.getSamplePosition(1'002'000'000ull, ns, 0, 44100.0f), 0);
    // A timebase of 125/3 (ticks of 41.67 ns): 24000 ticks are 1 ms.
    MidiMessage t(0x90, 60, 100, 24000);
    EXPECT_EQ(t.getSamplePosition(0, MidiMessage::Timebase{125, 3}, 0, 44100.0f), 44);
    // A timebase of zeros answers sample 0, so its zero denominator never reaches a division.
    EXPECT_EQ(t.getSamplePosition(0, MidiMessage::Timebase{0, 0}, 0, 44100.0f), 0);
}

using AppMidiMessageDeathTest = ::testing::Test;

TEST(AppMidiMessageDeathTest, ProgrammingErrorsStopTheProgram) {
    // In this style the child process runs the test binary anew up to the death statement, instead
    // of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MidiMessage::programChange(0, 0, 0), "channel > 0 && channel <= 16");
    EXPECT_DEATH(MidiMessage::programChange(17, 0, 0), "channel > 0 && channel <= 16");
    const std::uint8_t shortNote[] = {0x90, 60};
    EXPECT_DEATH(MidiMessage(shortNote, 2, 0), "getMessageLengthFromFirstByte");
    const std::uint8_t data[] = {0x40};
    EXPECT_DEATH(MidiMessage(data, 1, 0), "firstByte >= 0x80");
    // The first byte here is invalid as well, so matching this text shows that the size check
    // comes first.
    EXPECT_DEATH(MidiMessage(data, 0, 0), "dataSize > 0");
    // The constructor with one data byte accepts only a status whose length is 2; a note-on needs
    // 3.
    EXPECT_DEATH(MidiMessage(0x90, 1, 0), "== 2");
    EXPECT_DEATH(MidiMessage(0x90, 1, 2, 0).getProgramChangeNumber(), "isProgramChange");
}
