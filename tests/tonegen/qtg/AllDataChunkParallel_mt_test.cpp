/*
 * Checks that several threads can decompress chunks at once without mixing up their data. The main
 * thread builds one chunk per thread, then each thread reads its own chunk repeatedly into a fresh
 * record and compares the body with its plain source. Mismatches go into a shared atomic counter,
 * judged once all threads have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/tonegen/qtg/AllDataChunkTestUtil.h"
#include "tonegen/qtg/vst/AllDataChunk.h"

namespace QTG = vesk::bramel::plugin::QTG;
using namespace qtgvst_test;

// Loads in different wrappers may decompress at the same time: each load has its own inflate stream.
TEST(AllDataChunkParallel, ConcurrentDecompressionsEachGetTheirOwnRecord) {
    constexpr int kThreads = 4;
    std::vector<std::vector<std::uint8_t>> chunks;
    std::vector<std::vector<std::uint8_t>> plains;
    for (int t = 0; t < kThreads; ++t) {
        auto plain = PlainChunk(L::kRecordSize, L::kVersion0701);
        // The pattern is the same for every chunk, so this byte (1 to 4) alone tells the bodies
        // apart and exposes a record that got another thread's data.
        plain[L::kGeneralOffset] = static_cast<std::uint8_t>(t + 1);
        chunks.push_back(
            DeflatedChunk(plain, std::vector<std::uint8_t>(plain.begin() + L::kHeaderSize, plain.end())));
        plains.push_back(std::move(plain));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 20; ++n) {
                QTG::tagQR7AllParam r;
                if (QTG::AllDataChunk::Read(chunks[t].data(), chunks[t].size(), r) !=
                        QTG::AllDataChunk::Result::kLoaded ||
                    std::memcmp(r.bytes.data() + L::kHeaderSize, plains[t].data() + L::kHeaderSize,
                                L::kRecordSize - L::kHeaderSize) != 0) {
                    // Counts a failed load and a wrong body alike; the header is left out of the
                    // comparison because loading a compressed chunk changes its flags and size
                    // word.
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
