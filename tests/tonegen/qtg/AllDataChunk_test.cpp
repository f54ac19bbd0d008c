/*
 * Tests how AllDataChunk::Read treats plain and deflated chunks, valid or damaged. Most tests
 * start from a record filled with a marker byte, so they can tell both what a load wrote and
 * whether a rejected read touched the record. Chunks are built valid and then spoiled in one
 * respect, which ties the expected result to a single check: ignored, bad size or bad stream. The
 * last test drops that precision and applies random damage instead.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/tonegen/qtg/AllDataChunkTestUtil.h"
#include "tonegen/qtg/vst/AllDataChunk.h"

namespace QTG = vesk::bramel::plugin::QTG;
using QTG::AllDataChunk;
using Result = AllDataChunk::Result;
using namespace qtgvst_test;

namespace {

constexpr std::size_t kBody = L::kRecordSize - L::kHeaderSize; // 12,292

// A record filled with 0xEE, so that a rejected read that wrote anything shows.
QTG::tagQR7AllParam Marked() {
    QTG::tagQR7AllParam r;
    r.bytes.fill(0xEE);
    return r;
}

TEST(AllDataChunkRead, IgnoresNullShortAndUnknownVersions) {
    auto r = Marked();
    EXPECT_EQ(AllDataChunk::Read(nullptr, 100, r), Result::kIgnored);
    // One byte short of the 32-byte header, so there is no complete header to read.
    const auto shortChunk = PlainChunk(31, L::kVersion0701);
    EXPECT_EQ(AllDataChunk::Read(shortChunk.data(), shortChunk.size(), r), Result::kIgnored);
    // Length and size word are both right here, which leaves the version as the only cause for
    // being ignored.
    const auto unknown = PlainChunk(L::kRecordSize, 0x0702);
    EXPECT_EQ(AllDataChunk::Read(unknown.data(), unknown.size(), r), Result::kIgnored);
    EXPECT_EQ(r.bytes[100], 0xEE);
}

TEST(AllDataChunkRead, RejectsASizeWordThatDisagreesWithTheLength) {
    auto r = Marked();
    for (const bool deflated : {false, true}) {
        auto chunk =
            deflated ? DeflatedChunkOf(kBody, L::kVersion0701) : PlainChunk(L::kRecordSize, L::kVersion0701);
        // A valid size word is the chunk length minus 8; this one claims one byte more, and the
        // plain and deflated forms must both fail on it.
        PutWord(chunk, L::kSizeWordOffset, GetWord(chunk.data(), L::kSizeWordOffset) + 1);
        EXPECT_EQ(AllDataChunk::Read(chunk.data(), chunk.size(), r), Result::kBadSize);
        chunk.pop_back(); // cut by one byte: now the word claims two more
        EXPECT_EQ(AllDataChunk::Read(chunk.data(), chunk.size(), r), Result::kBadSize);
    }
    EXPECT_EQ(r.bytes[0], 0xEE);
}

// 40 bytes are the 32-byte header and 8 body bytes. They must arrive unchanged, header included,
// and everything after them must become zero instead of keeping the 0xEE marker.
TEST(AllDataChunkRead, ShortPlainChunkIsZeroFilled) {
    const auto chunk = PlainChunk(40, L::kVersion0701);
    auto r = Marked();
    ASSERT_EQ(AllDataChunk::Read(chunk.data(), chunk.size(), r), Result::kLoaded);
    EXPECT_EQ(0, std::memcmp(r.bytes.data(), chunk.data(), 40));
    for (std::size_t i = 40; i < L::kRecordSize; ++i) {
        ASSERT_EQ(r.bytes[i], 0) << i;
    }
}

TEST(AllDataChunkRead, DeflatedBodyOfExactlyTheRecordLoadsWithHeaderCorrected) {
    const auto chunk = DeflatedChunkOf(kBody, L::kVersion0701);
    const auto plain = PlainChunk(L::kRecordSize, L::kVersion0701);
    auto r = Marked();
    ASSERT_EQ(AllDataChunk::Read(chunk.data(), chunk.size(), r), Result::kLoaded);
    // The loaded record describes itself as plain: the compressed flag is cleared and the size
    // word becomes that of a full record, 12,292 + 24 = 12,316, which is the record size minus 8.
    EXPECT_EQ(r.Word(L::kFlagsOffset) & L::kFlagCompressed, 0u);
    EXPECT_EQ(r.Word(L::kSizeWordOffset), kBody + 24);
    EXPECT_EQ(r.Word(L::kVersionOffset), L::kVersion0701);
    EXPECT_EQ(0, std::memcmp(r.bytes.data() + L::kHeaderSize, plain.data() + L::kHeaderSize, kBody));
}

// The parameter is the inflated body length in bytes, each one different from kBody.
class AllDataChunkWrongBody : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AllDataChunkWrongBody, IsRejectedAndWritesNothing) {
    const auto chunk = DeflatedChunkOf(GetParam(), L::kVersion0701);
    auto r = Marked();
    // The size word matches the compressed length, so the chunk passes the size check and fails
    // only on what it inflates to. The first and last record bytes must still hold the marker,
    // even for a body that is just one byte off.
    EXPECT_EQ(AllDataChunk::Read(chunk.data(), chunk.size(), r), Result::kBadStream);
    EXPECT_EQ(r.bytes[0], 0xEE);
    EXPECT_EQ(r.bytes[L::kRecordSize - 1], 0xEE);
}

// One byte short, one byte long, far too long, empty.
INSTANTIATE_TEST_SUITE_P(Lengths, AllDataChunkWrongBody,
                         ::testing::Values(kBody - 1, kBody + 1, kBody + 5000, std::size_t{0}));

TEST(AllDataChunkRead, CorruptOrTruncatedStreamIsRejected) {
    auto r = Marked();
    auto corrupt = DeflatedChunkOf(kBody, L::kVersion0701);
    corrupt[L::kHeaderSize] ^= 0xFF; // the zlib header
    EXPECT_EQ(AllDataChunk::Read(corrupt.data(), corrupt.size(), r), Result::kBadStream);
    auto truncated = DeflatedChunkOf(kBody, L::kVersion0701);
    truncated.resize(truncated.size() - 10);
    // Rewrites the size word for the shortened chunk; otherwise the read would end in kBadSize
    // before the cut stream was looked at.
    PutWord(truncated, L::kSizeWordOffset, static_cast<std::uint32_t>(truncated.size() - 8));
    EXPECT_EQ(AllDataChunk::Read(truncated.data(), truncated.size(), r), Result::kBadStream);
    EXPECT_EQ(r.bytes[5000], 0xEE);
}

// The older layout keeps the global, program area and general blocks at other offsets, so each is
// compared from its old place to its new one.
TEST(AllDataChunkRead, OlderRecordGivesOnlyItsThreeBlocks) {
    for (const bool deflated : {false, true}) {
        const auto plain = PlainChunk(L::kRecord0700Size, L::kVersion0700);
        auto changed = plain;
        changed[100] ^= 0x5A; // inside the older content, never read
        const std::vector<std::uint8_t>* sources[] = {&plain, &changed};
        // Both sources are checked against the undamaged `plain`, so the changed byte must not
        // show up in any of the three blocks.
        for (const auto* source : sources) {
            std::vector<std::uint8_t> chunk = *source;
            if (deflated) {
                chunk = DeflatedChunk(
                    *source, std::vector<std::uint8_t>(source->begin() + L::kHeaderSize, source->end()));
            }
            auto r = Marked();
            ASSERT_EQ(AllDataChunk::Read(chunk.data(), chunk.size(), r), Result::kLoaded);
            EXPECT_EQ(r.Word(L::kVersionOffset), L::kVersion0700);
            EXPECT_EQ(0, std::memcmp(r.bytes.data() + L::kGlobalOffset, plain.data() + L::kGlobal0700Offset,
                                     L::kGlobalSize));
            EXPECT_EQ(0, std::memcmp(r.bytes.data() + L::kProgramAreaOffset,
                                     plain.data() + L::kProgramArea0700Offset, L::kProgramAreaSize));
            EXPECT_EQ(0, std::memcmp(r.bytes.data() + L::kGeneralOffset, plain.data() + L::kGeneral0700Offset,
                                     L::kGeneralSize));
        }
    }
}

// Random damage to valid chunks of both forms: every read ends in a clean result, nothing is read or
// written out of bounds (the sanitizer builds check the latter).
TEST(AllDataChunkRead, MutatedChunksNeverCrash) {
    // A fixed seed makes the same mutations on every run, so a failure can be repeated.
    std::mt19937 random(5489);
    const std::vector<std::vector<std::uint8_t>> seeds = {PlainChunk(L::kRecordSize, L::kVersion0701),
                                                          DeflatedChunkOf(kBody, L::kVersion0701)};
    int loaded = 0;
    for (int n = 0; n < 1000; ++n) {
        std::vector<std::uint8_t> chunk = seeds[static_cast<std::size_t>(n % 2)];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // Drawn from the current size, as an earlier edit may have shortened the chunk.
            const std::size_t at = random() % chunk.size();
            switch (random() % 4) {
            case 0:
                chunk[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1:
                chunk[at] = static_cast<std::uint8_t>(random());
                break;
            case 2:
                // Keeps at least one byte, since an empty chunk would make the next `random() %
                // chunk.size()` divide by zero.
                chunk.resize(std::max<std::size_t>(at, 1));
                break;
            default:
                // Aims at the first 32 bytes, which random positions in a long chunk would seldom
                // hit. The index stays in bounds for short chunks too, because `at % 32` is never
                // larger than `at`.
                chunk[at % 32] = static_cast<std::uint8_t>(random());
                break; // header
            }
        }
        // About half of the chunks that still have a full header get a matching size word, for
        // example 492 for 500 bytes, so that damage further in is reached as well.
        if (random() % 2 == 0 && chunk.size() >= L::kHeaderSize) {
            PutWord(chunk, L::kSizeWordOffset,
                    static_cast<std::uint32_t>(chunk.size() - 8)); // get past the size check
        }
        QTG::tagQR7AllParam r;
        if (AllDataChunk::Read(chunk.data(), chunk.size(), r) == Result::kLoaded) {
            ++loaded;
        }
    }
    // Guards against a loop in which every chunk is turned away early and the loading path never
    // runs to its end.
    EXPECT_GT(loaded, 0);
}

} // namespace
