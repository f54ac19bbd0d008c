// The input parser: complete messages out of a byte stream, real-time bytes at once, no running status, and
// SysEx bounded in size.
#include "app/midi/MidiInputConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Feeds raw bytes to the input parser and compares the messages that reach a recording sink, with
// their times and the source's id. The global allocation operators are replaced here so that one
// test can count heap allocations while an endless SysEx runs through. Counting is off except
// during that stretch, so the test framework's own allocations do not disturb the number.
std::atomic<bool> gCount{false};
std::atomic<long> gAllocations{0};
} // namespace
// Replaces the allocation function for the whole program, not just for these tests, so it has to
// behave like the standard one when counting is off.
void* operator new(std::size_t size) {
    if (gCount.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc may return null for size 0, but operator new must return a usable pointer, so at
    // least one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Goes through the single-object form, so an array allocation is counted once.
    return operator new(size);
}
void operator delete(void* p) noexcept {
    // Memory comes from malloc above, so every form of delete has to end in free.
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
// The sized forms need replacing too, as the compiler may call them instead of the plain ones.
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Delivered {
    std::uint64_t time;
    Bytes bytes;
    bool operator==(const Delivered&) const = default;
};

class Sink : public MidiMessageSink {
public:
    void HandleMessage(MidiInputConnection&, std::uint32_t uniqueId, std::uint64_t time,
                       const Bytes& bytes) override {
        lastUniqueId = uniqueId;
        // Copies the bytes, because the parser may reuse its buffer. With room reserved in the
        // vector, this copy is the only allocation per message.
        messages.push_back({time, bytes});
    }
    std::vector<Delivered> messages;
    std::uint32_t lastUniqueId = 0;
};

// Gives every byte the same time and returns the bytes alone, for cases where only the splitting
// into messages matters.
std::vector<Bytes> parse(const Bytes& stream) {
    Sink sink;
    MidiInputConnection connection(&sink, false);
    for (std::uint8_t byte : stream) {
        connection.ParseByte(7, byte);
    }
    std::vector<Bytes> out;
    for (const auto& m : sink.messages) {
        out.push_back(m.bytes);
    }
    return out;
}

TEST(MidiInputConnection, ParsesTheStreamsOfTheGrammar) {
    struct Case {
        Bytes stream;
        std::vector<Bytes> expected;
    };
    // Real-time bytes such as 0xF8 come out first, even inside a note or SysEx, without disturbing
    // it. Data after a finished message is dropped, so 0x3E, 0x50 yields nothing. A new status
    // abandons an unfinished message, while a stray 0xF7 is skipped: 0x90, 0x3C, 0xF7, 0x40 still
    // gives the note.
    const Case cases[] = {
        {{0x90, 0x3C, 0x64, 0x3E, 0x50}, {{0x90, 0x3C, 0x64}}},
        {{0x90, 0x3C, 0xF8, 0x64}, {{0xF8}, {0x90, 0x3C, 0x64}}},
        {{0xF0, 0x43, 0x10, 0xF8, 0x4C, 0xF7}, {{0xF8}, {0xF0, 0x43, 0x10, 0x4C, 0xF7}}},
        {{0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64, 0xF7}, {{0x90, 0x3C, 0x64}}},
        {{0xF0, 0x01, 0xF1, 0x02, 0xF7}, {}},
        {{0xF2, 0x10, 0x20}, {{0xF2, 0x10, 0x20}}},
        {{0xF3, 0x05}, {}},
        {{0xF6, 0xFF}, {{0xF6}, {0xFF}}},
        {{0xC5, 0x10, 0x11, 0xD0, 0x7F}, {{0xC5, 0x10}, {0xD0, 0x7F}}},
        {{0xE0, 0x00, 0x40, 0xB1, 0x07, 0x64}, {{0xE0, 0x00, 0x40}, {0xB1, 0x07, 0x64}}},
        {{0x40, 0x90, 0x3C, 0x90, 0x3D, 0x40}, {{0x90, 0x3D, 0x40}}},
        {{0xF7, 0x90, 0x3C, 0xF7, 0x40}, {{0x90, 0x3C, 0x40}}},
        {{0xFA, 0xFB, 0xFC, 0xFE}, {{0xFA}, {0xFB}, {0xFC}, {0xFE}}},
        {{0xF4, 0x01, 0xF5, 0xF9, 0xFD, 0x02}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.stream), c.expected) << ::testing::PrintToString(c.stream);
    }
}

TEST(MidiInputConnection, MessagesCarryTheTimeOfTheirStatusPacket) {
    Sink sink;
    MidiInputConnection connection(&sink, false);
    connection.uniqueId = 0x1234;
    const Bytes first{0x90, 0x3C}, second{0xF8, 0x64, 0xF0, 0x01}, third{0x02, 0xF7};
    const orvane::platform::midi::Packet packets[] = {{100, first.data(), first.size()},
                                                      {0, second.data(), second.size()},
                                                      {300, nullptr, 0},
                                                      {400, third.data(), third.size()}};
    // The last argument, 250, stands in for a packet time of 0. The note keeps 100 from its first
    // packet, the clock byte gets 250, and the SysEx begun in that second packet keeps 250 though
    // it ends at 400. The empty packet with a null pointer is skipped.
    connection.ReadProc(packets, 4, 250);
    const std::vector<Delivered> expected{
        {250, {0xF8}}, {100, {0x90, 0x3C, 0x64}}, {250, {0xF0, 0x01, 0x02, 0xF7}}};
    EXPECT_EQ(sink.messages, expected);
    EXPECT_EQ(sink.lastUniqueId, 0x1234u);
}

TEST(MidiInputConnection, OverlongSysExIsDroppedWholeWithoutGrowing) {
    Sink sink;
    MidiInputConnection connection(&sink, false);
    // The largest accepted SysEx passes.
    Bytes largest(MidiInputConnection::kMaxSysExBytes, 0x11);
    largest.front() = 0xF0;
    largest.back() = 0xF7;
    for (std::uint8_t byte : largest) {
        connection.ParseByte(1, byte);
    }
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].bytes, largest);
    // 1 MiB without an end, with clock bytes inside: the clock passes, nothing is kept, nothing allocated.
    sink.messages.reserve(64);
    gAllocations = 0;
    gCount = true;
    connection.ParseByte(2, 0xF0);
    for (int i = 0; i < (1 << 20); ++i) {
        // The mask keeps each value below 0x80, so no byte is taken for a status that would end
        // the SysEx.
        connection.ParseByte(2, static_cast<std::uint8_t>(i & 0x7F));
        // True for 0, 100000 and so on up to 1000000, which makes 11 clock bytes.
        if (i % 100000 == 0) {
            connection.ParseByte(3, 0xF8);
        }
    }
    connection.ParseByte(2, 0xF7);
    gCount = false;
    EXPECT_EQ(gAllocations.load(), 11); // one copy per delivered clock byte
    // The largest SysEx from before plus 11 clock bytes; the oversized one adds nothing, even
    // after its 0xF7.
    ASSERT_EQ(sink.messages.size(), 12u);
    for (std::size_t i = 1; i < sink.messages.size(); ++i) {
        EXPECT_EQ(sink.messages[i].bytes, Bytes{0xF8});
    }
    // One byte too many is dropped too, and the parser is ready for the next message.
    Bytes tooLong(MidiInputConnection::kMaxSysExBytes + 1, 0x22);
    tooLong.front() = 0xF0;
    tooLong.back() = 0xF7;
    for (std::uint8_t byte : tooLong) {
        connection.ParseByte(4, byte);
    }
    for (std::uint8_t byte : {0x80, 0x3C, 0x00}) {
        connection.ParseByte(5, byte);
    }
    EXPECT_EQ(sink.messages.back().bytes, (Bytes{0x80, 0x3C, 0x00}));
    // Only the closing note was added to the 12.
    EXPECT_EQ(sink.messages.size(), 13u);
}

TEST(MidiInputConnection, WithoutAnOwnerNothingHappens) {
    // The messages below are complete, so the parser does reach the point of delivery with a null
    // owner; the test passes if it gets through without a crash.
    MidiInputConnection connection(nullptr, true);
    for (std::uint8_t byte : {0x90, 0x3C, 0x64, 0xF8, 0xF0, 0x01, 0xF7}) {
        connection.ParseByte(1, byte);
    }
    SUCCEED();
}

} // namespace
