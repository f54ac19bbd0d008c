// Mutated and truncated macro chunks, bank chunks and program files: every reader stays inside the
// bytes it is given (run under the address and undefined-behaviour sanitizers) and never crashes.
#include <gtest/gtest.h>

#include <random>

#include "core/macro/MacroProgramFile.h"
#include "tests/core/macro/MacroTestUtil.h"

using namespace vesk::morv;
using namespace vesk::morv::macroformat;

namespace {

// Feeds randomly damaged copies of valid data to the loaders and then uses what they accept. Each
// round mutates a fresh copy and loads it into a new controller or database, so loaded contents do
// not carry over between rounds. The generators use fixed seeds, which makes a failing round
// repeatable. Rejection is a valid outcome, while accepted macro chunks must also survive a
// program load, a rewrite and a second load.
constexpr int kMutations = 10000;

// Flips bytes, overwrites whole words with extreme values, or cuts the copy short; the copy lives in
// its own heap block of exactly its size, so any read past it is caught.
std::vector<std::uint8_t> mutate(const std::vector<std::uint8_t>& original, std::mt19937& random) {
    std::vector<std::uint8_t> bytes = original;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = random() % bytes.size();
        switch (random() % 4) {
        case 0:
            bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1:
            bytes[at] = static_cast<std::uint8_t>(random());
            break;
        case 2:
            if (bytes.size() >= 4) {
                static const std::uint32_t extremes[] = {0,     1,     0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                                         0x100, 0x200, 0x300,      12,         44};
                // Rounds down to a word boundary, then takes the remainder so that four bytes
                // still fit: with 10 bytes and at = 9, 8 % 7 = 1, and bytes 1 to 4 are written.
                writeU32(bytes.data() + (at / 4) * 4 % (bytes.size() - 3),
                         extremes[random() % std::size(extremes)]);
            }
            break;
        // About one edit in four changes nothing, so some copies reach the loader intact.
        default:
            break;
        }
    }
    if (random() % 3 == 0) {
        bytes.resize(random() % (bytes.size() + 1));
    }
    // Shrinking with resize keeps the larger old allocation, so the bytes go into a new vector to
    // make reads past the cut detectable.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

TEST(MacroFuzz, MutatedMacroChunksLoadSafely) {
    macrotest::SpyProcessor processor;
    auto source = macrotest::twoControlController(&processor);
    source->loadProgram(2, 0);
    const auto original = writeMacroChunk(*source);
    std::mt19937 random(20260101);
    int accepted = 0;
    testing::internal::CaptureStderr(); // count mismatches of mutated banks are reported there
    for (int i = 0; i < kMutations; ++i) {
        const auto bytes = mutate(original, random);
        macrotest::Controller controller(&processor);
        processor.calls.clear();
        if (loadMacroChunk(controller, bytes.data(), bytes.size(), i % 2 == 0)) {
            ++accepted;
            // Indices 0 to 7 and banks 0 to 2 may lie past the loaded programs and banks, which
            // the controller must tolerate.
            controller.loadProgram(static_cast<std::int32_t>(random() % 8),
                                   static_cast<std::int32_t>(random() % 3));
            const auto written = writeMacroChunk(controller);
            macrotest::Controller again(&processor);
            EXPECT_TRUE(loadMacroChunk(again, written.data(), written.size(), true));
        }
    }
    testing::internal::GetCapturedStderr();
    // Requires more than 2500 accepted inputs, so the steps after a successful load really get
    // exercised.
    EXPECT_GT(accepted, kMutations / 4);
}

TEST(MacroFuzz, MutatedBanksAndProgramFilesLoadSafely) {
    const auto bank =
        macrotest::bank300(3, {{"A", "a", 1, {0.1f, 0.2f, 0.3f}}, {"B", "b", 2, {0.4f, 0.5f, 0.6f}}});
    MacroProgramDatabase source(nullptr);
    source.loadChunk(bank.data(), 3, bank.size());
    const auto file = MacroProgramFile::encode(source);
    std::mt19937 random(77);
    testing::internal::CaptureStderr();
    for (int i = 0; i < kMutations; ++i) {
        const bool asFile = i % 2 == 1;
        const auto bytes = mutate(asFile ? file : bank, random);
        MacroProgramDatabase database(nullptr);
        if (asFile) {
            MacroProgramFile::load(database, bytes.data(), bytes.size());
        } else {
            // About half of these rounds pass the matching count of 3, the rest a count from 0 to
            // 63, so the expected record size often disagrees with the bytes.
            const auto controls = static_cast<std::uint32_t>(random() % 2 == 0 ? 3 : random() % 64);
            database.loadChunk(bytes.data(), controls, bytes.size());
            database.addChunk(bytes.data(), controls, bytes.size());
        }
        for (std::size_t p = 0; p < database.getNumPrograms(); ++p) {
            std::uint64_t size = 0;
            database.getDataChunk(p, size);
            // The limit is one less than the 96 bytes that putText may fill, and it must hold for
            // damaged text fields too.
            EXPECT_LE(database.getProgramName(p).size(), 95u);
            EXPECT_LE(database.getProgramCreator(p).size(), 95u);
            EXPECT_EQ(database.getProgramValues(p).size(), size / 4);
        }
        EXPECT_EQ(database.getChunk().size(), database.getChunkSize());
    }
    testing::internal::GetCapturedStderr();
}
