// Timed MIDI messages and memory blocks; a counting allocator checks that channel messages stay off
// the heap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/midi/MemoryBlock.h"
#include "core/midi/MidiMessage.h"

// The replacements below pair malloc with free on purpose; GCC's inliner cannot see that pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Checks who owns the bytes of MIDI messages and memory blocks through copies, moves, assignments
// and resizes. The global allocation functions are replaced by versions that count calls, and a
// HeapCounter takes the counts at its creation and reports what was added since. With it the tests
// show that short messages cause no heap traffic and that replacing a long one frees its bytes
// once. The counters are per thread, so allocations on other threads do not disturb a measurement.
// The remaining tests compare pointers and contents directly.
thread_local long gNewCalls = 0;
thread_local long gDeleteCalls = 0;
} // namespace

// Counting replacements of the global allocation functions for this test program.
void* operator new(std::size_t n) {
    ++gNewCalls;
    // A request for zero bytes becomes one, because malloc(0) may return null and that would be
    // taken for a failed allocation.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    // Forwards to the single-object form, so an array allocation is counted once.
    return operator new(n);
}
void operator delete(void* p) noexcept {
    // Deleting null frees nothing and is not counted, which keeps the count equal to the blocks
    // released.
    if (p != nullptr) {
        ++gDeleteCalls;
    }
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    // The compiler may choose this sized form. Forwarding it keeps such deletes in the same count.
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

using vesk::morv::MemoryBlock;
using vesk::morv::MidiMessage;

// The member initialisers take the snapshot, so the place where the object is created marks the
// start of the measurement.
struct HeapCounter {
    long news = gNewCalls;
    long deletes = gDeleteCalls;
    long newCalls() const { return gNewCalls - news; }
    long deleteCalls() const { return gDeleteCalls - deletes; }
};

// A SysEx message of `n` bytes, built the way the app's byte constructor builds long messages.
MidiMessage MakeLong(int n) {
    MidiMessage m(0xF0, 0, 0, 5);
    // The message takes over this array, which is why it must come from new[] and why size must be
    // set to match. The bytes run upwards from 0xF0, so index 9 holds 0xF9, and from index 16 on
    // they wrap to 0x00.
    m.data = new std::uint8_t[n];
    m.size = n;
    for (int i = 0; i < n; ++i) {
        m.data[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    return m;
}

TEST(MidiMessage, ChannelMessageLivesInline) {
    MidiMessage m(0x90, 60, 100, 0);
    EXPECT_EQ(m.size, 3);
    // The pointer leads into the object itself, so each copy or move has to set it anew instead of
    // taking it over.
    EXPECT_EQ(m.data, m.inlineData);
    EXPECT_EQ(m.data[0], 0x90);
    EXPECT_EQ(m.data[1], 0x3C);
    EXPECT_EQ(m.data[2], 0x64);
    EXPECT_EQ(m.reserved, 0);
    EXPECT_EQ(m.extraValue, 0);
    EXPECT_TRUE(m.text.empty());

    MidiMessage wide(0x1B0, 0x107, -1, 77); // only the low 8 bits are kept
    EXPECT_EQ(wide.data[0], 0xB0);
    EXPECT_EQ(wide.data[1], 0x07);
    // -1 has all bits set, so its low byte is 0xFF.
    EXPECT_EQ(wide.data[2], 0xFF);
    EXPECT_EQ(wide.timeStamp, 77u);
}

TEST(MidiMessage, CopyPointsToItsOwnInlineBytesAndDropsText) {
    MidiMessage m(0x90, 60, 100, 12);
    m.reserved = 4;
    m.extraValue = 9;
    m.text = "a note";
    // The fourth inline byte lies beyond the size of 3. Setting it shows that a copy takes all
    // four bytes.
    m.inlineData[3] = 0x55;
    MidiMessage c(m);
    EXPECT_EQ(c.data, c.inlineData);
    // A pointer copied as it is would still lead into m and dangle once m is gone.
    EXPECT_NE(c.data, m.data);
    EXPECT_EQ(std::memcmp(c.inlineData, m.inlineData, 4), 0);
    EXPECT_EQ(c.timeStamp, 12u);
    EXPECT_EQ(c.reserved, 4);
    EXPECT_EQ(c.extraValue, 9);
    EXPECT_TRUE(c.text.empty());
}

TEST(MidiMessage, ChannelMessagesNeverTouchTheHeap) {
    MidiMessage a(0x80, 1, 2, 3);
    MidiMessage b(0xB0, 7, 127, 0);
    // Created after a and b, so that building them is not part of the measurement.
    const HeapCounter heap;
    {
        MidiMessage copy(a);
        MidiMessage moved(std::move(copy));
        b = a;
        b = std::move(moved);
        MidiMessage built(0xE0, 0, 64, 1);
        // A swap runs one move construction and two move assignments, and a must still point to
        // its own bytes afterwards.
        std::swap(a, built);
    }
    // Read after the inner scope has closed, so the destructors of the local messages are counted
    // too.
    EXPECT_EQ(heap.newCalls(), 0);
    EXPECT_EQ(heap.deleteCalls(), 0);
    EXPECT_EQ(a.data, a.inlineData);
    EXPECT_EQ(a.data[0], 0xE0);
}

TEST(MidiMessage, LongMessagesOwnTheirBytes) {
    MidiMessage longMsg = MakeLong(10);
    MidiMessage copy(longMsg);
    ASSERT_NE(copy.data, longMsg.data);
    EXPECT_NE(copy.data, copy.inlineData);
    EXPECT_EQ(std::memcmp(copy.data, longMsg.data, 10), 0);

    // Self-assignment changes nothing.
    const std::uint8_t* before = longMsg.data;
    MidiMessage& self = longMsg;
    // An assignment that freed the old bytes before copying would destroy its own source here.
    longMsg = self;
    EXPECT_EQ(longMsg.data, before);
    EXPECT_EQ(longMsg.size, 10);

    // A 3-byte message over a 10-byte one frees the 10 heap bytes and points inline.
    const HeapCounter heap;
    copy = MidiMessage(0x90, 1, 2, 0);
    // The temporary keeps its bytes inline, so the one delete belongs to the old 10-byte array.
    EXPECT_EQ(heap.deleteCalls(), 1);
    EXPECT_EQ(copy.data, copy.inlineData);
    EXPECT_EQ(copy.size, 3);

    // Assigning a long message over a channel message copies the bytes.
    copy = longMsg;
    EXPECT_NE(copy.data, longMsg.data);
    EXPECT_EQ(copy.size, 10);
    EXPECT_EQ(copy.data[9], 0xF9);

    // Moves hand over the heap bytes.
    std::uint8_t* heapBytes = copy.data;
    MidiMessage moved(std::move(copy));
    // The same address proves that the bytes were handed over and not copied.
    EXPECT_EQ(moved.data, heapBytes);
}

TEST(MidiMessage, ListsOfMixedMessagesCopyCleanly) {
    std::vector<MidiMessage> list;
    for (int i = 0; i < 20; ++i) {
        if (i % 5 == 0) {
            // Messages 0, 5, 10 and 15 are long, with 6, 11, 16 and 21 bytes. As the vector grows
            // it relocates its elements, which mixes both kinds of storage.
            list.push_back(MakeLong(6 + i));
        } else {
            list.emplace_back(0x90, i, 100, static_cast<std::uint64_t>(i));
        }
    }
    std::vector<MidiMessage> copy = list;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(copy[i].size, list[i].size);
        EXPECT_EQ(std::memcmp(copy[i].data, list[i].data, static_cast<std::size_t>(list[i].size)), 0);
        // A copy must use inline storage exactly when its source does.
        EXPECT_EQ(copy[i].data == copy[i].inlineData, list[i].data == list[i].inlineData);
    }
}

TEST(MemoryBlock, ConstructsAndResizes) {
    MemoryBlock empty(0, true);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);

    MemoryBlock block(8, true);
    auto* bytes = static_cast<std::uint8_t*>(block.data);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bytes[i], 0);
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    block.setSize(16, true);
    // Fetched again because growing the block may move it, which would leave the old pointer
    // stale.
    bytes = static_cast<std::uint8_t*>(block.data);
    ASSERT_EQ(block.size, 16u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bytes[i], i + 1);
    }
    for (int i = 8; i < 16; ++i) {
        EXPECT_EQ(bytes[i], 0);
    }

    void* same = block.data;
    // Asking for the current size must keep the same memory, so pointers to it stay valid.
    block.setSize(16, false);
    EXPECT_EQ(block.data, same);

    block.setSize(4, true);
    EXPECT_EQ(block.size, 4u);
    // Shrinking keeps the front of the block, where byte 3 was filled with 4.
    EXPECT_EQ(static_cast<std::uint8_t*>(block.data)[3], 4);

    block.setSize(0, true);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.size, 0u);

    block.setSize(5, true);
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(static_cast<std::uint8_t*>(block.data)[4], 0);
}

TEST(MemoryBlock, CopyFromClipsAtTheEnd) {
    std::vector<std::uint8_t> source(300);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i);
    }
    MemoryBlock block(260, true);
    // Of the 300 bytes offered, 260 - 224 = 36 fit behind the offset.
    block.copyFrom(source.data(), 224, 300);
    const auto* bytes = static_cast<const std::uint8_t*>(block.data);
    // The byte just before the offset must stay untouched.
    EXPECT_EQ(bytes[223], 0);
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(bytes[224 + i], i);
    }

    // Offsets outside the block copy nothing and never write out of bounds.
    block.copyFrom(source.data(), 260, 10);
    block.copyFrom(source.data(), -5, 10);
    block.copyFrom(source.data(), 100000, 10);
    // Had the offset of -5 been clipped at the front, byte 0 would now hold source byte 5.
    EXPECT_EQ(bytes[0], 0);

    block.copyFrom(source.data(), 0, 4);
    EXPECT_EQ(bytes[3], 3);
    MemoryBlock none;
    none.copyFrom(source.data(), 0, 10);
    EXPECT_EQ(none.data, nullptr);
}

TEST(MemoryBlock, CopiesAreDeepAndMovesTransfer) {
    MemoryBlock a(4, true);
    static_cast<std::uint8_t*>(a.data)[0] = 42;
    MemoryBlock b(a);
    EXPECT_NE(b.data, a.data);
    EXPECT_EQ(static_cast<std::uint8_t*>(b.data)[0], 42);
    MemoryBlock c(std::move(a));
    // The source of a move is left empty, so the bytes have one owner and are freed once.
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(c.size, 4u);
    b = c;
    EXPECT_NE(b.data, c.data);
    std::vector<MemoryBlock> blocks(3, MemoryBlock(2, true));
    // Adding a fourth block can relocate the first three, which puts the vector's handling of them
    // to use as well.
    blocks.emplace_back(7, false);
    EXPECT_EQ(blocks.back().size, 7u);
}

} // namespace
